/*
 * Chooses suggestions in two steps for each key. update answers from the user's phrases and the
 * learned vocabulary, or else narrows the list already shown; complete then builds the list from
 * the checker's candidates and the language model, unless the local answer stands. The
 * SuggestionEngine functions are stateless and read only their arguments, while the session
 * carries the shown list, the isLocal flag and the streak of an unchanged top candidate from key
 * to key. complete must follow update for the same context, because the flag and the streak's
 * reset come from there.
 */
#include "Core/Suggestions/SuggestionSession.h"

#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Suggestions/CompletionModel.h"

#include <algorithm>

namespace tekstush {
namespace {

constexpr std::size_t minimumTailLetters = 3;

std::u16string joined(const std::vector<std::u16string>& words, std::size_t from = 0) {
    std::u16string out;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (i > from) out += u' ';
        out += words[i];
    }
    return out;
}

// Yields at least one element, {""} for an empty text, so callers may take front(). Two spaces in
// a row give an empty word between them.
std::vector<std::u16string> splitAtSpaces(std::u16string_view text) {
    std::vector<std::u16string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t space = text.find(u' ', start);
        const std::size_t end = space == std::u16string_view::npos ? text.size() : space;
        out.emplace_back(text.substr(start, end - start));
        if (space == std::u16string_view::npos) break;
        start = space + 1;
    }
    return out;
}

// Words and pairs are looked up by the lower-cased core, not the folded form used for phrases. No
// key results when the token holds no word.
std::optional<std::u16string> vocabularyKey(std::u16string_view token) {
    const auto word = LearnedVocabulary::word(token);
    if (!word) return std::nullopt;
    return lowercased(word->core);
}

// A learned phrase is offered only when it makes up a fair share of the uses of its opening pair or word.
bool isFrequentEnough(const LearnedVocabulary::PhraseEntry& phrase, const std::u16string& tail,
                      const LearnedVocabulary& vocabulary) {
    const auto words = splitAtSpaces(phrase.text);
    const std::optional<std::u16string> first = vocabularyKey(words.front());
    const double count = static_cast<double>(phrase.count);
    // A space means the tail reaches back over a previous word, so the phrase is measured against
    // its opening pair: 4 uses out of 12 give 0.33 and pass, 4 out of 14 give 0.29 and fail.
    if (tail.find(u' ') != std::u16string::npos) {
        // Starting from the phrase's own count makes the ratio 1 when no pair can be looked up; a
        // pair missing from the vocabulary ends the same way through the max below.
        double p = count;
        if (words.size() >= 2 && first) {
            if (const auto second = vocabularyKey(words[1])) {
                const auto* pair = vocabulary.pair(*first, *second);
                p = pair ? static_cast<double>(pair->count) : 0;
            }
        }
        return count / std::max(count, p) >= 0.3;
    }
    // With a single typed word the bar is higher: a phrase used 4 times passes if its first word
    // was used 8 times (0.5), but not 9 (0.44).
    double w = count;
    if (first)
        if (const auto* entry = vocabulary.wordEntry(*first)) w = static_cast<double>(entry->count);
    return count / std::max(count, w) >= 0.5;
}

}  // namespace

