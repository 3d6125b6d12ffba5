#include "Core/SettingsUI/SuggestionsPage.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Text.h"
#include "Core/History/HistoryFormatting.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/SuggestionSettings.h"

#include <algorithm>

namespace tekstush::SuggestionsPage {

std::optional<Status> status(const AppSettings& settings, const AppState& state) {
    if (!settings.suggestionsEnabled.get() || state.isAccessibilityTrusted.get()) return std::nullopt;
    return Status{u"Нужно разрешение «Специальные возможности»", u"Без него набор не отслеживается", u"Разрешения…"};
}

std::u16string_view confidenceTitle(SuggestionConfidence confidence) {
    switch (confidence) {
        case SuggestionConfidence::often:
            return u"Чаще";
        case SuggestionConfidence::normal:
            return u"Обычно";
        case SuggestionConfidence::precise:
            return u"Реже, но точнее";
    }
    return {};
}

std::u16string_view confidenceSubtitle(SuggestionConfidence confidence) {
    switch (confidence) {
        case SuggestionConfidence::often:
            return u"Больше сэкономленных нажатий, но и неверных подсказок больше";
        case SuggestionConfidence::normal:
            return u"Нажатий экономится больше, чем раньше, а неверных подсказок — на треть меньше";
        case SuggestionConfidence::precise:
            return u"Подсказок меньше, зато около половины из них верны";
    }
    return {};
}

std::u16string suggestedCannedTexts(const AppSettings& settings) {
    const auto n = usableSuggestionPhrases(settings).size();
    if (n == 0) return u"Нет";
    return utf16(std::to_string(n)) + u" в подсказках";
}

bool hasLearned(const LearnedVocabulary& vocabulary) {
    return vocabulary.wordCount() > 0 || vocabulary.phraseCount() > 0;
}

std::u16string learnedSummary(const LearnedVocabulary& vocabulary) {
    if (!hasLearned(vocabulary)) return u"Пока ничего";
    const auto phrases = std::int64_t(vocabulary.frequentPhrases().size());
    return HistoryFormatting::words(std::int64_t(vocabulary.wordCount())) + u", " + formatGroupedInteger(phrases) +
           u" " + std::u16string(russianPluralForm(phrases, u"фраза", u"фразы", u"фраз"));
}

std::vector<LearnedVocabulary::PhraseEntry> frequentPhrases(const LearnedVocabulary& vocabulary) {
    auto phrases = vocabulary.frequentPhrases();
    const auto order = [](const LearnedVocabulary::PhraseEntry& a, const LearnedVocabulary::PhraseEntry& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.text < b.text;
    };
    const auto kept = std::min(phrases.size(), listedPhrases);
    std::partial_sort(phrases.begin(), phrases.begin() + std::ptrdiff_t(kept), phrases.end(), order);
    phrases.resize(kept);
    return phrases;
}

std::u16string phraseCount(std::int64_t count) {
    return HistoryFormatting::times(count);
}

}  // namespace tekstush::SuggestionsPage
