/*
 * Joins the two focus calls to the shared EWMH helpers: each borrows Qt's own xcb connection and
 * takes the root window and atoms from it. Without X11, asking answers 0 and activating does
 * nothing.
 */
#include "UI/History/X11Focus.h"

#include "Platform/Linux/X11ActiveWindow.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace tekstush {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    // The first screen listed in the connection's setup data, whichever screen the display name
    // selects.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Qt keeps one connection for the program's life.
const EwmhAtoms& atomsOf(xcb_connection_t* c) {
    static const EwmhAtoms atoms = ewmhAtoms(c);
    return atoms;
}

}  // namespace

std::uint32_t X11Focus::activeWindow() {
    auto* c = connection();
    return c ? tekstush::activeWindow(c, rootOf(c), atomsOf(c)) : 0;
}

void X11Focus::activate(std::uint32_t window) {
    auto* c = connection();
    if (c && window != 0) activateWindow(c, rootOf(c), atomsOf(c), window);
}

}  // namespace tekstush
