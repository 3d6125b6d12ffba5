#pragma once
// Keyboard-layout notifications from the X server's XKB events on the shared connection: a change of the locked group
// selects another layout; a new keyboard description or new group names change the enabled set. A burst of events gives
// one call per observer.

#include "Core/Foundation/Queue.h"
#include "Platform/InputSourceNotifications.h"

#include <map>
#include <memory>
#include <mutex>

#include <xcb/xcb.h>

namespace tekstush {

class XConnection;

class XkbInputSourceNotifications final : public InputSourceNotifications {
public:
    // Observers are called on `mainQueue`.
    XkbInputSourceNotifications(std::shared_ptr<XConnection> x, std::shared_ptr<TaskQueue> mainQueue);
    ~XkbInputSourceNotifications() override;

    std::unique_ptr<Observation> observe(InputSourceNotification name, std::function<void()> handler) override;

    struct Observers;  // shared with the observations

private:
    void handle(const xcb_generic_event_t& event);
    void notify(InputSourceNotification name);

    std::shared_ptr<XConnection> x_;
    std::shared_ptr<TaskQueue> mainQueue_;
    std::shared_ptr<Observers> observers_;
    std::uint8_t eventBase_ = 0;
    std::shared_ptr<void> subscription_;
};

}  // namespace tekstush
