#pragma once
// The autocorrection preferences as one snapshot, handed to the word corrector for every finished word.

#include "Core/Autocorrect/Values/CannedText.h"

#include <set>
#include <string>
#include <vector>

namespace tekstush {

struct AutocorrectRules {
    std::vector<TextReplacement> replacements;  // in the order of the canned texts
    bool fixesSpelling = true;
    bool splitsWords = true;
    bool fixesCommonMistakes = true;
    bool restoresYo = true;
    bool fixesDoubleCapitals = true;
    bool capitalizesSentences = true;
    bool fixesCapsLock = true;
    bool capitalizesI = true;
    bool fixesPunctuationSpacing = true;
    bool fixesHyphenParticles = true;
    bool fixesOrdinals = true;
    bool fixesWordChoice = true;
    bool restoresYoByContext = true;
    bool addsCommas = false;
    std::set<std::u16string> ignoredWords;  // lower-case words, as stored

    bool operator==(const AutocorrectRules&) const = default;
};

}  // namespace tekstush
