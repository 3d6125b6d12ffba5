#pragma once
// Global hot keys as passive key grabs on the root window, on a connection and a thread of their own.
// Each combination is grabbed with every Caps Lock / Num Lock variant; a combination another client
// holds is refused; key repeat gives no further presses.

#include "Core/Foundation/Queue.h"
#include "Platform/HotKeyRegistrar.h"
#include "Platform/Linux/XModifiers.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace tekstush {

class XcbHotKeyRegistrar final : public HotKeyRegistrar {
public:
    // Presses are posted to `mainQueue`. Without a display every registration fails.
    explicit XcbHotKeyRegistrar(std::shared_ptr<TaskQueue> mainQueue);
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
    void run();
    void handle(const xcb_generic_event_t* event);
    void ungrab(const Grab& grab);

    std::shared_ptr<TaskQueue> mainQueue_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    XModifiers modifiers_;
    int stopFD_ = -1;
    std::thread thread_;

    std::mutex mutex_;
    std::shared_ptr<std::function<void(std::uint32_t)>> handler_;
    std::map<std::uint32_t, Grab> grabs_;
    std::set<std::uint8_t> down_;  // keys pressed during our grab and not yet released
    std::uint8_t grabKey_ = 0;     // the key whose press began the current grab
};

}  // namespace tekstush
