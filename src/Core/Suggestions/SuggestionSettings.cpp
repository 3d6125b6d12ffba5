/*
 * Translates the stored preferences into the forms the suggestion code works with: a yes or no for
 * an application, a phrase list, and limits for completions and the language model. The settings
 * are read afresh on each call and nothing is cached here. Only setSuggestionBlocked writes to
 * them.
 */
#include "Core/Suggestions/SuggestionSettings.h"

#include "Core/Clipboard/CodeDetection.h"
#include "Core/Foundation/Text.h"
#include "Core/Suggestions/SuggestionText.h"
#include "Core/Text/SnippetTemplate.h"

#include <algorithm>

namespace tekstush {

bool suggests(const AppSettings& settings, const std::optional<std::string>& bundleID) {
    if (!settings.suggestionsEnabled.get()) return false;
    // Without an identifier no exclusion can apply, so the main switch alone decides.
    if (!bundleID) return true;
    if (settings.suggestionsSkipsCodeApps.get() && CodeDetection::isCodeApp(bundleID)) return false;
    return !settings.excludes(*bundleID, settings.suggestionsExcludedBundleIDs.get());
}

std::vector<std::u16string> usableSuggestionPhrases(const AppSettings& settings) {
    std::vector<std::u16string> phrases;
    for (const auto& canned : settings.cannedTexts.get()) {
        // A text that parses as a template is left out.
        if (!canned.suggests || SnippetTemplate::parse(canned.text).has_value()) continue;
        auto text = trimmed(canned.text);
        if (!text.empty()) phrases.emplace_back(text);
    }
    return phrases;
}

void setSuggestionBlocked(AppSettings& settings, std::u16string_view word, bool blocked) {
    const auto folded = SuggestionText::fold(word);
    const auto& current = settings.suggestionsBlockedWords.peek();
    const auto matches = [&](const std::u16string& entry) { return SuggestionText::fold(entry) == folded; };
    const bool present = std::any_of(current.begin(), current.end(), matches);
    // Leaves the setting unmodified when the word is already in the wanted state, which also
    // prevents duplicates, or when it folds to nothing.
    if (blocked == present || folded.empty()) return;
    settings.suggestionsBlockedWords.modify([&](std::vector<std::u16string>& words) {
        if (blocked)
            words.push_back(lowercased(word));  // not folded: an ё stays
        else
            std::erase_if(words, matches);
    });
}

SuggestionOptions suggestionOptions(const AppSettings& settings) {
    SuggestionOptions options;
    options.completesWords = settings.suggestionsCompleteWords.get();
    options.suggestsNextWord = settings.suggestionsNextWord.get();
    options.parameters.threshold = firstProposalThreshold(settings.suggestionsConfidence.get());
    // A maximum of 1 also switches languageNextWords to its rule for a single guess, which asks
    // for a probability of 0.5.
    options.parameters.maximumVariants = settings.suggestionsShowsVariants.get() ? 3 : 1;
    options.parameters.variantThreshold = 0.15;
    options.parameters.minimumLetters = 1;
    return options;
}

LanguageEvidence::Options languageEvidenceOptions(const AppSettings& settings) {
    LanguageEvidence::Options options;
    options.completions = options.forms = true;
    options.maximumCompletions = 8;
    options.formsOfBest = 2;
    options.minimumLetters = 2;
    // With the preference off, phraseProbability keeps the default of Options.
    if (settings.suggestionsLanguagePhrases.get()) options.phraseProbability = 0.75;
    return options;
}

}  // namespace tekstush
