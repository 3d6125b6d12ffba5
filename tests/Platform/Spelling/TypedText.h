#pragma once
// Text typed word by word through the word corrector, as the typing pipeline feeds it: each word's keys
// on the layout of its script, the two words before it as context, a correction written back into them.

#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Autocorrect/SpellingChoices.h"
#include "Core/Autocorrect/WordCorrection.h"
#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush::testing {

struct TypedWord {
    std::u16string text;
    bool typeable = true;  // the layout of its script has a key for every character
    std::optional<WordCorrection> correction;
};

class TypedText {
public:
    TypedText(SpellingChoices::Services services, AutocorrectRules rules = {});

    // Every word but the last is followed by a space; the last one ends the line unless `endsWithSpace`.
    // `before`: words already typed, taken as they stand.
    std::vector<TypedWord> type(std::u16string_view line, std::u16string_view before = {}, bool endsWithSpace = false);

    // The Hunspell-backed services with the shipped word lists (built once).
    static SpellingChoices::Services systemServices();

private:
    SpellingChoices::Services services_;
    AutocorrectRules rules_;
    KeyboardLayoutMap us_, russian_;
};

// Space-separated words of a line.
std::vector<std::u16string> words(std::u16string_view line);

}  // namespace tekstush::testing
