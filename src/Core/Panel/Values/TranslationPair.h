#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

// Source and target language codes of a translation ("en", "ru", "zh-Hans").
struct TranslationPair {
    std::string source;
    std::string target;
    bool operator==(const TranslationPair&) const = default;

    // Chinese variants become zh-Hans or zh-Hant; every other code comes back unchanged.
    static std::string normalized(std::string_view code);
    // The lower-case base language: "pt" of pt_BR.
    static std::string baseCode(std::string_view code);
    // The language's Russian name with its first letter upper-cased, or the code when the locale has none.
    static std::u16string name(std::string_view code);
    // The detected language into the preferred target (Russian when empty); a text already in the target
    // goes into English, or into Russian when the target is English. None without a detected language.
    static std::optional<TranslationPair> resolve(const std::optional<std::string>& detected,
                                                  std::string_view preferredTarget);
};

}  // namespace tekstush
