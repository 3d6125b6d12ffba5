#pragma once
// Caps Lock through the XKB lock modifier of the core keyboard.

#include "Platform/CapsLock.h"

#include <memory>

namespace tekstush {

class XConnection;

class XkbCapsLockSwitch final : public CapsLockSwitch {
public:
    explicit XkbCapsLockSwitch(std::shared_ptr<XConnection> x);
    bool turnOff() override;
    bool turnOn() override;

private:
    bool lock(bool on);

    std::shared_ptr<XConnection> x_;
};

}  // namespace tekstush
