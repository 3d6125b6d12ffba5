/*
 * Builds the table of what each key types in a layout and uses it in both directions: from pressed
 * keys to text, and from text back to keys. makeLayout fills the table from the platform's
 * translations, and the constructor derives the reverse index from it. convert joins the two
 * directions, finding a character's key in this map and reading the same key in the target.
 */
#include "Core/Keyboard/KeyboardLayoutMap.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Platform/KeyboardLayout.h"

#include <unicode/uchar.h>

namespace tekstush {

std::string_view rawValue(LayoutLanguage language) {
    return language == LayoutLanguage::english ? "en" : "ru";
}

// Leading separators are skipped, so "-en" reads as "en", and "ru_RU" is cut to "ru". A code of
// nothing but separators stays whole and matches no language.
std::optional<LayoutLanguage> layoutLanguage(std::string_view code) {
    const std::size_t start = code.find_first_not_of("-_");
    std::string_view first = code;
    if (start != std::string_view::npos) {
        first = code.substr(start);
        first = first.substr(0, first.find_first_of("-_"));
    }
    for (LayoutLanguage language : allLayoutLanguages)
        if (first == rawValue(language)) return language;
    return std::nullopt;
}

LayoutLanguage otherLanguage(LayoutLanguage language) {
    return language == LayoutLanguage::english ? LayoutLanguage::russian : LayoutLanguage::english;
}

KeyboardLayoutMap::KeyboardLayoutMap(std::string sourceID, std::u16string name, LayoutLanguage language, Table table)
    : sourceID_(std::move(sourceID)), name_(std::move(name)), language_(language), table_(std::move(table)) {
    // An unshifted main-block key first, then a shifted one, the keypad last; the lowest code
    // wins within a pass. Caps Lock columns and shifted keypad keys never stand for a character.
    constexpr std::uint16_t lastMainBlockKey = 64;
    struct Pass {
        bool mainBlock;
        bool shift;
    };
    // try_emplace keeps the first key found for a character, so the order of passes is the order
    // of preference. A digit typed both in the main block and on the keypad gets its main-block
    // key, even if that one needs Shift.
    for (const Pass pass : {Pass{true, false}, Pass{true, true}, Pass{false, false}}) {
        for (const auto& [keyCode, columns] : table_) {
            if ((keyCode <= lastMainBlockKey) != pass.mainBlock) continue;
            const std::u16string& c = columns[pass.shift ? 1 : 0];
            if (!c.empty()) keysByCharacter_.try_emplace(c, TypedKey{keyCode, pass.shift, false});
        }
    }
}

bool KeyboardLayoutMap::operator==(const KeyboardLayoutMap& other) const {
    return sourceID_ == other.sourceID_ && name_ == other.name_ && language_ == other.language_ &&
           table_ == other.table_;  // keysByCharacter follows from the table
}

const std::u16string* KeyboardLayoutMap::character(const TypedKey& key) const {
    const auto it = table_.find(key.keyCode);
    if (it == table_.end()) return nullptr;
    // Caps Lock adds 2 and Shift adds 1, so both together read column 3. The pointer returned
    // refers into table_ and lives no longer than this map.
    const std::u16string& c = it->second[(key.capsLock ? 2 : 0) + (key.shift ? 1 : 0)];
    return c.empty() ? nullptr : &c;
}

std::optional<std::vector<KeyStroke>> KeyboardLayoutMap::strokes(const std::vector<TypedKey>& keys) const {
    std::vector<KeyStroke> out;
    out.reserve(keys.size());
    for (const TypedKey& key : keys) {
        const std::u16string* c = character(key);
        if (!c) return std::nullopt;
        // The stroke has no Caps Lock field; its effect survives in the character alone.
        out.push_back(KeyStroke{key.keyCode, key.shift, *c});
    }
    return out;
}

std::optional<std::u16string> KeyboardLayoutMap::text(const std::vector<TypedKey>& keys) const {
    std::u16string out;
    for (const TypedKey& key : keys) {
        const std::u16string* c = character(key);
        if (!c) return std::nullopt;
        out += *c;
    }
    return out;
}

// Code 0 is also a real key's code, so a stroke's code alone does not tell whether its character
// was found; the character is kept either way.
std::vector<KeyStroke> KeyboardLayoutMap::strokes(std::u16string_view text) const {
    std::vector<KeyStroke> out;
    for (std::u16string_view c : characters(text)) {
        std::u16string character(c);
        const auto it = keysByCharacter_.find(character);
        if (it == keysByCharacter_.end())
            out.push_back(KeyStroke{0, false, std::move(character)});
        else
            out.push_back(KeyStroke{it->second.keyCode, it->second.shift, std::move(character)});
    }
    return out;
}

// With a US and a Russian table, "a" is found on key 0 and becomes "ф", the character of key 0 in
// the target. A character with no key here, or whose key types nothing there, is copied unchanged.
// Index entries never carry Caps Lock, so the target is read in its plain or Shift column.
std::u16string KeyboardLayoutMap::convert(std::u16string_view text, const KeyboardLayoutMap& target) const {
    std::u16string out;
    out.reserve(text.size());
    for (std::u16string_view c : characters(text)) {
        const auto key = keysByCharacter_.find(std::u16string(c));
        const std::u16string* converted = key == keysByCharacter_.end() ? nullptr : target.character(key->second);
        out += converted ? std::u16string_view(*converted) : c;
    }
    return out;
}

std::u16string strokesText(const std::vector<KeyStroke>& strokes) {
    std::u16string out;
    for (const KeyStroke& s : strokes) out += s.character;
    return out;
}

std::optional<KeyboardLayoutMap> makeLayout(KeyboardLayout& keyboard, const KeyboardSource& source) {
    if (source.sourceID.empty() || source.languages.empty()) return std::nullopt;
    // The first language alone decides: a source listing "de" before "en" gives no map.
    const std::optional<LayoutLanguage> language = layoutLanguage(source.languages.front());
    if (!language) return std::nullopt;

    using namespace KeyTranslationModifiers;
    // The order must match the columns that character() computes: none, Shift, Caps Lock, both.
    constexpr std::array<int, 4> states{none, shift, capsLock, shift | capsLock};
    KeyboardLayoutMap::Table table;
    for (std::uint16_t keyCode = 0; keyCode < 128; ++keyCode) {
        KeyboardLayoutMap::Columns columns;
        bool any = false;
        for (std::size_t column = 0; column < states.size(); ++column) {
            const std::optional<std::u16string> typed = keyboard.translate(source.sourceID, keyCode, states[column]);
            // One missing translation abandons the whole source, not just this key.
            if (!typed) return std::nullopt;  // the source has no key-layout data
            // Anything but exactly one grapheme leaves the column empty, since a stroke carries a
            // single grapheme.
            if (typed->empty() || characters(*typed).size() != 1) continue;
            bool control = false;
            // codePointAt moves i to the next code point, which is the loop's step. One control or
            // format character, such as the one Return or Escape types, rejects the whole text.
            for (std::size_t i = 0; i < typed->size() && !control;) {
                const int8_t type = u_charType(static_cast<UChar32>(codePointAt(*typed, i, &i)));
                control = type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
            }
            if (control) continue;
            columns[column] = *typed;
            any = true;
        }
        // Keys that type nothing get no entry, so an empty table means that no key of the source
        // was usable.
        if (any) table.emplace(keyCode, std::move(columns));
    }
    if (table.empty()) return std::nullopt;
    std::u16string name = utf16(source.localizedName.empty() ? source.sourceID : source.localizedName);
    return KeyboardLayoutMap(source.sourceID, std::move(name), *language, std::move(table));
}

}  // namespace tekstush
