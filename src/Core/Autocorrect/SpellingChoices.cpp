/*
 * Joins the spell checker, the ё dictionaries and the language model into one set of callbacks for
 * the corrector, and lets the model decide between a typed word and its corrections. A callback
 * whose service is absent stays empty, and those that need the model are added only when it is
 * available and a rule asks for them. The callbacks hold bare pointers to the services, which must
 * outlive them, while the words before the typed one are shared or copied into them.
 */
#include "Core/Autocorrect/SpellingChoices.h"

#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Foundation/Log.h"
#include "Core/LanguageModel/LanguageModelService.h"
#include "Core/Suggestions/SuggestionText.h"

#include <memory>
#include <unordered_map>

namespace tekstush::SpellingChoices {

namespace {

// Takes the place of a missing homograph dictionary, so that yoHomograph can be called whenever
// continuations is set.
std::optional<std::u16string> noForm(std::u16string_view) {
    return std::nullopt;
}

}  // namespace

// Three outcomes: none when the model has no say, the typed word when it should stay, or one of
// the candidates. Candidates are expected best first, since the first gets a bonus.
std::optional<std::u16string> choose(LanguageModelService& model, std::u16string_view context,
                                     std::u16string_view typed, const std::vector<std::u16string>& candidates,
                                     LayoutLanguage language, double budget) {
    if (language != LayoutLanguage::russian || candidates.empty()) return std::nullopt;
    // The typed word is scored in the same call as its rivals, under the same context and budget,
    // so the scores can be compared.
    std::vector<std::u16string> words{std::u16string(typed)};
    words.insert(words.end(), candidates.begin(), candidates.end());
    const auto scores = model.scoresNow(context, words, budget);
    if (!scores) return std::nullopt;

    std::optional<std::size_t> best;
    double bestRank = 0, bestScore = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto found = scores->find(candidates[i]);
        if (found == scores->end()) continue;
        // The bonus counts only between candidates; the raw score is kept for the comparison with
        // the typed word. With a bonus of 1, raw scores −5 and −4.5 rank −4 and −4.5, so the first
        // wins, yet a typed word at −4.8 is kept because it beats −5.
        const double rank = found->second + (i == 0 ? firstCandidateBonus : 0.0);
        if (best && rank <= bestRank) continue;
        best = i;
        bestRank = rank;
        bestScore = found->second;
    }
    if (!best) return std::nullopt;
    // A tie goes to the typed word: a correction has to score strictly higher.
    if (const auto kept = scores->find(std::u16string(typed)); kept != scores->end() && kept->second >= bestScore) {
        Log::autocorrect.debug("Language model kept the typed word");
        return std::u16string(typed);
    }
    if (*best != 0) Log::autocorrect.debug("Language model picked another correction");
    return candidates[*best];
}

SpellingSource spelling(const Services& services, const AutocorrectRules& rules, std::vector<std::u16string> words,
                        bool followedBySpace) {
    SpellingSource source;
    if (const SystemSpelling* system = services.spelling) {
        source.isWord = [system](std::u16string_view word, LayoutLanguage language) {
            return system->isWord(word, language);
        };
        source.correction = [system](std::u16string_view word, SpellingSource::Context context,
                                     LayoutLanguage language) { return system->correction(word, context, language); };
        source.lemma = [system](std::u16string_view word) { return system->lemma(word); };
    }
    if (const YoDictionary* yo = services.yoWords)
        source.yoForm = [yo](std::u16string_view word) { return yo->yoForm(word); };

    LanguageModelService* model = services.model;
    // Everything set so far works without the model. Leaving here also means the model is not
    // warmed up when neural rules are off.
    if (!model || !services.usesNeuralRules || !model->isAvailable()) return source;
    model->warmUp();
    model->keepLoaded();

    // The members outlive this call: they share the words and the context function.
    struct Shared {
        std::vector<std::u16string> words;
        LanguageContext languageContext;
        // The context is Russian whatever the typed word's language, in line with choose, which
        // declines other languages. Without a context function from the services, an empty typed
        // sentence supplies it.
        std::u16string contextDropping(std::size_t count) const {
            SuggestionContext suggestion{words, u"", LayoutLanguage::russian};
            if (languageContext) return languageContext(suggestion, count);
            return TypedSentence{}.languageContext(suggestion, count);
        }
    };
    const auto shared = std::make_shared<const Shared>(Shared{std::move(words), services.languageContext});
    const double budget = followedBySpace ? spaceBudget : lineBreakBudget;

    if (rules.fixesWordChoice || rules.restoresYoByContext || rules.addsCommas) {
        if (const YoDictionary* homographs = services.yoHomographs)
            source.yoHomograph = [homographs](std::u16string_view word) { return homographs->yoForm(word); };
        else
            source.yoHomograph = noForm;
        source.continuations = [model, shared, budget](std::size_t dropping, const std::vector<std::u16string>& texts)
            -> std::optional<std::unordered_map<std::u16string, double>> {
            // Clamped so that no more words are dropped than there are. The context is made at
            // each call, because the number to drop differs.
            const std::u16string context = shared->contextDropping(std::min(dropping, shared->words.size()));
            const auto scores = model->continuationScoresNow(context, texts, budget, continuationTokens);
            if (!scores) return std::nullopt;
            return std::unordered_map<std::u16string, double>(scores->begin(), scores->end());
        };
    }
    if (rules.fixesSpelling) {
        if (const SystemSpelling* system = services.spelling)
            source.guesses = [system](std::u16string_view word, SpellingSource::Context context,
                                      LayoutLanguage language) { return system->guesses(word, context, language); };
        // Made once, with no word dropped, and copied into the callback, unlike the context for
        // continuations.
        const std::u16string context = shared->contextDropping(0);
        source.choose = [model, context, budget](std::u16string_view typed,
                                                 const std::vector<std::u16string>& candidates,
                                                 LayoutLanguage language) {
            return SpellingChoices::choose(*model, context, typed, candidates, language, budget);
        };
    }
    return source;
}

SpellingSource spelling(const Services& services, const AutocorrectRules& rules, const std::vector<TypedKey>* previous,
                        const std::vector<TypedKey>* earlier, const KeyboardLayoutMap* layout, bool followedBySpace) {
    std::vector<std::u16string> words;
    // Earlier keys go first so that the words stand oldest first. A missing key list, or keys the
    // layout cannot turn into text, is skipped, and without a layout the context is empty.
    for (const std::vector<TypedKey>* keys : {earlier, previous}) {
        if (!keys || !layout) continue;
        if (auto text = layout->text(*keys)) words.push_back(std::move(*text));
    }
    return spelling(services, rules, std::move(words), followedBySpace);
}

}  // namespace tekstush::SpellingChoices
