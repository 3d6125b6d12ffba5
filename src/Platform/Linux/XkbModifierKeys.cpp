#include "Platform/Linux/XkbModifierKeys.h"

#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XModifiers.h"
#include "Platform/Linux/XReply.h"

// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace tekstush {

XkbModifierKeys::XkbModifierKeys(std::shared_ptr<XConnection> x) : x_(std::move(x)) {
    if (!x_->isConnected()) return;
    xcb_connection_t* connection = x_->get();
    const auto version =
        reply(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    hasXkb_ = version && version->supported;
}

std::uint64_t XkbModifierKeys::held() {
    if (!hasXkb_) return 0;
    xcb_connection_t* connection = x_->get();
    const auto state =
        reply(xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    // The keys down, not latched or locked modifiers: Caps Lock on is not Shift held.
    return state ? x_->modifiers().hotKeyModifiers(state->baseMods) : 0;
}

}  // namespace tekstush
