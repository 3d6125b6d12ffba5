#pragma once
// The word corrector: one finished word, as the keys pressed for it, becomes at most one correction to
// retype, decided by a fixed order of stages. Pure apart from the calls into the spelling source; any
// thread.

#include "Core/Autocorrect/WordCorrection.h"
#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

struct AutocorrectRules;
struct SpellingSource;

namespace WordCorrector {

inline constexpr std::size_t maximumWordKeys = 40;

// The corrected word with its punctuation, before it becomes strokes.
struct Result {
    std::u16string text;
    WordCorrection::Reason reason = WordCorrection::Reason::letterCase;
    bool turnsOffCapsLock = false;
    bool spansPreviousWord = false;  // `text` replaces the previous word, a space and this one

    bool operator==(const Result&) const = default;
};

// A word typed with Caps Lock on and Shift held for its first letter, capitalised as meant.
std::optional<std::u16string> capsLockFix(std::u16string_view word, const std::vector<TypedKey>& keys);
// ПРивет as Привет.
std::optional<std::u16string> doubleCapitalFix(std::u16string_view word);

// The stages on the typed text; the result may equal what was typed.
std::optional<Result> correctedText(std::u16string_view word, const std::vector<TypedKey>& keys,
                                    const std::optional<std::u16string>& previous,
                                    const std::optional<std::u16string>& earlier, const AutocorrectRules& rules,
                                    const SpellingSource& spelling);

// `previous` and `earlier` are the keys of the two words before, typed in `previousLayout` (none: in
// `layout`).
std::optional<WordCorrection> correction(const std::vector<TypedKey>& word, const std::vector<TypedKey>* previous,
                                         const std::vector<TypedKey>* earlier, const KeyboardLayoutMap* previousLayout,
                                         bool followedBySpace, const KeyboardLayoutMap& layout,
                                         const AutocorrectRules& rules, const SpellingSource& spelling);

}  // namespace WordCorrector
}  // namespace tekstush
