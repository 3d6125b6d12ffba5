#pragma once
// The spelling stage of the word corrector: the spell checker's correction of a word, accepted only when
// it looks like a typo fix rather than another word, a completion or a name; with a language model a
// chooser may prefer another guess or keep the word as typed.

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tekstush {

struct AutocorrectRules;
struct SpellingSource;

namespace WordCorrector {

// Short prepositions, conjunctions and pronouns that a typo may glue onto the next word.
const std::unordered_set<std::u16string>& functionWords(LayoutLanguage language);

// Lower case with ё as е: the form in which spelling candidates are compared.
std::u16string foldedWord(std::u16string_view word);

// Optimal-string-alignment distance between the folded words, counted in characters.
int editDistance(std::u16string_view a, std::u16string_view b);

// The candidate is the word without a leading function word ("исобой" → "собой"), unless the part
// dropped is a doubled first letter ("ссобой" → "собой").
bool dropsLeadingFunctionWord(std::u16string_view candidate, std::u16string_view word, LayoutLanguage language);

// A capitalised word inside a sentence: taken for a name and left to the user.
bool looksLikeName(std::u16string_view core, const std::optional<std::u16string>& previous);

// The one or two words before the current one that the spell checker may read, when they are of the
// language and the current word does not start a sentence.
std::optional<std::u16string> context(const std::optional<std::u16string>& previous,
                                      const std::optional<std::u16string>& earlier, LayoutLanguage language);

// The accepted correction of the word, in its letter case, or none.
std::optional<std::u16string> spellingFix(std::u16string_view word, const std::optional<std::u16string>& context,
                                          LayoutLanguage language, const AutocorrectRules& rules,
                                          const SpellingSource& spelling);

// The spelling fix of a word that may be a hyphenated compound: when every part before the last is a
// known word or a combining form (научно-, северо-, марксистско-), only the last part may be corrected
// and the rest stays as typed; any other word goes to `spellingFix` whole.
std::optional<std::u16string> compoundSpellingFix(std::u16string_view word,
                                                  const std::optional<std::u16string>& context, LayoutLanguage language,
                                                  const AutocorrectRules& rules, const SpellingSource& spelling);

}  // namespace WordCorrector
}  // namespace tekstush
