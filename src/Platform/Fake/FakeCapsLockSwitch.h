/*
 * Keeps the Caps Lock state in memory. Both methods count the call before checking for failure, so
 * a failed attempt is counted but leaves the state unchanged.
 */
#pragma once

#include "Platform/CapsLock.h"

#include <atomic>

namespace tekstush {

class FakeCapsLockSwitch final : public CapsLockSwitch {
public:
    bool turnOff() override {
        ++calls;
        if (fails) return false;
        on = false;
        return true;
    }
    bool turnOn() override {
        ++onCalls;
        if (fails) return false;
        on = true;
        return true;
    }

    std::atomic<bool> on = true;
    std::atomic<bool> fails = false;
    std::atomic<int> calls = 0;  // of turnOff
    std::atomic<int> onCalls = 0;
};

}  // namespace tekstush
