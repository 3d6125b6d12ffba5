#pragma once
// Giving the keyboard back to the application the user was in once the program's last ordinary window
// closes. Main thread.

namespace tekstush {

class ActivationHandBack {
public:
    virtual ~ActivationHandBack() = default;
    // Notes the active window, unless it is one of the program's own, before one of ours takes the focus.
    virtual void noteActiveWindow() = 0;
    // Activates the noted window again when it still exists; nothing otherwise.
    virtual void handBack() = 0;
};

}  // namespace tekstush
