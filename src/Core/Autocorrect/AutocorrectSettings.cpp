/*
 * Translates the preferences into what autocorrection works with: whether it acts in an
 * application, whether it has a use for the language model, and a snapshot of the rules. The
 * snapshot holds copies, so a later change of the settings does not reach one already built.
 */
#include "Core/Autocorrect/AutocorrectSettings.h"

#include "Core/Foundation/Text.h"

namespace tekstush {

bool autocorrects(const AppSettings& settings, const std::optional<std::string>& bundleID) {
    if (!settings.autocorrectEnabled.get()) return false;
    return !bundleID || !settings.excludes(*bundleID, settings.autocorrectExcludedBundleIDs.get());
}

bool autocorrectUsesNeuralRules(const AppSettings& settings) {
    // Both main switches and at least one of the four rules have to be on; with only the
    // capitalization rules chosen the answer is no.
    return settings.languageModelEnabled.get() && settings.autocorrectEnabled.get() &&
           (settings.autocorrectFixesSpelling.get() || settings.autocorrectFixesWordChoice.get() ||
            settings.autocorrectRestoresYoByContext.get() || settings.autocorrectAddsCommas.get());
}

AutocorrectRules autocorrectRules(const AppSettings& settings) {
    AutocorrectRules rules;
    for (const auto& canned : settings.cannedTexts.get()) {
        TextReplacement replacement{canned.id, canned.abbreviation, canned.text};
        // Canned texts with a blank trigger or a replacement that normalizes to nothing are left
        // out; the others keep their order.
        if (!isBlank(replacement.trigger) && !replacement.normalizedReplacement().empty())
            rules.replacements.push_back(std::move(replacement));
    }
    // The switches are copied even while autocorrection as a whole is off; autocorrects answers
    // for that.
    rules.fixesSpelling = settings.autocorrectFixesSpelling.get();
    rules.splitsWords = settings.autocorrectSplitsWords.get();
    rules.fixesCommonMistakes = settings.autocorrectFixesCommonMistakes.get();
    rules.restoresYo = settings.autocorrectRestoresYo.get();
    rules.fixesDoubleCapitals = settings.autocorrectFixesDoubleCapitals.get();
    rules.capitalizesSentences = settings.autocorrectCapitalizesSentences.get();
    rules.fixesCapsLock = settings.autocorrectFixesCapsLock.get();
    rules.capitalizesI = settings.autocorrectCapitalizesI.get();
    rules.fixesPunctuationSpacing = settings.autocorrectFixesPunctuationSpacing.get();
    rules.fixesHyphenParticles = settings.autocorrectFixesHyphenParticles.get();
    rules.fixesOrdinals = settings.autocorrectFixesOrdinals.get();
    rules.fixesWordChoice = settings.autocorrectFixesWordChoice.get();
    rules.restoresYoByContext = settings.autocorrectRestoresYoByContext.get();
    rules.addsCommas = settings.autocorrectAddsCommas.get();
    const auto& ignored = settings.autocorrectIgnoredWords.get();
    // The set drops duplicates but does not change the words, so they have to be lower case
    // already.
    rules.ignoredWords = {ignored.begin(), ignored.end()};
    return rules;
}

}  // namespace tekstush
