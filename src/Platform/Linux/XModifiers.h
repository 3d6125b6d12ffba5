#pragma once
// Which X modifier bits stand for Super, Alt and Num Lock in this session, and the conversions between
// X modifier states and the program's modifier bits.

#include <xcb/xcb.h>

#include <cstdint>

namespace tekstush {

// The flag a modifier key's own events stand for (virtual key codes of the left and right keys; Caps
// Lock is a modifier key too); 0 for other keys.
std::uint64_t modifierFlagOfKey(std::uint16_t keyCode);

struct XModifiers {
    std::uint16_t super = XCB_MOD_MASK_4;
    std::uint16_t alt = XCB_MOD_MASK_1;
    std::uint16_t numLock = XCB_MOD_MASK_2;
    // AltGr: a key pressed with it types another character than the key's own, as Option does on a Mac.
    std::uint16_t level3 = XCB_MOD_MASK_5;

    // Reads the server's modifier mapping; keeps the usual bits for what it cannot find.
    static XModifiers read(xcb_connection_t* connection);

    // Stored hot-key modifier bits (super 1, alt 2, shift 4, ctrl 8) -> X state.
    std::uint16_t stateFor(std::uint64_t hotKeyModifiers) const;
    // X state -> stored hot-key modifier bits; lock bits and buttons are ignored.
    std::uint64_t hotKeyModifiers(std::uint16_t state) const;
    // X state -> event flags (KeyEventFlags).
    std::uint64_t eventFlags(std::uint16_t state) const;
    // The lock bits a grab must also be made with, so that Caps Lock or Num Lock never hide a key.
    std::uint16_t lockMask() const { return std::uint16_t(XCB_MOD_MASK_LOCK | numLock); }
};

}  // namespace tekstush
