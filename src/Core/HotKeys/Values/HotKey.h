#pragma once
// A key with a set of modifiers: the global hot keys, the trackpad's keystroke action and the paste
// cycler's trigger. Stored as text: the key code, a colon and the modifier bits, both in decimal ("9:3").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

class KeyboardLayout;

// The bits are those the preferences store; each is named after the key it stands for here.
struct HotKeyModifiers {
    static constexpr std::uint64_t super = 1;
    static constexpr std::uint64_t alt = 2;
    static constexpr std::uint64_t shift = 4;
    static constexpr std::uint64_t ctrl = 8;

    // Bits beyond the four members may be present; they are kept but mean nothing.
    std::uint64_t rawValue = 0;

    bool contains(std::uint64_t member) const { return (rawValue & member) == member; }
    // The Carbon hot-key mask the stored bits were defined with (super 0x1000, alt 0x800, shift 0x200,
    // ctrl 0x100); the X layer maps the bits to its own modifiers.
    std::uint32_t carbonFlags() const;
    // The names of the present members, each followed by "+", in the order Ctrl, Super, Alt, Shift:
    // "Super+Alt+".
    std::u16string symbols() const;

    auto operator<=>(const HotKeyModifiers&) const = default;
};

enum class HotKeyValidationError { needsModifier, reservedKey };

struct HotKey {
    std::uint32_t keyCode = 0;
    HotKeyModifiers modifiers;

    // Strict: "9:3", also "9::3" and "+9:3"; nothing for "", "9", "9:", "a:1", "1:2:3" or "9:-1".
    static std::optional<HotKey> parse(std::string_view rawValue);
    std::string rawValue() const;

    bool isFunctionKey() const;
    // Nothing when the combination may be used as a hot key.
    std::optional<HotKeyValidationError> validate() const;

    // The digit keys 1 to 9, in that order.
    static constexpr std::array<std::uint32_t, 9> digitKeyCodes{18, 19, 20, 21, 23, 22, 26, 28, 25};

    auto operator<=>(const HotKey&) const = default;
};

// The text form of an optional hot key as the preferences store it: the empty string for none.
std::string rawValue(const std::optional<HotKey>& hotKey);

namespace KeyNames {
// The display name of a key: its fixed name (arrows, Return, F1...), else the upper-cased character
// the current ASCII-capable layout types for it, else "#" and the key code. Main thread only.
std::u16string name(std::uint32_t keyCode, KeyboardLayout& layout);
// A combination as shown to the user: the modifier names followed by the key's name ("Super+Alt+V").
std::u16string display(const HotKey& hotKey, KeyboardLayout& layout);
// The fixed names, or nothing for a key named by the layout.
std::optional<std::u16string_view> special(std::uint32_t keyCode);
}  // namespace KeyNames

}  // namespace tekstush
