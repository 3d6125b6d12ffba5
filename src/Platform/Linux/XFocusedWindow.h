#pragma once
// The window that holds the keyboard focus, as the X server says.

#include "Core/Foundation/Geometry.h"

#include <cstdint>
#include <optional>

namespace tekstush {

class XConnection;

// The top-left corner, in root pixels, of the window of process `pid` that holds the keyboard focus or holds the
// window that does; none when the focus is in another process's window. It takes round trips: never on the
// connection's reader thread.
std::optional<Point> focusedWindowOrigin(XConnection& x, std::int32_t pid);

}  // namespace tekstush
