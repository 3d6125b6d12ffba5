#pragma once
// The spelling source of one finished word: the spell checker, the ё dictionaries and, when it serves
// autocorrection, the language model with its time budget and its choice among spelling candidates.

#include "Core/Autocorrect/SpellingSource.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class LanguageModelService;
class SystemSpelling;
class YoDictionary;
struct AutocorrectRules;
struct SuggestionContext;

namespace SpellingChoices {

// Budgets of one language-model call: after a Space, and before a line break.
inline constexpr double spaceBudget = 0.08;
inline constexpr double lineBreakBudget = 0.04;
// The first spelling candidate is the spell checker's own choice: it gets this much on top of its score.
inline constexpr double firstCandidateBonus = 1.0;
inline constexpr int continuationTokens = 7;

// The left context of the model for the given words (oldest first) without the last `droppingLast`:
// the typed sentence's, with the words the suggestions restored in front.
using LanguageContext = std::function<std::u16string(const SuggestionContext& context, std::size_t droppingLast)>;

struct Services {
    const SystemSpelling* spelling = nullptr;
    const YoDictionary* yoWords = nullptr;
    const YoDictionary* yoHomographs = nullptr;
    LanguageModelService* model = nullptr;  // none: no language model at all
    // The settings' switch for neural rules (the model enabled, autocorrection on, one of its rules on).
    bool usesNeuralRules = false;
    LanguageContext languageContext;  // empty: the words alone
};

// `words`: the texts of the earlier and previous words as typed, oldest first.
SpellingSource spelling(const Services& services, const AutocorrectRules& rules, std::vector<std::u16string> words,
                        bool followedBySpace);

// The same for the keys of the two words before the current one, each read in `layout`; a word that is
// absent or that the layout cannot read is left out.
SpellingSource spelling(const Services& services, const AutocorrectRules& rules, const std::vector<TypedKey>* previous,
                        const std::vector<TypedKey>* earlier, const KeyboardLayoutMap* layout, bool followedBySpace);

// The language model's pick among spelling candidates, or the typed word when the model likes it as
// well as the best candidate; none when nothing was scored. Only Russian reaches the model.
std::optional<std::u16string> choose(LanguageModelService& model, std::u16string_view context,
                                     std::u16string_view typed, const std::vector<std::u16string>& candidates,
                                     LayoutLanguage language, double budget);

}  // namespace SpellingChoices
}  // namespace tekstush
