#include "Platform/X11/XSession.h"

#include <xcb/xcb.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>

namespace tekstush::testing {

bool useKeyboardLayouts(const std::string& layouts, bool clearOptions) {
    std::vector<std::string> argv{"setxkbmap", "-layout", layouts, "-variant",
                                  std::string(std::size_t(std::ranges::count(layouts, ',')), ',')};
    if (clearOptions) argv.insert(argv.end(), {"-option", ""});
    if (run(argv).status != 0) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    auto* extension = xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr);
    const bool supported = extension && extension->supported;
    std::free(extension);
    xcb_generic_error_t* error = nullptr;
    if (supported)
        error = xcb_request_check(connection, xcb_xkb_latch_lock_state_checked(connection, XCB_XKB_ID_USE_CORE_KBD, 0,
                                                                               0, 1, XCB_XKB_GROUP_1, 0, 0, 0));
    const bool locked = supported && !error;
    std::free(error);
    xcb_disconnect(connection);
    return locked;
}

}  // namespace tekstush::testing
