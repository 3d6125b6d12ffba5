#pragma once
// Keyboard focus between the program's window and the application the user works in, through the window
// manager (EWMH) where there is one and directly otherwise.

#include <cstdint>

namespace tekstush::X11Focus {

// The active window; 0 when none is known or there is no X display.
std::uint32_t activeWindow();
// Asks for a window to become the active one, as a pager would: window managers grant that whatever the
// time of the user's last input.
void activate(std::uint32_t window);

}  // namespace tekstush::X11Focus
