#pragma once
// Switches Caps Lock off after a correction undid text typed with it on.

#include <memory>

namespace tekstush {

class CapsLockSwitch;

class CapsLockKey {
public:
    explicit CapsLockKey(std::shared_ptr<CapsLockSwitch> capsLock);

    // A failure is logged; the correction it follows stands either way.
    void turnOff();

private:
    std::shared_ptr<CapsLockSwitch> capsLock_;
};

}  // namespace tekstush
