#pragma once
// The active window, and making a window active, on any xcb connection: through the window manager where
// one runs, directly with the keyboard focus where none does (nobody else would give the keyboard back).

#include <xcb/xcb.h>

#include <cstdint>

namespace tekstush {

class XConnection;

// The root's properties read here, interned once by the caller.
struct EwmhAtoms {
    xcb_atom_t supportingCheck = XCB_ATOM_NONE;  // _NET_SUPPORTING_WM_CHECK
    xcb_atom_t activeWindow = XCB_ATOM_NONE;     // _NET_ACTIVE_WINDOW
};
// From the connection's own cache of atoms.
EwmhAtoms ewmhAtoms(XConnection& x);
// Asked of the server, for a connection of one's own.
EwmhAtoms ewmhAtoms(xcb_connection_t* c);

// Whether a window manager runs. One that ended leaves its check property on the root: one runs only while
// the window named there names itself.
bool isWindowManaged(xcb_connection_t* c, xcb_window_t root, const EwmhAtoms& atoms);
// The window manager's active window; where none runs, the top-level window the keys go to (the focused one's,
// or the one under the pointer while the focus is on the root); 0 for none.
std::uint32_t activeWindow(xcb_connection_t* c, xcb_window_t root, const EwmhAtoms& atoms);
// Asks the window manager to activate `window` as a pager does (the user chose it, so focus-stealing rules do
// not apply), or gives it the keyboard focus where none runs.
void activateWindow(xcb_connection_t* c, xcb_window_t root, const EwmhAtoms& atoms, std::uint32_t window);

}  // namespace tekstush
