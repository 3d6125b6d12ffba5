#pragma once
// Global hot keys as passive key grabs on the root window of the shared connection. Each combination
// is grabbed with every Caps Lock / Num Lock variant; a combination another client (or another of our
// classes) holds is refused; key repeat gives no further presses.

#include "Core/Foundation/Queue.h"
#include "Platform/HotKeyRegistrar.h"
#include "Platform/Linux/XModifiers.h"

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace tekstush {

class XConnection;

class XcbHotKeyRegistrar final : public HotKeyRegistrar {
public:
    // Presses are posted to `mainQueue`. Without a display every registration fails.
    XcbHotKeyRegistrar(std::shared_ptr<XConnection> x, std::shared_ptr<TaskQueue> mainQueue);
    ~XcbHotKeyRegistrar() override;

    void setPressHandler(std::function<void(std::uint32_t id)> handler) override;
    std::expected<void, HotKeyRegistrarFailure> registerHotKey(std::uint32_t id, std::uint32_t keyCode,
                                                               std::uint64_t modifiers) override;
    void unregisterHotKey(std::uint32_t id) override;

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t state;  // without lock bits
        auto operator<=>(const Grab&) const = default;
    };
    void handle(const xcb_generic_event_t& event);
    void ungrab(const Grab& grab);

    std::shared_ptr<XConnection> x_;
    std::shared_ptr<TaskQueue> mainQueue_;
    XModifiers modifiers_;

    std::mutex mutex_;
    std::shared_ptr<std::function<void(std::uint32_t)>> handler_;
    std::map<std::uint32_t, Grab> grabs_;
    std::set<std::uint8_t> down_;  // keys pressed during our grab and not yet released
    std::uint8_t grabKey_ = 0;     // the key whose press began the current grab
    std::shared_ptr<void> subscription_;
};

}  // namespace tekstush
