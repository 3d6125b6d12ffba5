#pragma once
// Whether keyboard input is private right now: typed into a password field, or taken by another
// client (a password prompt, a screen locker). While it is, nothing is read, tracked, learned,
// retyped or recorded.

namespace tekstush {

class SecureInput {
public:
    virtual ~SecureInput() = default;
    // Any thread; costs at most a few short round trips.
    virtual bool isEnabled() = 0;
};

}  // namespace tekstush
