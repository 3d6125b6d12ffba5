#include "Platform/Fake/FakeKeyboardLayout.h"

#include "Core/Foundation/Text.h"

#include <algorithm>

namespace tekstush {
namespace {

using KeyTable = FakeKeyboardLayout::KeyTable;

// Main-block keys in virtual key code order with their unshifted and shifted characters.
struct Row {
    std::uint16_t keyCode;
    const char* plain;
    const char* shifted;
};

KeyTable makeTable(std::initializer_list<Row> rows) {
    KeyTable table;
    for (const Row& row : rows) {
        const std::u16string plain = utf16(row.plain), shifted = utf16(row.shifted);
        // Caps Lock capitalises letters only, and Shift undoes it again.
        const bool letter = plain != shifted && uppercased(plain) == shifted;
        table[row.keyCode] = {plain, shifted, letter ? shifted : plain, letter ? plain : shifted};
    }
    // Keypad digits and the keys that type white space.
    const std::pair<std::uint16_t, const char*> keypad[] = {{82, "0"}, {83, "1"}, {84, "2"}, {85, "3"},
                                                            {86, "4"}, {87, "5"}, {88, "6"}, {89, "7"},
                                                            {91, "8"}, {92, "9"}, {49, " "}};
    for (const auto& [code, text] : keypad) {
        const std::u16string s = utf16(text);
        table[code] = {s, s, s, s};
    }
    return table;
}

}  // namespace

KeyTable FakeKeyboardLayout::usTable() {
    return makeTable({
        {0, "a", "A"},  {1, "s", "S"},   {2, "d", "D"},  {3, "f", "F"},  {4, "h", "H"},   {5, "g", "G"},
        {6, "z", "Z"},  {7, "x", "X"},   {8, "c", "C"},  {9, "v", "V"},  {11, "b", "B"},  {12, "q", "Q"},
        {13, "w", "W"}, {14, "e", "E"},  {15, "r", "R"}, {16, "y", "Y"}, {17, "t", "T"},  {18, "1", "!"},
        {19, "2", "@"}, {20, "3", "#"},  {21, "4", "$"}, {22, "6", "^"}, {23, "5", "%"},  {24, "=", "+"},
        {25, "9", "("}, {26, "7", "&"},  {27, "-", "_"}, {28, "8", "*"}, {29, "0", ")"},  {30, "]", "}"},
        {31, "o", "O"}, {32, "u", "U"},  {33, "[", "{"}, {34, "i", "I"}, {35, "p", "P"},  {37, "l", "L"},
        {38, "j", "J"}, {39, "'", "\""}, {40, "k", "K"}, {41, ";", ":"}, {42, "\\", "|"}, {43, ",", "<"},
        {44, "/", "?"}, {45, "n", "N"},  {46, "m", "M"}, {47, ".", ">"}, {50, "`", "~"},
    });
}

KeyTable FakeKeyboardLayout::russianTable() {
    return makeTable({
        {0, "ф", "Ф"},   {1, "ы", "Ы"},  {2, "в", "В"},  {3, "а", "А"},  {4, "р", "Р"},   {5, "п", "П"},
        {6, "я", "Я"},   {7, "ч", "Ч"},  {8, "с", "С"},  {9, "м", "М"},  {11, "и", "И"},  {12, "й", "Й"},
        {13, "ц", "Ц"},  {14, "у", "У"}, {15, "к", "К"}, {16, "н", "Н"}, {17, "е", "Е"},  {18, "1", "!"},
        {19, "2", "\""}, {20, "3", "№"}, {21, "4", ";"}, {22, "6", ":"}, {23, "5", "%"},  {24, "=", "+"},
        {25, "9", "("},  {26, "7", "?"}, {27, "-", "_"}, {28, "8", "*"}, {29, "0", ")"},  {30, "ъ", "Ъ"},
        {31, "щ", "Щ"},  {32, "г", "Г"}, {33, "х", "Х"}, {34, "ш", "Ш"}, {35, "з", "З"},  {37, "д", "Д"},
        {38, "о", "О"},  {39, "э", "Э"}, {40, "л", "Л"}, {41, "ж", "Ж"}, {42, "\\", "/"}, {43, "б", "Б"},
        {44, ".", ","},  {45, "т", "Т"}, {46, "ь", "Ь"}, {47, "ю", "Ю"}, {50, "ё", "Ё"},
    });
}

FakeKeyboardLayout FakeKeyboardLayout::usAndRussian() {
    FakeKeyboardLayout layout;
    layout.addSource({"us", "English (US)", {"en"}, KeyboardSource::Kind::keyboardLayout}, usTable());
    layout.addSource({"ru", "Russian", {"ru"}, KeyboardSource::Kind::keyboardLayout}, russianTable());
    layout.setCurrentSourceID("us");
    return layout;
}

void FakeKeyboardLayout::addSource(KeyboardSource source, KeyTable table) {
    sources_.emplace_back(std::move(source), std::move(table));
}

void FakeKeyboardLayout::setCharacters(int modifiers, std::map<std::uint16_t, char16_t> characters) {
    overrides_[modifiers] = std::move(characters);
}

bool FakeKeyboardLayout::select(const std::string& sourceID) {
    ++selectCalls;
    if (refusesSelection || !table(sourceID)) return false;
    current_ = sourceID;
    if (onSelect) onSelect(sourceID);
    return true;
}

std::vector<KeyboardSource> FakeKeyboardLayout::sources() {
    std::vector<KeyboardSource> result;
    for (const auto& entry : sources_) result.push_back(entry.first);
    return result;
}

const KeyTable* FakeKeyboardLayout::table(const std::string& sourceID) const {
    for (const auto& [source, table] : sources_)
        if (source.sourceID == sourceID) return &table;
    return nullptr;
}

std::optional<std::u16string> FakeKeyboardLayout::translate(const std::string& sourceID, std::uint16_t keyCode,
                                                            int modifierState) {
    const KeyTable* keys = table(sourceID);
    if (!keys) return std::nullopt;
    const auto key = keys->find(keyCode);
    if (key == keys->end()) return std::u16string();
    const int column = (modifierState & KeyTranslationModifiers::capsLock ? 2 : 0) +
                       (modifierState & KeyTranslationModifiers::shift ? 1 : 0);
    return key->second[column];
}

std::optional<std::string> FakeKeyboardLayout::asciiCapableSourceID() const {
    const auto capable = [](const KeyTable& keys) {
        for (char16_t letter = u'a'; letter <= u'z'; ++letter)
            if (std::none_of(keys.begin(), keys.end(),
                             [&](const auto& key) { return key.second[0] == std::u16string(1, letter); }))
                return false;
        return true;
    };
    if (current_)
        if (const KeyTable* keys = table(*current_); keys && capable(*keys)) return current_;
    for (const auto& [source, keys] : sources_)
        if (capable(keys)) return source.sourceID;
    return std::nullopt;
}

std::map<std::uint16_t, char16_t> FakeKeyboardLayout::characters(int modifiers) {
    ++charactersCalls_;
    if (const auto found = overrides_.find(modifiers); found != overrides_.end()) return found->second;
    std::map<std::uint16_t, char16_t> result;
    const auto id = asciiCapableSourceID();
    if (!id) return result;
    const int state = (modifiers >> 8) & 0xFF;
    for (std::uint16_t code = 0; code < 128; ++code) {
        const auto text = translate(*id, code, state);
        if (!text || text->size() != 1) continue;
        const char16_t unit = (*text)[0];
        if ((unit >= 0xD800 && unit <= 0xDFFF) || unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) continue;
        result[code] = lowercased(*text)[0];
    }
    return result;
}

}  // namespace tekstush
