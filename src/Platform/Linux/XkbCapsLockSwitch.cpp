#include "Platform/Linux/XkbCapsLockSwitch.h"

#include <xcb/xcb.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace tekstush {

bool XkbCapsLockSwitch::turnOff() {
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                                   &xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection.get())) return false;
    xcb_connection_t* c = connection.get();
    const std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&std::free)> used(
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr), &std::free);
    if (!used || !used->supported) return false;
    // Only the lock of the Lock modifier changes; other locks, latches and the group stay as they are.
    const xcb_void_cookie_t cookie = xcb_xkb_latch_lock_state_checked(c, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, 0,
                                                                      0, 0, 0, 0, 0);
    const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(c, cookie), &std::free);
    return !error;
}

}  // namespace tekstush
