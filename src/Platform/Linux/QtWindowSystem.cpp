/*
 * Answers questions about focus, activation and compositing by asking the X server over Qt's
 * connection, waiting for the reply where one is read. Each method fetches the connection first
 * and has its own answer for when there is none. Of what the server says only the atoms are kept,
 * so an answer can be out of date as soon as it is given.
 */
#include "Platform/Linux/QtWindowSystem.h"

#include "Platform/Linux/X11ActiveWindow.h"
#include "Platform/Linux/XReply.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace tekstush {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Qt keeps one connection for the program's life.
const EwmhAtoms& atomsOf(xcb_connection_t* c) {
    static const EwmhAtoms atoms = ewmhAtoms(c);
    return atoms;
}

}  // namespace

std::uint32_t QtWindowSystem::focusedWindow() {
    xcb_connection_t* c = connection();
    if (!c) return 0;
    const Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // None and PointerRoot are no window.
    return focus && focus->focus > 1 ? focus->focus : 0;
}

bool QtWindowSystem::focus(std::uint32_t window) {
    xcb_connection_t* c = connection();
    if (!c || window == 0) return false;
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // The server refuses the focus to a window that is not viewable, so the state is asked first.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    // No reply is awaited, so without the flush the request could sit in the buffer; true means
    // sent, not that the focus has arrived.
    xcb_flush(c);
    return true;
}

std::uint32_t QtWindowSystem::activeWindow() {
    xcb_connection_t* c = connection();
    return c ? tekstush::activeWindow(c, rootOf(c), atomsOf(c)) : 0;
}

void QtWindowSystem::activate(std::uint32_t window) {
    xcb_connection_t* c = connection();
    if (c && window != 0) activateWindow(c, rootOf(c), atomsOf(c), window);
}

bool QtWindowSystem::isComposited() {
    xcb_connection_t* c = connection();
    // Other platforms composite their windows.
    if (!c) return true;
    // The screen of $DISPLAY (":0.1" is screen 1).
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const std::string name(display);
        // A dot counts only after the last colon: "my.host:0" keeps screen 0.
        if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > name.rfind(':'))
            screen = std::atoi(name.c_str() + dot + 1);
    }
    const std::string atomName = "_NET_WM_CM_S" + std::to_string(screen);
    // The 1 asks for the atom only if it exists, so that asking does not create it.
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(atomName.size()), atomName.c_str()), nullptr));
    // Nobody ever named the atom: nobody owns the selection either.
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    return owner && owner->owner != XCB_NONE;
}

bool QtWindowSystem::exists(std::uint32_t window) {
    xcb_connection_t* c = connection();
    if (!c) return true;
    if (window == 0) return false;
    // The error is taken here, so that Qt does not log a missing window as its own failure.
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error));
    // Only a bad-window error means gone; a reply missing for another reason, such as a lost
    // connection, leaves the window counted as there.
    const bool gone = error && error->error_code == XCB_WINDOW;
    std::free(error);
    return !gone;
}

}  // namespace tekstush
