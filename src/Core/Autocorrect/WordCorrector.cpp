#include "Core/Autocorrect/WordCorrector.h"

#include "Core/Foundation/Text.h"

namespace tekstush::WordCorrector {

bool onlyInsertsSeparators(std::u16string_view candidate, std::u16string_view word) {
    const auto isSeparator = [](char16_t c) { return c == u' ' || c == u'-' || c == u'\'' || c == u'\u2019'; };
    std::u16string stripped;
    bool any = false;
    for (char16_t c : candidate) {
        if (isSeparator(c))
            any = true;
        else
            stripped += c;
    }
    return any && lowercased(stripped) == lowercased(word);
}

}  // namespace tekstush::WordCorrector
