#pragma once
// While the key of one of our hot keys is down, the X server hands the whole keyboard to that hot
// key's grab: keys we post then reach our own grab instead of the focused window.

#include <chrono>

namespace tekstush::HotKeyGrab {

void setHeld(bool held);

// Waits until no hot key of ours is held, at most `limit`; answers whether the keyboard is free.
bool waitUntilReleased(std::chrono::milliseconds limit);

}  // namespace tekstush::HotKeyGrab
