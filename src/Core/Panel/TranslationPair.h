#pragma once

#include <string>

namespace tekstush {

// Source and target language codes of a translation ("en", "ru").
struct TranslationPair {
    std::string source;
    std::string target;
    bool operator==(const TranslationPair&) const = default;
};

}  // namespace tekstush
