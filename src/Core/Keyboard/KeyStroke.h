#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tekstush {

// One key press together with the character it types in a given layout. The character is one
// grapheme, possibly several UTF-16 units; a synthetic press carries all of them as its text.
struct KeyStroke {
    std::uint16_t keyCode = 0;  // virtual key code (A = 0, Space = 49)
    bool shift = false;
    std::u16string character;

    bool operator==(const KeyStroke&) const = default;
};

// The stroke that stands between words wherever a retyped text spans several.
inline const KeyStroke spaceStroke{49, false, u" "};

}  // namespace tekstush

template <>
struct std::hash<tekstush::KeyStroke> {
    std::size_t operator()(const tekstush::KeyStroke& stroke) const noexcept {
        const std::size_t h = std::hash<std::u16string>{}(stroke.character);
        return h ^ (std::size_t(stroke.keyCode) << 1 | std::size_t(stroke.shift)) * 0x9E3779B97F4A7C15ull;
    }
};
