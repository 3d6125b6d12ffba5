#pragma once
// One autocorrection of a typed word: the strokes to delete, the strokes to type instead and why.

#include "Core/LayoutSwitch/KeyStroke.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

struct WordCorrection {
    enum class Reason { replacement, spelling, letterCase, punctuation, typography, wordChoice, comma };

    std::vector<KeyStroke> original;     // in typing order; may reach back into earlier words
    std::vector<KeyStroke> replacement;  // in the current layout
    bool followedBySpace = false;
    Reason reason = Reason::spelling;
    bool turnsOffCapsLock = false;   // the fix undid text typed with Caps Lock on
    bool spansPreviousWord = false;  // `original` starts in a previous word

    std::u16string originalText() const;
    std::u16string replacementText() const;

    bool operator==(const WordCorrection&) const = default;
};

// The case name, as logged.
std::string_view rawValue(WordCorrection::Reason reason);
std::optional<WordCorrection::Reason> wordCorrectionReason(std::string_view rawValue);

}  // namespace tekstush
