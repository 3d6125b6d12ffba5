#pragma once
// The role hot keys as the application delegate drives them. Main thread only.

#include "Core/HotKeys/Values/HotKey.h"

#include <functional>

namespace tekstush {

// What each role's hot key does. Every member may stay empty; the key of a role without a handler is not
// registered. Set before `start`.
struct HotKeyHandlers {
    std::function<void()> paste;
    std::function<void(const HotKey&)> cycler;  // gets the hot key that triggered it
    std::function<void()> history;
    std::function<void()> screenText;
    std::function<void()> layoutSwitch;
    std::function<void()> willUnregister;  // before the registrations are dropped
};

class HotKeysControl {
public:
    virtual ~HotKeysControl() = default;
    virtual void setHandlers(HotKeyHandlers handlers) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;  // not started any more, nothing registered
    virtual bool isPaused() const = 0;
    virtual void setPaused(bool paused) = 0;
};

}  // namespace tekstush
