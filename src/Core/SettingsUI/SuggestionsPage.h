#pragma once
// The suggestions page: the permission warning, the confidence choices, the snippets row's value, the
// summary and the list of what was learned, and the inline confirmation before forgetting all of it.
// Main thread only.

#include "Core/Suggestions/LearnedVocabulary.h"
#include "Core/Suggestions/Values/SuggestionConfidence.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tekstush {

class AppSettings;
class AppState;

namespace SuggestionsPage {

// The warning under the main switch while suggestions are on and typing cannot be followed.
struct Status {
    std::u16string_view title, subtitle, buttonTitle;
    bool operator==(const Status&) const = default;
};
std::optional<Status> status(const AppSettings& settings, const AppState& state);

inline constexpr std::array<SuggestionConfidence, 3> confidences{
    SuggestionConfidence::often, SuggestionConfidence::normal, SuggestionConfidence::precise};
std::u16string_view confidenceTitle(SuggestionConfidence confidence);
std::u16string_view confidenceSubtitle(SuggestionConfidence confidence);

// "Нет", or "3 в подсказках": the snippets offered as suggestions.
std::u16string suggestedCannedTexts(const AppSettings& settings);

// "Пока ничего" for nothing at all learned, else the words and the frequent phrases ("1 слово, 0 фраз").
std::u16string learnedSummary(const LearnedVocabulary& vocabulary);
// Whether there is anything to forget (phrases seen fewer than three times count).
bool hasLearned(const LearnedVocabulary& vocabulary);
// The 20 phrases seen most often; equal counts by their text.
std::vector<LearnedVocabulary::PhraseEntry> frequentPhrases(const LearnedVocabulary& vocabulary);
inline constexpr std::size_t listedPhrases = 20;
// "3 раза", "5 раз".
std::u16string phraseCount(std::int64_t count);

// The forget control: a button, then an inline "Отмена" / "Забыть" pair.
class ForgetControl {
public:
    bool isConfirming() const { return confirming_; }
    void ask() { confirming_ = true; }
    void cancel() { confirming_ = false; }
    // Whether the caller should forget everything now.
    bool confirm() { return std::exchange(confirming_, false); }

private:
    bool confirming_ = false;
};

}  // namespace SuggestionsPage

}  // namespace tekstush
