#pragma once
// Caps Lock through the XKB lock modifier of the core keyboard.

#include "Platform/CapsLock.h"

namespace tekstush {

class XkbCapsLockSwitch final : public CapsLockSwitch {
public:
    // Connects to $DISPLAY for each call: the switch is rare and a held connection would need watching.
    bool turnOff() override;
};

}  // namespace tekstush
