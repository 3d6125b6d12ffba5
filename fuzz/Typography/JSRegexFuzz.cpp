// Any JavaScript pattern, however malformed, translates without fault, and whatever ICU compiles of the
// translation searches a text within bounds. The first byte picks the flags (bit 0 "m", bit 1 "i"); the
// rest is the pattern in UTF-16, lone surrogates and all.

#include "Core/Typography/JSRegex.h"

#include <unicode/regex.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace tekstush;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const bool multiline = bytes[0] & 1, caseless = bytes[0] & 2;
    std::u16string pattern((size - 1) / 2, u'\0');
    std::memcpy(pattern.data(), bytes + 1, pattern.size() * 2);

    const std::u16string translated = JSRegex::translate(pattern, multiline);
    if (translated.size() > 64 * pattern.size() + 64) std::abort();

    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString(false, translated.data(), static_cast<int32_t>(translated.size())),
        caseless ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return 0;
    static const icu::UnicodeString text(u"Ёлки 12,5 C — «цитата» (c) a->b\n\u2028x\r\ny\u00A0z 1x2 +7 999 123-45-67");
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
    if (U_FAILURE(status)) return 0;
    matcher->setTimeLimit(200, status);
    for (int found = 0; found < 64 && matcher->find(status) && U_SUCCESS(status); ++found) {
        const int32_t start = matcher->start(status), end = matcher->end(status);
        if (U_FAILURE(status) || start < 0 || start > end || end > text.length()) std::abort();
    }
    return 0;
}
