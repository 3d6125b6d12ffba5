/*
 * Decides whether the spell checker's guess for a typed word may replace it. A possible compound
 * enters at compoundSpellingFix, which either hands the whole word to spellingFix or keeps the
 * hyphenated head and sends only the last part. There the guess from the SpellingSource goes
 * through the split rules if it contains a space, otherwise through the one-word tests, and a
 * chooser, when present, then decides among the accepted guesses. An empty result means the typed
 * word stays. Most comparisons use the folded form, so case and ё against е do not count as
 * differences there.
 */
#include "Core/Autocorrect/SpellingFix.h"

#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Autocorrect/SpellingSource.h"
#include "Core/Autocorrect/WordCorrector.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/Keyboard/WordFunctions.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

namespace tekstush::WordCorrector {

namespace {

constexpr std::size_t maximumGuessLength = 40;
// Counts the checker's first correction too, so at most four further guesses join it.
constexpr std::size_t maximumCandidates = 5;

// One extra character is still a typo fix: "приве" → "привет" passes (6 is not above 5 + 1), while
// "прив" → "привет" is refused (6 > 5) although its distance of 2 is within the limit.
bool isCompletion(std::u16string_view guess, std::u16string_view word) {
    return graphemeCount(guess) > graphemeCount(word) + 1 && foldedWord(guess).starts_with(foldedWord(word));
}

int distanceLimit(std::u16string_view word) {
    return graphemeCount(word) > 11 ? 3 : 2;
}

// The tests a one-word candidate must pass besides being a new word.
bool isAcceptableWord(std::u16string_view candidate, std::u16string_view word, LayoutLanguage language) {
    return LayoutCorrector::consistsOfWordCharacters(candidate, language) && !isCompletion(candidate, word) &&
           !dropsLeadingFunctionWord(candidate, word, language) && editDistance(word, candidate) <= distanceLimit(word);
}

// Accepts a guess that breaks the word apart only if at least one piece is a function word:
// "вдоме" → "в доме" passes through "в", while two ordinary words glued together stay as typed.
std::optional<std::u16string> acceptedSplit(std::u16string_view guess, std::u16string_view word,
                                            LayoutLanguage language, const AutocorrectRules& rules) {
    if (!rules.splitsWords || !onlyInsertsSeparators(guess, word)) return std::nullopt;
    const auto& function = functionWords(language);
    bool hasFunctionWord = false;
    std::size_t start = 0;
    // With `<=`, a guess ending in a space still has its empty last part tested; after the final
    // part start becomes size + 1 and the loop ends.
    while (start <= guess.size()) {
        std::size_t end = guess.find(u' ', start);
        if (end == std::u16string_view::npos) end = guess.size();
        const std::u16string_view part = guess.substr(start, end - start);
        if (!LayoutCorrector::consistsOfWordCharacters(part, language)) return std::nullopt;
        hasFunctionWord = hasFunctionWord || function.contains(lowercased(part));
        start = end + 1;
    }
    if (!hasFunctionWord) return std::nullopt;
    return applyingCase(word, guess);
}

}  // namespace

// The sets are built on the first call and live until the program ends, so the returned reference
// stays valid. Every language but Russian gets the English set.
const std::unordered_set<std::u16string>& functionWords(LayoutLanguage language) {
    static const std::unordered_set<std::u16string> russian{
        u"в",  u"во", u"на", u"не", u"ни", u"и",  u"а",  u"с",   u"со",  u"к",  u"ко", u"у", u"о",
        u"об", u"по", u"за", u"из", u"до", u"от", u"то", u"что", u"как", u"бы", u"ли", u"же"};
    static const std::unordered_set<std::u16string> english{
        u"a",    u"an",    u"the", u"in",   u"on",  u"at", u"as",  u"of", u"to", u"by", u"for", u"no", u"so",
        u"each", u"every", u"any", u"some", u"all", u"i",  u"you", u"it", u"me", u"my", u"we",  u"us"};
    return language == LayoutLanguage::russian ? russian : english;
}

std::u16string foldedWord(std::u16string_view word) {
    std::u16string folded = lowercased(word);
    // Runs after lower-casing, so that a capital Ё is caught as well.
    std::replace(folded.begin(), folded.end(), u'ё', u'е');
    return folded;
}

int editDistance(std::u16string_view a, std::u16string_view b) {
    const std::u16string foldedA = foldedWord(a), foldedB = foldedWord(b);
    // These are views, so the folded strings are held in named locals that outlive them.
    const std::vector<std::u16string_view> x = characters(foldedA), y = characters(foldedB);
    const std::size_t n = x.size(), m = y.size();
    if (n == 0) return static_cast<int>(m);
    if (m == 0) return static_cast<int>(n);
    // Three rows suffice: the transposition looks two rows back.
    std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= m; ++j) {
            const int cost = x[i - 1] == y[j - 1] ? 0 : 1;
            int best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // Two neighbouring letters swapped cost 1 instead of 2: "првиет" against "привет"
            // gives 1. The tests for i and j above 1 also keep the unsigned indexes from wrapping.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                best = std::min(best, before[j - 2] + 1);
            current[j] = best;
        }
        // The two swaps rotate the rows: the last row becomes before, the new one previous, and
        // the oldest is reused for writing. That is why the result is read from previous.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

bool dropsLeadingFunctionWord(std::u16string_view candidate, std::u16string_view word, LayoutLanguage language) {
    const std::u16string foldedCandidate = foldedWord(candidate), foldedTyped = foldedWord(word);
    if (foldedCandidate.empty() || foldedCandidate.size() >= foldedTyped.size() ||
        !foldedTyped.ends_with(foldedCandidate))
        return false;
    const std::u16string_view dropped =
        std::u16string_view(foldedTyped).substr(0, foldedTyped.size() - foldedCandidate.size());
    // Without this exception "ссобой" → "собой" would be refused, because the dropped "с" is
    // itself a function word.
    if (graphemeCount(dropped) == 1 && foldedCandidate.starts_with(dropped)) return false;
    return functionWords(language).contains(std::u16string(dropped));
}

bool looksLikeName(std::u16string_view core, const std::optional<std::u16string>& previous) {
    if (!previous || startsSentence(*previous)) return false;
    std::size_t letters = 0;
    for (std::size_t i = 0; i < core.size();) {
        std::size_t next = 0;
        const char32_t c = codePointAt(core, i, &next);
        if (isLetter(c)) {
            const bool upper = u_isupper(static_cast<UChar32>(c));
            // The first letter must be a capital and no later one may be, so words in all capitals
            // or with an inner capital are not names.
            if (letters == 0 ? !upper : upper) return false;
            ++letters;
        }
        i = next;
    }
    // A single capital such as "Я" is not enough for a name.
    return letters > 1;
}

std::optional<std::u16string> context(const std::optional<std::u16string>& previous,
                                      const std::optional<std::u16string>& earlier, LayoutLanguage language) {
    if (!previous || startsSentence(*previous)) return std::nullopt;
    const std::u16string previousCore = split(*previous).core;
    // The qualification is needed because the parameter `language` hides the function of that
    // name.
    if (WordCorrector::language(previousCore) != language) return std::nullopt;
    // When the previous word itself opens a sentence, the earlier one belongs to another sentence
    // and is left out.
    if (earlier && !startsSentence(*earlier)) {
        const std::u16string earlierCore = split(*earlier).core;
        if (WordCorrector::language(earlierCore) == language) return earlierCore + u' ' + previousCore;
    }
    return previousCore;
}

std::optional<std::u16string> spellingFix(std::u16string_view word, const std::optional<std::u16string>& context,
                                          LayoutLanguage language, const AutocorrectRules& rules,
                                          const SpellingSource& spelling) {
    if (graphemeCount(word) < 3 || !LayoutCorrector::isWordShaped(word, language)) return std::nullopt;
    const std::optional<std::u16string> guess = spelling.correction(word, context, language);
    // Compares lower case rather than the folded form, so a guess that only restores ё ("еще" →
    // "ещё") still counts as a change here.
    if (!guess || lowercased(*guess) == lowercased(word)) return std::nullopt;
    if (graphemeCount(*guess) > maximumGuessLength) return std::nullopt;
    if (guess->find(u' ') != std::u16string::npos) return acceptedSplit(*guess, word, language, rules);
    if (!isAcceptableWord(*guess, word, language)) return std::nullopt;

    std::u16string fixed = applyingCase(word, *guess);
    if (!spelling.choose) return fixed;

    // The checker's own correction must stay first, since the chooser's scoring favours the first
    // candidate.
    std::vector<std::u16string> candidates{fixed};
    std::vector<std::u16string> folded{foldedWord(fixed)};
    for (const std::u16string& further : spelling.guesses(word, context, language)) {
        if (candidates.size() >= maximumCandidates) break;
        std::u16string candidate = applyingCase(word, further);
        if (candidate.find(u' ') != std::u16string::npos || !isAcceptableWord(candidate, word, language)) continue;
        std::u16string key = foldedWord(candidate);
        // Guesses that differ only in case or ё count as one, and the earlier one wins.
        if (std::find(folded.begin(), folded.end(), key) != folded.end()) continue;
        folded.push_back(std::move(key));
        candidates.push_back(std::move(candidate));
    }
    const std::optional<std::u16string> chosen = spelling.choose(word, candidates, language);
    // No verdict from the chooser falls back to the checker's correction; a verdict for the typed
    // word means no fix.
    if (!chosen) return fixed;
    if (foldedWord(*chosen) == foldedWord(word)) return std::nullopt;
    return chosen;
}

std::optional<std::u16string> compoundSpellingFix(std::u16string_view word,
                                                  const std::optional<std::u16string>& context, LayoutLanguage language,
                                                  const AutocorrectRules& rules, const SpellingSource& spelling) {
    const std::size_t lastHyphen = word.rfind(u'-');
    if (lastHyphen == std::u16string_view::npos || lastHyphen == 0 || lastHyphen + 1 == word.size())
        return spellingFix(word, context, language, rules, spelling);
    const std::u16string_view head = word.substr(0, lastHyphen), tail = word.substr(lastHyphen + 1);
    // A combining form ends in the linking vowel: о or е in Russian, o in English (socio-, electro-).
    const std::u16string_view linking = language == LayoutLanguage::russian ? u"оеОЕ" : u"oO";
    for (std::size_t start = 0; start <= head.size();) {
        std::size_t end = head.find(u'-', start);
        if (end == std::u16string_view::npos) end = head.size();
        const std::u16string_view part = head.substr(start, end - start);
        // The length test comes first and so keeps back() from being called on an empty part.
        const bool combining = graphemeCount(part) >= 3 && linking.find(part.back()) != std::u16string_view::npos;
        if (part.empty() || !(combining || spelling.isWord(part, language)))
            return spellingFix(word, context, language, rules, spelling);
        start = end + 1;
    }
    if (spelling.isWord(tail, language)) return std::nullopt;
    // The tail goes without context, because the head stands between it and the previous words.
    // With "научно-техничиский" only "техничиский" is checked, and "научно-" is put back
    // unchanged.
    const auto fixed = spellingFix(tail, std::nullopt, language, rules, spelling);
    if (!fixed || fixed->find(u' ') != std::u16string::npos) return std::nullopt;
    return std::u16string(head) + u'-' + *fixed;
}

}  // namespace tekstush::WordCorrector
