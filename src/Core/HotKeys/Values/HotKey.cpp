/*
 * Converts a hot key between its stored text and its value, checks whether it may be used, and
 * names it for display. The stored form is the key code and the modifier bits as two decimal
 * numbers joined by a colon. For a name, the constant table is asked first and the keyboard layout
 * only for a code that the table lacks.
 */
#include "Core/HotKeys/Values/HotKey.h"

#include "Core/Foundation/Text.h"
#include "Platform/KeyboardLayout.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>
#include <vector>

namespace tekstush {
namespace {

// F1 to F20 in order, with the same codes as in `specialNames`; the two tables have to be changed
// together.
constexpr std::array<std::uint32_t, 20> functionKeyCodes{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                         103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
constexpr std::array<std::uint32_t, 3> reservedKeyCodes{53, 51, 117};  // Escape, Delete, Forward Delete

// A decimal number as the stored form allows it: digits with an optional leading "+", or "-" before
// zeros only; no spaces, nothing else.
template <class Unsigned>
std::optional<Unsigned> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    Unsigned value = 0;
    // `from_chars` accepts no sign for an unsigned type, so a second one, as in "+-5", fails here.
    // So does a number too large for the type.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    return value;
}

bool contains(const auto& table, std::uint32_t keyCode) {
    return std::find(table.begin(), table.end(), keyCode) != table.end();
}

constexpr std::pair<std::uint32_t, std::u16string_view> specialNames[] = {
    {36, u"Enter"},    {48, u"Tab"},        {49, u"Пробел"},    {51, u"Backspace"}, {117, u"Delete"}, {53, u"Esc"},
    {123, u"←"},       {124, u"→"},         {126, u"↑"},        {125, u"↓"},        {115, u"Home"},   {119, u"End"},
    {116, u"Page Up"}, {121, u"Page Down"}, {76, u"Num Enter"}, {122, u"F1"},       {120, u"F2"},     {99, u"F3"},
    {118, u"F4"},      {96, u"F5"},         {97, u"F6"},        {98, u"F7"},        {100, u"F8"},     {101, u"F9"},
    {109, u"F10"},     {103, u"F11"},       {111, u"F12"},      {105, u"F13"},      {107, u"F14"},    {113, u"F15"},
    {106, u"F16"},     {64, u"F17"},        {79, u"F18"},       {80, u"F19"},       {90, u"F20"},
};

}  // namespace

std::uint32_t HotKeyModifiers::carbonFlags() const {
    // Super with Alt gives 0x1000 | 0x800 = 0x1800.
    std::uint32_t flags = 0;
    if (contains(super)) flags |= 0x1000;
    if (contains(alt)) flags |= 0x800;
    if (contains(shift)) flags |= 0x200;
    if (contains(ctrl)) flags |= 0x100;
    return flags;
}

std::u16string HotKeyModifiers::symbols() const {
    // The order is fixed, whatever order the modifiers were pressed in, and the trailing "+" lets
    // a key name follow directly.
    std::u16string out;
    if (contains(ctrl)) out += u"Ctrl+";
    if (contains(super)) out += u"Super+";
    if (contains(alt)) out += u"Alt+";
    if (contains(shift)) out += u"Shift+";
    return out;
}

std::optional<HotKey> HotKey::parse(std::string_view rawValue) {
    std::vector<std::string_view> pieces;
    // Empty pieces are dropped, so ":37::5:" reads as 37 and 5. A third piece ends the loop early,
    // as it is enough to reject the text.
    while (!rawValue.empty()) {
        auto colon = rawValue.find(':');
        auto piece = rawValue.substr(0, colon);
        if (!piece.empty()) pieces.push_back(piece);
        if (colon == std::string_view::npos || pieces.size() > 2) break;
        rawValue.remove_prefix(colon + 1);
    }
    if (pieces.size() != 2) return std::nullopt;
    // The key code has 32 bits and the modifiers 64, so "4294967296:0" is rejected and
    // "0:4294967296" is accepted.
    auto keyCode = parseDecimal<std::uint32_t>(pieces[0]);
    auto modifiers = parseDecimal<std::uint64_t>(pieces[1]);
    if (!keyCode || !modifiers) return std::nullopt;
    return HotKey{*keyCode, HotKeyModifiers{*modifiers}};
}

std::string HotKey::rawValue() const {
    // Writes the plain form without signs or leading zeros: "+37:05" parses and comes back as
    // "37:5".
    return std::to_string(keyCode) + ":" + std::to_string(modifiers.rawValue);
}

std::string rawValue(const std::optional<HotKey>& hotKey) {
    // No key becomes an empty text, which `parse` reads back as no key.
    return hotKey ? hotKey->rawValue() : std::string();
}

bool HotKey::isFunctionKey() const {
    return contains(functionKeyCodes, keyCode);
}

std::optional<HotKeyValidationError> HotKey::validate() const {
    // This check comes first so that a bare Escape gets its own error and not the one about a
    // missing modifier. With Ctrl or Super these keys pass.
    if (contains(reservedKeyCodes, keyCode) && modifiers.rawValue == 0) return HotKeyValidationError::reservedKey;
    // Alt or Shift alone is not enough: Shift+Tab is refused and Ctrl+Tab passes. A function key
    // may stand alone.
    if (modifiers.contains(HotKeyModifiers::super) || modifiers.contains(HotKeyModifiers::ctrl) || isFunctionKey())
        return std::nullopt;
    return HotKeyValidationError::needsModifier;
}

namespace KeyNames {

std::optional<std::u16string_view> special(std::uint32_t keyCode) {
    for (const auto& [code, name] : specialNames)
        if (code == keyCode) return name;
    return std::nullopt;
}

std::u16string name(std::uint32_t keyCode, KeyboardLayout& layout) {
    // Fixed names win over the layout, so keys such as Tab and Space stay readable whatever
    // characters it gives for them.
    if (auto fixed = special(keyCode)) return std::u16string(*fixed);
    // The layout's map has 16-bit keys. Without this check the cast would cut 65573 down to 37 and
    // name another key.
    if (keyCode <= std::numeric_limits<std::uint16_t>::max()) {
        auto characters = layout.characters(0);
        if (auto it = characters.find(static_cast<std::uint16_t>(keyCode)); it != characters.end())
            return uppercased(std::u16string(1, it->second));
    }
    // A code with no known name still gets a distinct label, such as "#200".
    return u"#" + utf16(std::to_string(keyCode));
}

std::u16string display(const HotKey& hotKey, KeyboardLayout& layout) {
    return hotKey.modifiers.symbols() + name(hotKey.keyCode, layout);
}

}  // namespace KeyNames

}  // namespace tekstush
