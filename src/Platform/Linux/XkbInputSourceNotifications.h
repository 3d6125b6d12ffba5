#pragma once
// Keyboard-layout notifications from the X server's XKB events, read on a connection and a thread of
// their own: a change of the locked group selects another layout; a new keyboard description or new
// group names change the enabled set. A burst of events gives one call per observer.

#include "Core/Foundation/Queue.h"
#include "Platform/InputSourceNotifications.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

typedef struct xcb_connection_t xcb_connection_t;

namespace tekstush {

class XkbInputSourceNotifications final : public InputSourceNotifications {
public:
    explicit XkbInputSourceNotifications(std::shared_ptr<TaskQueue> mainQueue);
    ~XkbInputSourceNotifications() override;

    std::unique_ptr<Observation> observe(InputSourceNotification name, std::function<void()> handler) override;

    struct Observers;  // shared with the observations

private:
    void run();
    void notify(InputSourceNotification name);

    std::shared_ptr<TaskQueue> mainQueue_;
    std::shared_ptr<Observers> observers_;
    xcb_connection_t* connection_ = nullptr;
    std::uint8_t eventBase_ = 0;
    int stopFD_ = -1;
    std::thread thread_;
};

}  // namespace tekstush