namespace SuggestionEngine {

// For "see", "you" and the fragment "to" this gives "see you to" and "you to"; "to" alone has too
// few letters. With an empty fragment the tails end in a space, so a phrase must continue after a
// whole word.
std::vector<std::u16string> typedTails(const SuggestionContext& context) {
    std::vector<std::u16string> tails;
    for (std::size_t i = 0; i < context.previousWords.size(); ++i) {
        std::u16string tail = joined(context.previousWords, i) + u' ' + context.fragment;
        // Later tails are suffixes of this one and cannot hold more letters, so none of them could
        // qualify.
        if (SuggestionText::letterCount(tail) < minimumTailLetters) break;
        tails.push_back(std::move(tail));
    }
    if (SuggestionText::letterCount(context.fragment) >= minimumTailLetters) tails.push_back(context.fragment);
    return tails;
}

// The tail loop is the outer one: a phrase matching more of the typed text beats one stored
// earlier, and stored order decides only within one tail. A phrase typed to its end has nothing
// left to offer and is passed over.
std::optional<Suggestion> phraseSuggestion(const SuggestionContext& context,
                                           const std::vector<std::u16string>& phrases) {
    if (phrases.empty()) return std::nullopt;
    for (const auto& tail : typedTails(context))
        for (const auto& phrase : phrases)
            if (auto rest = SuggestionText::remainder(phrase, tail); rest && !rest->empty())
                return Suggestion{tail, std::move(*rest), SuggestionSource::phrase};
    return std::nullopt;
}

// The longest tail with any acceptable phrase decides; shorter tails are not consulted after that,
// even if their phrases are used more.
std::optional<Suggestion> learnedPhraseSuggestion(const SuggestionContext& context,
                                                  const LearnedVocabulary& vocabulary) {
    for (const auto& tail : typedTails(context)) {
        // Phrases are filed under their folded text: only those starting with the folded tail can continue it.
        const std::u16string foldedTail = SuggestionText::fold(tail);
        // Pointers into the vocabulary, which stays unchanged for the length of this call.
        std::vector<const LearnedVocabulary::PhraseEntry*> found;
        vocabulary.forEachPhrase([&](const std::u16string& key, const LearnedVocabulary::PhraseEntry& phrase) {
            // The cheap tests on count and key come first, since this runs over the whole table
            // for each tail.
            if (phrase.count < 3 || !key.starts_with(foldedTail)) return;
            const auto rest = SuggestionText::remainder(phrase.text, tail);
            if (rest && graphemeCount(*rest) >= 2 && isFrequentEnough(phrase, tail, vocabulary))
                found.push_back(&phrase);
        });
        if (found.empty()) continue;
        // The table has no order of its own; a fixed one keeps the choice among equals stable.
        std::ranges::sort(found, [](const auto* a, const auto* b) { return a->text < b->text; });
        const auto longer = [](const LearnedVocabulary::PhraseEntry* a, const LearnedVocabulary::PhraseEntry* b) {
            return graphemeCount(a->text) > graphemeCount(b->text);
        };
        // The most used phrase wins, then the longer one, then the first in text order, which the
        // sort above has put in front.
        const LearnedVocabulary::PhraseEntry* best = found.front();
        for (const auto* phrase : found)
            if (phrase->count > best->count || (phrase->count == best->count && longer(phrase, best))) best = phrase;
        const std::u16string bestKey = SuggestionText::fold(best->text);
        const LearnedVocabulary::PhraseEntry* chosen = best;
        // Prefers a longer phrase that extends the best one and is used at least 70% as often:
        // with "see you" at 10, "see you soon" is taken at 7 but not at 6. The count is compared
        // with `best`, not with `chosen`, so the bar does not sink as the phrase grows.
        for (const auto* phrase : found)
            if (SuggestionText::fold(phrase->text).starts_with(bestKey) && phrase->count * 10 >= best->count * 7 &&
                longer(phrase, chosen))
                chosen = phrase;
        // The remainder exists, because each phrase in `found` passed this same test with this
        // tail.
        return Suggestion{tail, *SuggestionText::remainder(chosen->text, tail), SuggestionSource::learnedPhrase};
    }
    return std::nullopt;
}

// Looks only at the last previous word, and gives nothing once that word closes a sentence.
std::optional<Suggestion> nextWordSuggestion(const SuggestionContext& context, const LearnedVocabulary& vocabulary) {
    if (context.previousWords.empty() || SuggestionText::endsSentence(context.previousWords.back()))
        return std::nullopt;
    const auto key = vocabularyKey(context.previousWords.back());
    if (!key) return std::nullopt;
    const auto* word = vocabulary.wordEntry(*key);
    const auto* following = vocabulary.pairs(*key);
    if (!word || !following) return std::nullopt;
    const std::u16string* next = nullptr;
    std::int64_t most = 0;
    // Equal counts go to the smaller word in code point order, so the result does not depend on
    // the order in which the pairs are visited.
    for (const auto& [candidate, pair] : *following)
        if (!next || pair.count > most || (pair.count == most && codePointLess(candidate, *next))) {
            next = &candidate;
            most = pair.count;
        }
    // The follower needs 3 uses and two fifths of the word's own: after a word used 10 times, 4 is
    // enough (20 against 20) and 3 is not (15 against 20).
    if (!next || most < 3 || 5 * most < 2 * word->count) return std::nullopt;
    std::u16string display = vocabulary.displayForm(*next);
    if (graphemeCount(display) < 2 || !LayoutCorrector::consistsOfWordCharacters(display, context.language))
        return std::nullopt;
    return Suggestion{u"", std::move(display), SuggestionSource::learned};
}

// The order is the priority: the user's own phrases, then learned phrases, then a learned next
// word, the last only while no new word has been begun.
std::optional<Suggestion> localSuggestion(const SuggestionContext& context, const SuggestionSources& sources) {
    if (auto found = phraseSuggestion(context, sources.phrases)) return found;
    if (!sources.vocabulary) return std::nullopt;
    if (auto found = learnedPhraseSuggestion(context, *sources.vocabulary)) return found;
    if (context.fragment.empty() && sources.options.suggestsNextWord)
        return nextWordSuggestion(context, *sources.vocabulary);
    return std::nullopt;
}

std::vector<Suggestion> languageNextWords(const SuggestionContext& context, const SuggestionSources& sources) {
    if (!context.fragment.empty() || context.previousWords.empty() || !sources.options.suggestsNextWord ||
        !sources.nextWords)
        return {};
    // Filtering comes before the probability tests, so a blocked or unsuitable first guess lets
    // the next one take its place.
    std::vector<const LanguageModelGuess*> kept;
    for (const auto& guess : *sources.nextWords)
        if (graphemeCount(guess.word) >= 2 && LayoutCorrector::consistsOfWordCharacters(guess.word, context.language) &&
            !sources.blockedWords.contains(SuggestionText::fold(guess.word)))
            kept.push_back(&guess);
    const auto& parameters = sources.options.parameters;
    std::vector<const LanguageModelGuess*> chosen;
    // A single proposal must carry at least half the probability by itself.
    if (parameters.maximumVariants < 2) {
        if (!kept.empty() && kept.front()->probability >= 0.5) chosen.push_back(kept.front());
    } else {
        double sum = 0;
        for (std::size_t i = 0; i < kept.size() && static_cast<int>(i) < parameters.maximumVariants; ++i) {
            // Stops at the first weak guess instead of skipping it, so a stronger one further back
            // is not reached.
            if (kept[i]->probability < parameters.variantThreshold) break;
            chosen.push_back(kept[i]);
            sum += kept[i]->probability;
        }
        // The chosen guesses must be likely together. With a threshold of 0.15, guesses of 0.4,
        // 0.25 and 0.1 show the first two (0.65), while 0.3, 0.2 and 0.05 show nothing (0.5).
        if (sum < 0.6) chosen.clear();
    }
    std::vector<Suggestion> out;
    for (const auto* guess : chosen) {
        std::u16string remainder = guess->word;
        // Only the first proposal is extended by the words expected after it; the others stay
        // single words.
        if (out.empty() && !guess->continuation.empty()) remainder += u' ' + joined(guess->continuation);
        out.push_back({u"", std::move(remainder), SuggestionSource::languageModel});
    }
    return out;
}

std::optional<std::u16string> systemTop(const SuggestionContext& context,
                                        const std::vector<std::u16string>& candidates) {
    for (const auto& candidate : candidates) {
        if (!LayoutCorrector::consistsOfWordCharacters(candidate, context.language)) continue;
        // For the fragment "hel" the candidate "help" is passed over, as it adds one character,
        // and "hello" is returned.
        const auto rest = SuggestionText::remainder(candidate, context.fragment);
        if (rest && graphemeCount(*rest) > 1) return SuggestionText::fold(candidate);
    }
    return std::nullopt;
}

}  // namespace SuggestionEngine

