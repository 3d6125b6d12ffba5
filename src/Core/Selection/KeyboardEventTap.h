#pragma once
// Hears the one key the user presses next (after a selection read without accessibility, to tell
// deleting it from typing over it; while the selection panel shows), then closes. The program's own
// keys and modifiers alone are not heard.

#include "Core/Foundation/Queue.h"
#include "Core/System/EventTapPort.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tekstush {

class KeyboardEventTap : public std::enable_shared_from_this<KeyboardEventTap> {
public:
    KeyboardEventTap(EventTaps& taps, std::shared_ptr<TaskQueue> main, std::function<bool()> inputMonitoringGranted)
        : taps_(taps), main_(std::move(main)), granted_(std::move(inputMonitoringGranted)) {}

    // Set once by the owner; main thread.
    std::function<void(std::uint16_t keyCode)> onKeyDown;

    // Opens the tap for a new session, or keeps the open one for it. Main thread.
    void start();
    // Closes the tap at once; from inside `onKeyDown`, once that key is done.
    void stop() {
        if (!delivering_) port_.reset();
    }
    bool isOpen() const { return port_ != nullptr; }

private:
    TapDecision handle(const InputEvent& event);
    void deliver(std::uint16_t keyCode);

    EventTaps& taps_;
    std::shared_ptr<TaskQueue> main_;
    std::function<bool()> granted_;
    std::unique_ptr<EventTapPort> port_;
    std::uint64_t session_ = 0;
    bool hasDelivered_ = false;
    bool delivering_ = false;
};

}  // namespace tekstush
