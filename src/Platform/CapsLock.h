#pragma once
// The Caps Lock state of the session's keyboard.

namespace tekstush {

class CapsLockSwitch {
public:
    virtual ~CapsLockSwitch() = default;
    // Unlocks Caps Lock; false when the system refused or could not be reached.
    virtual bool turnOff() = 0;
    // Locks it again.
    virtual bool turnOn() = 0;
};

}  // namespace tekstush
