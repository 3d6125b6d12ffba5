#pragma once
// The keys the user pressed are the truth; text is only what one keyboard layout made of them.

#include "Core/Keyboard/KeyStroke.h"
#include "Core/Keyboard/TypedKey.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tekstush {

class KeyboardLayout;
struct KeyboardSource;

enum class LayoutLanguage { english, russian };

inline constexpr std::array<LayoutLanguage, 2> allLayoutLanguages{LayoutLanguage::english, LayoutLanguage::russian};

// "en", "ru".
std::string_view rawValue(LayoutLanguage language);
// Takes the part of a language code before the first "-" or "_" ("en-GB", "ru_RU"); exact and
// case-sensitive, so "EN" and "uk" give none.
std::optional<LayoutLanguage> layoutLanguage(std::string_view languageCode);
LayoutLanguage otherLanguage(LayoutLanguage language);

// The characters every key types in one input source, and the key that types each character.
class KeyboardLayoutMap {
public:
    // Columns: none, Shift, Caps Lock, Caps Lock + Shift; an empty text is an empty column.
    using Columns = std::array<std::u16string, 4>;
    using Table = std::map<std::uint16_t, Columns>;

    KeyboardLayoutMap(std::string sourceID, std::u16string name, LayoutLanguage language, Table table);

    const std::string& sourceID() const { return sourceID_; }
    const std::u16string& name() const { return name_; }
    LayoutLanguage language() const { return language_; }
    const Table& table() const { return table_; }
    const std::unordered_map<std::u16string, TypedKey>& keysByCharacter() const { return keysByCharacter_; }

    // None as soon as one key has no character here.
    std::optional<std::vector<KeyStroke>> strokes(const std::vector<TypedKey>& keys) const;
    std::optional<std::u16string> text(const std::vector<TypedKey>& keys) const;
    // Never fails: a character without a key gets key code 0 and is typed as its text.
    std::vector<KeyStroke> strokes(std::u16string_view text) const;
    // Retypes text typed here as if the same keys had been pressed in `target`.
    std::u16string convert(std::u16string_view text, const KeyboardLayoutMap& target) const;

    bool operator==(const KeyboardLayoutMap& other) const;

private:
    const std::u16string* character(const TypedKey& key) const;

    std::string sourceID_;
    std::u16string name_;
    LayoutLanguage language_;
    Table table_;
    std::unordered_map<std::u16string, TypedKey> keysByCharacter_;
};

// The map of one input source, from the platform's translation of its keys; none when the source
// has no id, no English or Russian first language, no key-layout data or no key that types anything.
std::optional<KeyboardLayoutMap> makeLayout(KeyboardLayout& keyboard, const KeyboardSource& source);

// Joins the characters of strokes.
std::u16string strokesText(const std::vector<KeyStroke>& strokes);

}  // namespace tekstush
