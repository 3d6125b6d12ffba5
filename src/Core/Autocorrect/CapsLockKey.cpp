/*
 * Passes the request on to the platform's switch; having no switch is logged just like a switch
 * that failed.
 */
#include "Core/Autocorrect/CapsLockKey.h"

#include "Core/Foundation/Log.h"
#include "Platform/CapsLock.h"

namespace tekstush {

CapsLockKey::CapsLockKey(std::shared_ptr<CapsLockSwitch> capsLock) : capsLock_(std::move(capsLock)) {}

void CapsLockKey::turnOff() {
    if (!capsLock_ || !capsLock_->turnOff()) Log::autocorrect.notice("Caps Lock could not be turned off");
}

}  // namespace tekstush
