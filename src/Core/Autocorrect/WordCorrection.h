#pragma once
// One autocorrection of a typed word: the strokes to delete, the strokes to type instead and why.

#include "Core/Keyboard/StrokeReplacement.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

// `original` may reach back into earlier words; `replacement` is in the current layout.
struct WordCorrection : StrokeReplacement {
    enum class Reason { replacement, spelling, letterCase, punctuation, typography, wordChoice, comma };

    bool followedBySpace = false;
    Reason reason = Reason::spelling;
    bool turnsOffCapsLock = false;   // the fix undid text typed with Caps Lock on
    bool spansPreviousWord = false;  // `original` starts in a previous word

    bool operator==(const WordCorrection&) const = default;
};

// The case name, as logged.
std::string_view rawValue(WordCorrection::Reason reason);
std::optional<WordCorrection::Reason> wordCorrectionReason(std::string_view rawValue);

}  // namespace tekstush
