/*
 * Turns loosely written language codes into the pair a translation needs and into a Russian
 * display name. resolve tidies both codes with normalized, then compares them through baseCode, so
 * variants of one language count as the same. Nothing here keeps state between calls.
 */
#include "Core/Panel/Values/TranslationPair.h"

#include "Core/Foundation/Text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace tekstush {

// Matching uses a lower-cased, hyphenated copy, so zh_TW gives zh-Hant. A code outside the two
// lists returns as written: en_US keeps its underscore and capitals.
std::string TranslationPair::normalized(std::string_view code) {
    std::string c(code);
    std::ranges::replace(c, '_', '-');
    std::ranges::transform(c, c.begin(),
                           [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; });
    if (c == "zh" || c == "zh-cn" || c == "zh-sg" || c == "zh-hans") return "zh-Hans";
    if (c == "zh-tw" || c == "zh-hk" || c == "zh-hant") return "zh-Hant";
    return std::string(code);
}

// Takes the first non-empty part between separators, so "_pt-BR" gives pt. A code made of
// separators alone has no such part and comes back whole.
std::string TranslationPair::baseCode(std::string_view code) {
    std::string base;
    std::size_t start = 0;
    while (start <= code.size()) {
        std::size_t end = code.find_first_of("-_", start);
        if (end == std::string_view::npos) end = code.size();
        if (end > start) {
            base = code.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    if (base.empty()) base = code;
    std::ranges::transform(base, base.begin(),
                           [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; });
    return base;
}

std::u16string TranslationPair::name(std::string_view code) {
    const std::string base = baseCode(code);
    icu::UnicodeString display;
    icu::Locale(base.c_str()).getDisplayLanguage(icu::Locale("ru"), display);
    std::string text;
    display.toUTF8String(text);
    // ICU hands back the code itself for a language it cannot name.
    if (text.empty() || text == base) return capitalizedFirst(utf16(code), "ru");
    return capitalizedFirst(utf16(text), "ru");
}

std::optional<TranslationPair> TranslationPair::resolve(const std::optional<std::string>& detected,
                                                        std::string_view preferredTarget) {
    if (!detected || detected->empty()) return std::nullopt;
    std::string source = normalized(*detected);
    auto first = preferredTarget.find_first_not_of(" \t");
    auto last = preferredTarget.find_last_not_of(" \t");
    std::string_view target = first == std::string_view::npos ? "" : preferredTarget.substr(first, last - first + 1);
    std::string normalizedTarget = normalized(target.empty() ? "ru" : target);
    // Only the bases are compared: zh-Hant text with a zh-Hans target counts as already in the
    // target and goes into en.
    if (baseCode(source) != baseCode(normalizedTarget)) return TranslationPair{source, normalizedTarget};
    return TranslationPair{source, baseCode(normalizedTarget) == "en" ? "ru" : "en"};
}

}  // namespace tekstush
