#pragma once
// A next word the language model offers, apart from the model so that its readers need not compile the model.

#include <string>
#include <vector>

namespace tekstush {

struct LanguageModelGuess {
    std::u16string word;
    double probability = 0;
    std::vector<std::u16string> continuation;
    bool operator==(const LanguageModelGuess&) const = default;
};

}  // namespace tekstush
