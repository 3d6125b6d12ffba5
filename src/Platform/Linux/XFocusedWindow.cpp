/*
 * Finds the focused window's corner by climbing from the focus through its parents until a window
 * carries a process id. The first id met decides: a match gives that window's position, a mismatch
 * ends the search with none.
 */
#include "Platform/Linux/XFocusedWindow.h"

#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

#include <xcb/xcb.h>

namespace tekstush {

std::optional<Point> focusedWindowOrigin(XConnection& x, std::int32_t pid) {
    // A negative pid would become a large unsigned number in the comparison below.
    if (!x.isConnected() || x.isReaderThread() || pid <= 0) return std::nullopt;
    xcb_connection_t* connection = x.get();
    const auto focus = reply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus) return std::nullopt;
    const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
    // The focus may rest on a child of the window that names its process.
    xcb_window_t window = focus->focus;
    // At most eight windows are looked at, which bounds the round trips in a deep tree.
    for (int depth = 0; depth < 8 && window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != x.root();
         ++depth) {
        const auto property = reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // A window without the property answers with format 0, and the climb goes on to its
        // parent.
        if (property && property->format == 32 && xcb_get_property_value_length(property.get()) == 4) {
            if (*static_cast<const std::uint32_t*>(xcb_get_property_value(property.get())) != std::uint32_t(pid))
                return std::nullopt;
            // Translating the window's own (0, 0) stays right when a window manager has put it
            // inside a frame.
            const auto position = reply(xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, window, x.root(), 0, 0), nullptr));
            if (!position) return std::nullopt;
            return Point{double(position->dst_x), double(position->dst_y)};
        }
        const auto tree = reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree) return std::nullopt;
        window = tree->parent;
    }
    return std::nullopt;
}

}  // namespace tekstush
