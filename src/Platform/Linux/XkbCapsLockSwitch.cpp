#include "Platform/Linux/XkbCapsLockSwitch.h"

#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

#include <xcb/xcb.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace tekstush {

XkbCapsLockSwitch::XkbCapsLockSwitch(std::shared_ptr<XConnection> x) : x_(std::move(x)) {}

bool XkbCapsLockSwitch::turnOff() {
    return lock(false);
}

bool XkbCapsLockSwitch::turnOn() {
    return lock(true);
}

bool XkbCapsLockSwitch::lock(bool on) {
    if (!x_->isConnected()) return false;
    xcb_connection_t* c = x_->get();
    const auto used = reply(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    if (!used || !used->supported) return false;
    // Only the lock of the Lock modifier changes; other locks, latches and the group stay as they are.
    return !requestError(c, xcb_xkb_latch_lock_state_checked(c, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK,
                                                             on ? XCB_MOD_MASK_LOCK : 0, 0, 0, 0, 0, 0));
}

}  // namespace tekstush
