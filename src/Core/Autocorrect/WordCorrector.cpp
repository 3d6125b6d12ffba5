#include "Core/Autocorrect/WordCorrector.h"

#include "Core/Foundation/Text.h"
#include "Core/LayoutSwitch/Characters.h"

namespace tekstush::WordCorrector {

std::optional<LayoutLanguage> language(std::u16string_view word) {
    bool english = true, russian = true, anyLetter = false;
    for (std::u16string_view character : characters(word)) {
        std::size_t next = 0;
        if (!isLetter(codePointAt(character, 0, &next))) continue;
        anyLetter = true;
        const char32_t scalar = singleScalar(character);
        english = english && scalar != multiScalar && scalar < 0x80;
        russian = russian && scalar != multiScalar && scalar >= 0x400 && scalar <= 0x4FF;
    }
    if (!anyLetter) return std::nullopt;
    if (english) return LayoutLanguage::english;
    if (russian) return LayoutLanguage::russian;
    return std::nullopt;
}

bool onlyInsertsSeparators(std::u16string_view candidate, std::u16string_view word) {
    const auto isSeparator = [](char16_t c) { return c == u' ' || c == u'-' || c == u'\'' || c == u'\u2019'; };
    std::u16string stripped;
    bool any = false;
    for (char16_t c : candidate) {
        if (isSeparator(c)) any = true;
        else stripped += c;
    }
    return any && lowercased(stripped) == lowercased(word);
}

}  // namespace tekstush::WordCorrector
