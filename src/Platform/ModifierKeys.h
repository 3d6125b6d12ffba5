#pragma once
// Which modifier keys are held right now, whichever application has the keyboard.

#include <cstdint>

namespace tekstush {

class ModifierKeys {
public:
    virtual ~ModifierKeys() = default;
    // The stored modifier bits (control 1, option 2, shift 4, command 8) of the modifier keys held now
    // on any keyboard; 0 when the system cannot tell. Main thread.
    virtual std::uint64_t held() = 0;
};

}  // namespace tekstush
