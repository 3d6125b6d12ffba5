#pragma once
// What the program's own windows ask of the window system beyond the toolkit: which window has the
// keyboard, handing the keyboard over, and whether a compositing manager draws the windows. Windows
// are the system's ids (on X11 the window ids), 0 for none. Main thread.

#include <cstdint>

namespace tekstush {

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The window the keyboard goes to now; 0 for none or the root.
    virtual std::uint32_t focusedWindow() = 0;
    // Gives `window` the keyboard now, by the server's current time (the program's last event may be older
    // than the user's last click), when it is shown; false when it is not.
    virtual bool focus(std::uint32_t window) = 0;

    // The active top-level window; 0 when none is known.
    virtual std::uint32_t activeWindow() = 0;
    // Asks for `window` to become the active one as a pager would, which window managers grant whatever
    // the time of the user's last input.
    virtual void activate(std::uint32_t window) = 0;

    // Whether a compositing manager draws the windows; without one, transparent corners show black.
    virtual bool isComposited() = 0;

    // Whether `window` still exists: another client can destroy it without the toolkit noticing.
    virtual bool exists(std::uint32_t window) = 0;
};

}  // namespace tekstush
