/*
 * Finds the modifier bits of a session by looking up known keycodes in the server's modifier
 * mapping, then uses them to translate between X states, stored hot-key bits and event flags. Only
 * reading the mapping talks to the server; the conversions are plain bit work on the result.
 */
#include "Platform/Linux/XModifiers.h"

#include "Platform/KeyPoster.h"
#include "Platform/Linux/XReply.h"

#include <cstdlib>
#include <memory>

namespace tekstush {
namespace {

// The order is the order of preference. Keycode 108 is in two lists, as the right Alt key may act
// as Alt or as AltGr.
constexpr std::uint8_t numLockKeycode = 77, superKeycodes[] = {133, 134}, altKeycodes[] = {64, 108},
                       level3Keycodes[] = {92, 108};

}  // namespace

// Takes virtual key codes, not the X keycodes above: 64 or 133 gives 0 here.
std::uint64_t modifierFlagOfKey(std::uint16_t keyCode) {
    switch (keyCode) {
        case 55:
        case 54:
            return KeyEventFlags::ctrl;
        case 56:
        case 60:
            return KeyEventFlags::shift;
        case 58:
        case 61:
            return KeyEventFlags::alt;
        case 59:
        case 62:
            return KeyEventFlags::super;
        case 57:
            return KeyEventFlags::capsLock;
        default:
            return 0;
    }
}

XModifiers XModifiers::read(xcb_connection_t* connection) {
    XModifiers modifiers;
    const auto mapping =
        reply(xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping) return modifiers;
    const int perModifier = mapping->keycodes_per_modifier;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    // The mapping is eight rows of `perModifier` keycodes. With 4 per row, Mod4 is row 6, entries
    // 24 to 27, and a hit there gives 1 << 6, which is XCB_MOD_MASK_4. A result of 0 means not
    // found, and the default stays.
    const auto bitOf = [&](std::uint8_t wanted) -> std::uint16_t {
        // Mod1 to Mod5 only: Shift, Lock and Control have their own meanings.
        for (int modifier = 3; modifier < 8; ++modifier)
            for (int i = 0; i < perModifier; ++i)
                if (keycodes[modifier * perModifier + i] == wanted) return std::uint16_t(1u << modifier);
        return 0;
    };
    if (auto bit = bitOf(numLockKeycode)) modifiers.numLock = bit;
    for (auto keycode : superKeycodes)
        if (auto bit = bitOf(keycode)) {
            modifiers.super = bit;
            break;
        }
    for (auto keycode : altKeycodes)
        if (auto bit = bitOf(keycode)) {
            modifiers.alt = bit;
            break;
        }
    // When 108 shares Alt's bit it is plain Alt, so it is passed over here.
    for (auto keycode : level3Keycodes)
        if (auto bit = bitOf(keycode); bit && bit != modifiers.alt) {
            modifiers.level3 = bit;
            break;
        }
    // The default may have survived the search and now collide, as when Num Lock was found on
    // Mod5. With 0, AltGr matches no state; otherwise Num Lock would read as Alt in `eventFlags`.
    if (modifiers.level3 == modifiers.alt || modifiers.level3 == modifiers.super ||
        modifiers.level3 == modifiers.numLock)
        modifiers.level3 = 0;
    return modifiers;
}

// With the default bits, 5 (super and shift) gives 0x40 | 0x01 = 0x41. Bits above 8 are ignored.
std::uint16_t XModifiers::stateFor(std::uint64_t hotKeyModifiers) const {
    std::uint16_t state = 0;
    if (hotKeyModifiers & 1) state |= super;
    if (hotKeyModifiers & 2) state |= alt;
    if (hotKeyModifiers & 4) state |= XCB_MOD_MASK_SHIFT;
    if (hotKeyModifiers & 8) state |= XCB_MOD_MASK_CONTROL;
    return state;
}

std::uint64_t XModifiers::hotKeyModifiers(std::uint16_t state) const {
    std::uint64_t bits = 0;
    if (state & super) bits |= 1;
    if (state & alt) bits |= 2;
    if (state & XCB_MOD_MASK_SHIFT) bits |= 4;
    if (state & XCB_MOD_MASK_CONTROL) bits |= 8;
    return bits;
}

// AltGr is reported as Alt, and Num Lock gives no flag.
std::uint64_t XModifiers::eventFlags(std::uint16_t state) const {
    std::uint64_t flags = 0;
    if (state & XCB_MOD_MASK_LOCK) flags |= KeyEventFlags::capsLock;
    if (state & XCB_MOD_MASK_SHIFT) flags |= KeyEventFlags::shift;
    if (state & XCB_MOD_MASK_CONTROL) flags |= KeyEventFlags::ctrl;
    if (state & (alt | level3)) flags |= KeyEventFlags::alt;
    if (state & super) flags |= KeyEventFlags::super;
    return flags;
}

}  // namespace tekstush
