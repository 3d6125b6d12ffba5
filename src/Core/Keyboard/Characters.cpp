/*
 * Cuts UTF-16 text into grapheme clusters and reduces a cluster to its single code point. Text
 * that unitsAreCharacters accepts is cut without ICU; other text goes through a break iterator
 * kept per thread. The resulting views point into the caller's buffer, which must outlive them.
 */
#include "Core/Keyboard/Characters.h"

#include "Core/Foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <memory>

namespace tekstush {
namespace {

// Setting a text changes the iterator, so each thread owns one. A failed creation leaves null for
// the rest of the thread, and characters() then cuts by code point.
icu::BreakIterator* breaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    return iterator.get();
}

}  // namespace

// Below U+0300 and in the Cyrillic letters every code unit stands alone, except CR LF.
bool unitsAreCharacters(std::u16string_view text) {
    char16_t previous = 0;
    for (char16_t u : text) {
        // The gap from 0x483 to 0x489 holds combining Cyrillic marks, which join the letter before
        // them.
        const bool simple = u < 0x300 || (u >= 0x400 && u < 0x483) || (u >= 0x48A && u < 0x500);
        if (!simple || (previous == u'\r' && u == u'\n')) return false;
        previous = u;
    }
    return true;
}

std::vector<std::u16string_view> characters(std::u16string_view text) {
    std::vector<std::u16string_view> out;
    out.reserve(text.size());
    icu::BreakIterator* it = unitsAreCharacters(text) ? nullptr : breaks();
    if (!it) {
        for (std::size_t i = 0; i < text.size();) {
            std::size_t next = i;
            codePointAt(text, i, &next);
            out.push_back(text.substr(i, next - i));
            i = next;
        }
        return out;
    }
    // Borrows the caller's buffer without copying; false says it need not be null-terminated.
    icu::UnicodeString alias(false, text.data(), static_cast<int32_t>(text.size()));
    it->setText(alias);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    return out;
}

char32_t singleScalar(std::u16string_view character) {
    if (character.empty()) return multiScalar;
    std::size_t next = 0;
    const char32_t c = codePointAt(character, 0, &next);
    return next == character.size() ? c : multiScalar;
}

}  // namespace tekstush
