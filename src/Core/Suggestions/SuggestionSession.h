#pragma once
// Which suggestions one typing context shows. The engine's local sources (the user's phrases, phrases and
// next words learned from typing) answer at once and are shown alone; otherwise the session keeps what
// still fits of the earlier suggestions until the spell checker's completions and the language model's
// answer arrive, and then asks the completion model. Main thread; values only.

#include "Core/Keyboard/KeyStroke.h"
#include "Core/Keyboard/KeyboardLayoutMap.h"
#include "Core/Suggestions/SuggestionSources.h"
#include "Core/Suggestions/SuggestionText.h"

#include <optional>
#include <string>
#include <vector>

namespace tekstush {

namespace SuggestionEngine {

std::optional<Suggestion> localSuggestion(const SuggestionContext& context, const SuggestionSources& sources);
std::optional<Suggestion> phraseSuggestion(const SuggestionContext& context,
                                           const std::vector<std::u16string>& phrases);
std::optional<Suggestion> learnedPhraseSuggestion(const SuggestionContext& context,
                                                  const LearnedVocabulary& vocabulary);
std::optional<Suggestion> nextWordSuggestion(const SuggestionContext& context, const LearnedVocabulary& vocabulary);
std::vector<Suggestion> languageNextWords(const SuggestionContext& context, const SuggestionSources& sources);
// The folded first completion that is a word of the language and adds more than one character.
std::optional<std::u16string> systemTop(const SuggestionContext& context,
                                        const std::vector<std::u16string>& candidates);
// The typed texts a phrase may continue, longest first.
std::vector<std::u16string> typedTails(const SuggestionContext& context);

}  // namespace SuggestionEngine

struct SuggestionSession {
    struct Update {
        std::vector<Suggestion> suggestions;
        bool needsSystem = false;
    };

    std::vector<Suggestion> current;
    std::optional<std::vector<std::u16string>> words;  // the previous words the streak belongs to
    std::optional<std::u16string> previousTop;
    int topStreak = 0;
    bool isLocal = false;

    // At once on every key.
    Update update(const SuggestionContext& context, const SuggestionSources& sources);
    // When the system completions (`candidates`, in the checker's order) and the model's answer are in.
    std::vector<Suggestion> complete(const SuggestionContext& context, const SuggestionSources& sources,
                                     const std::vector<std::u16string>& candidates);
};

namespace SuggestionTyping {

// The keys that type an accepted remainder; a line break goes as Shift-Return, never a plain Return.
std::vector<KeyStroke> strokes(std::u16string_view remainder, const KeyboardLayoutMap& layout);

}  // namespace SuggestionTyping
}  // namespace tekstush