SuggestionSession::Update SuggestionSession::update(const SuggestionContext& context,
                                                    const SuggestionSources& sources) {
    // A streak counts only within one word position, so any change in the previous words starts it
    // again. The shown list is left for the steps below.
    if (!words || *words != context.previousWords) {
        words = context.previousWords;
        previousTop.reset();
        topStreak = 0;
    }
    const bool wanted = sources.options.completesWords &&
                        (context.fragment.empty() ? !context.previousWords.empty()
                                                  : SuggestionText::isWordFragment(context.fragment, context.language));
    if (auto local = SuggestionEngine::localSuggestion(context, sources)) {
        current = {*local};
        isLocal = true;
        // The checker is still asked when a completion would be wanted, which lets complete keep
        // the streak going behind a local answer.
        return {current, wanted};
    }
    isLocal = false;
    if (!wanted) {
        current.clear();
        return {};
    }
    std::vector<Suggestion> kept;
    if (!context.fragment.empty()) {
        for (const Suggestion& earlier : current) {
            if (earlier.isPhrase()) continue;
            // Rebuilds the whole word and cuts it at the new fragment: "he" + "llo" leaves "lo"
            // once "hel" is typed. Deleting works too, as "h" leaves "ello".
            auto rest = SuggestionText::remainder(earlier.typed + earlier.remainder, context.fragment);
            if (rest && !rest->empty()) kept.push_back({context.fragment, std::move(*rest), earlier.source});
        }
    }
    current = kept;
    return {std::move(kept), true};
}

