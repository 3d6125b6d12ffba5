#pragma once
// Posting synthetic mouse clicks into the session, and moving the pointer.

namespace tekstush {

class MousePoster {
public:
    virtual ~MousePoster() = default;
    // A left button press and release at the global position (top-left origin), no modifiers; the
    // pointer moves there. False when the events cannot be made (no session, no synthetic input).
    virtual bool postLeftClick(double x, double y) = 0;
    // Moves the pointer to the global position without a click; false as above.
    virtual bool movePointer(double x, double y) = 0;
};

}  // namespace tekstush
