/*
 * Two X11 helpers for tests, each on its own connection to the default display, closed again on
 * return. One sends a request that the window manager has to answer and polls for the answer; the
 * other starts at the window with the input focus and climbs its ancestors until one names its
 * process. Both look up property names through the same atom helper and give a negative result
 * when the display can't be reached.
 */
#include "Platform/X11/XSession.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tekstush::testing {
namespace {

// The 0 for only_if_exists makes the server create an unknown name, so XCB_ATOM_NONE means that
// the request itself failed, not that nobody uses the name.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

}  // namespace

bool windowManagerCaughtUp(std::chrono::milliseconds timeout) {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            &xcb_disconnect);
    // xcb_connect reports failure through the connection's error state and not through a null
    // pointer, so this check must precede every other use.
    if (xcb_connection_has_error(connection.get())) return false;
    auto* c = connection.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS"), extents = atom(c, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE) return false;
    // The probe is never mapped: frame extents can be requested for a window that isn't shown yet.
    // It disappears when the connection closes.
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = request;
    // Sent to the root with the substructure masks, the message reaches the window manager, which
    // selects those events there.
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return eventually(
        [&] {
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
                xcb_get_property_reply(c, xcb_get_property(c, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr),
                &std::free);
            // The answer is four numbers, one per side of the frame. Until it is written, the
            // property is absent, the length is 0 and polling goes on.
            return reply && reply->value_len == 4;
        },
        timeout);
}

std::optional<std::uint32_t> windowWithKeyboardOf(pid_t pid) {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return std::nullopt;
    auto* c = connection.get();
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    xcb_window_t window = focus ? focus->focus : XCB_NONE;
    // The focus may sit on an inner window without a process id, so the search moves to the
    // parent. The first window that has one decides: another pid ends the search, and a match
    // returns that window, which may be an ancestor of the focused one.
    while (window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        if (property && property->format == 32 && xcb_get_property_value_length(property.get()) == 4)
            return *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get())) == std::uint32_t(pid)
                       ? std::optional(window)
                       : std::nullopt;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
        // Top-level windows are the last to be looked at; the climb doesn't go on to the root.
        if (!tree || tree->parent == tree->root) return std::nullopt;
        window = tree->parent;
    }
    return std::nullopt;
}

}  // namespace tekstush::testing
