/*
 * Finds and changes the active window over a bare xcb connection. Reading and activating both
 * begin with the test for a window manager, then use either its properties and messages on the
 * root or the keyboard focus itself. Each query blocks for its reply, and a failed one counts as
 * no window. With unfilled atoms the test fails, so the focus path is taken.
 */
#include "Platform/Linux/X11ActiveWindow.h"

#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

#include <cstring>
#include <string_view>

namespace tekstush {

namespace {

// The 0 lets the server create a name nobody has interned yet, so atoms fetched before a window
// manager starts stay right.
xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    const auto r =
        reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::uint32_t windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return 0;
    const auto r =
        reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // A missing property arrives as a reply of type none with no data, so type, format and length
    // are checked before the copy.
    if (!r || r->type != XCB_ATOM_WINDOW || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(r.get()), sizeof value);
    return value;
}

}  // namespace

EwmhAtoms ewmhAtoms(XConnection& x) {
    return {x.atom("_NET_SUPPORTING_WM_CHECK"), x.atom("_NET_ACTIVE_WINDOW")};
}

EwmhAtoms ewmhAtoms(xcb_connection_t* c) {
    return {atom(c, "_NET_SUPPORTING_WM_CHECK"), atom(c, "_NET_ACTIVE_WINDOW")};
}

bool isWindowManaged(xcb_connection_t* c, xcb_window_t root, const EwmhAtoms& atoms) {
    const std::uint32_t window = windowProperty(c, root, atoms.supportingCheck);
    // If the root names a window that is gone, the second read fails and gives 0, which cannot
    // equal it.
    return window != 0 && windowProperty(c, window, atoms.supportingCheck) == window;
}

std::uint32_t activeWindow(xcb_connection_t* c, xcb_window_t root, const EwmhAtoms& atoms) {
    if (isWindowManaged(c, root, atoms)) return windowProperty(c, root, atoms.activeWindow);
    const auto focus = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || focus->focus == XCB_NONE) return 0;
    xcb_window_t window = focus->focus;
    // With the focus on the root the keys go to the window under the pointer.
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT || window == root) {
        const auto pointer = reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
        return pointer && pointer->same_screen ? pointer->child : 0;
    }
    // Nothing reparents the applications' windows: theirs is the one right below the root.
    for (int depth = 0; depth < 16; ++depth) {
        const auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) return 0;
        // With the focus in B, a child of top-level A, the first pass moves to A and the second
        // returns it.
        if (tree->parent == root || tree->parent == XCB_NONE) return window;
        window = tree->parent;
    }
    return 0;
}

void activateWindow(xcb_connection_t* c, xcb_window_t root, const EwmhAtoms& atoms, std::uint32_t window) {
    if (!isWindowManaged(c, root, atoms)) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(c);
        return;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atoms.activeWindow;
    message.data.data32[0] = 2;  // a pager's request
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The message goes to the root, where the window manager listens under these masks; its window
    // field names the target.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

}  // namespace tekstush