std::vector<Suggestion> SuggestionSession::complete(const SuggestionContext& context, const SuggestionSources& sources,
                                                    const std::vector<std::u16string>& candidates) {
    std::vector<Suggestion> answer;
    if (isLocal) {
        // A local answer is repeated as it stands; the candidates then serve only the streak.
        answer = current;
    } else if (context.fragment.empty()) {
        answer = SuggestionEngine::languageNextWords(context, sources);
    } else if (sources.options.completesWords) {
        // The evidence reads the top and streak of the previous round, so both are updated only
        // after this.
        if (const auto evidence = CompletionModel::evidence(context, sources, candidates, previousTop, topStreak)) {
            const auto shown = CompletionModel::shown(CompletionModel::candidates(*evidence, sources.blockedWords),
                                                      sources.options.parameters);
            for (std::size_t i = 0; i < shown.size(); ++i) {
                auto rest = SuggestionText::remainder(shown[i].word, context.fragment);
                if (!rest) continue;
                // The continuation belongs to one particular word, so it is added only if that
                // word is the first one shown.
                if (i == 0 && sources.languagePhrase && sources.languagePhrase->key == shown[i].key)
                    *rest += u' ' + joined(sources.languagePhrase->continuation);
                answer.push_back({context.fragment, std::move(*rest), shown[i].source});
            }
        }
    }
    if (!isLocal) current = answer;
    const auto top = SuggestionEngine::systemTop(context, candidates);
    // Tops of "hello", "hello", "help" give streaks of 1, 2, 1, and a round without a top gives 0.
    // The comparison needs the old previousTop, hence the assignment after it.
    topStreak = !top ? 0 : top == previousTop ? topStreak + 1 : 1;
    previousTop = top;
    return answer;
}

namespace SuggestionTyping {

std::vector<KeyStroke> strokes(std::u16string_view remainder, const KeyboardLayoutMap& layout) {
    std::vector<KeyStroke> out;
    for (std::u16string_view c : characters(remainder)) {
        const char32_t first = codePointAt(c, 0);
        // Covers every Unicode line break, including the vertical tab, the form feed and the line
        // and paragraph separators.
        if ((first >= 0x0A && first <= 0x0D) || first == 0x85 || first == 0x2028 || first == 0x2029) {
            out.push_back({36, true, u"\r"});
            continue;
        }
        const auto typed = layout.strokes(c);
        // A character the layout cannot type is sent as text in a stroke of its own; otherwise the
        // first of the layout's ways to type it is used.
        out.push_back(typed.empty() ? KeyStroke{0, false, std::u16string(c)} : typed.front());
    }
    return out;
}

}  // namespace SuggestionTyping
}  // namespace tekstush
