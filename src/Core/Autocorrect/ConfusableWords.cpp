/*
 * Decides whether a correctly spelled Russian word, or two neighbouring ones, should be another
 * form: a merged or split spelling, -тся or -ться, or a ё spelling. At a word end wordChoice first
 * tries the one fix that needs no model, then hands spans of one or two tokens to
 * WordCorrector::choose. That strips the outer punctuation, asks ConfusableWords::confusion for
 * alternatives, has the scorer rate every form in the same surroundings and lets
 * ConfusableWords::choose compare the results. An alternative replaces the typed form only when
 * its lead reaches the margin for its kind; a missing score leaves the text as typed. The lookup
 * tables are built once on first use and then only read.
 */
#include "Core/Autocorrect/ConfusableWords.h"

#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Autocorrect/SpellingFix.h"
#include "Core/Autocorrect/WordCorrector.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/Keyboard/WordFunctions.h"
#include "Core/Suggestions/SuggestionText.h"

namespace tekstush {

namespace ConfusableWords {

namespace {

std::u16string joined(const std::vector<std::u16string>& words) {
    std::u16string text;
    for (const auto& word : words) {
        if (!text.empty()) text += u' ';
        text += word;
    }
    return text;
}

// Steps by code point, so a letter stored as a surrogate pair is tested whole. An empty text
// passes, which is why confusion tests for an empty key separately.
bool onlyLettersAndSpaces(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = 0;
        const char32_t c = codePointAt(text, i, &next);
        if (c != U' ' && !isLetter(c)) return false;
        i = next;
    }
    return true;
}

}  // namespace

// Each row serves both directions through merged and split. The values are written in lower case
// with their ё, and applyingCase later fits them to the typed letters.
const std::vector<SpacingPair>& spacingPairs() {
    static const std::vector<SpacingPair> pairs{
        {u"также", u"так же"},
        {u"тоже", u"то же"},
        {u"чтобы", u"что бы"},
        {u"зато", u"за то"},
        {u"поэтому", u"по этому"},
        {u"потому", u"по тому"},
        {u"итак", u"и так"},
        {u"оттого", u"от того"},
        {u"отчего", u"от чего"},
        {u"затем", u"за тем"},
        {u"зачем", u"за чем"},
        {u"причём", u"при чём"},
        {u"вследствие", u"в следствие"},
        {u"навстречу", u"на встречу"},
        {u"несмотря", u"не смотря"},
        {u"вместо", u"в место"},
        {u"ввиду", u"в виду"},
        {u"наподобие", u"на подобие"},
        {u"насчёт", u"на счёт"},
        {u"вслед", u"в след"},
        {u"вроде", u"в роде"},
        {u"впоследствии", u"в последствии"},
        {u"вовремя", u"во время"},
        {u"вначале", u"в начале"},
        {u"сначала", u"с начала"},
        {u"наконец", u"на конец"},
    };
    return pairs;
}

// The spacing pairs by the folded form of one side, answering the other.
std::unordered_map<std::u16string, std::u16string> spacingIndex(std::u16string_view SpacingPair::*key,
                                                                std::u16string_view SpacingPair::*other) {
    // Keys are folded and values are not, so a lookup must fold the typed text the same way, while
    // the answer keeps its spelling from the table. If two rows folded to one key, emplace would
    // keep the earlier row.
    std::unordered_map<std::u16string, std::u16string> result;
    for (const auto& pair : spacingPairs()) result.emplace(WordCorrector::foldedWord(pair.*key), pair.*other);
    return result;
}

const std::unordered_map<std::u16string, std::u16string>& merged() {
    static const auto map = spacingIndex(&SpacingPair::merged, &SpacingPair::split);
    return map;
}

const std::unordered_map<std::u16string, std::u16string>& split() {
    static const auto map = spacingIndex(&SpacingPair::split, &SpacingPair::merged);
    return map;
}

const std::unordered_set<std::u16string>& samyForms() {
    static const std::unordered_set<std::u16string> forms{u"самое",  u"самый",  u"самая",  u"самые",
                                                          u"самого", u"самой",  u"самому", u"самым",
                                                          u"самом",  u"самыми", u"самых",  u"самую"};
    return forms;
}

// The margin is compared with the alternative's score minus the typed score. At 2.0 an alternative
// at -8 replaces a typed form at -10, but one at -8.5 does not. The negative margin for yo lets
// the ё form win while slightly behind: -10.8 against -10 is a difference of -0.8, which is still
// at least -1.
double requiredAdvantage(Confusion::Kind kind) {
    switch (kind) {
        case Confusion::Kind::reflexive:
        case Confusion::Kind::spacing:
            return 2.0;
        case Confusion::Kind::yo:
            return -1.0;
    }
    return 2.0;
}

// Swaps the ending only and does not check that the result is a word; confusion does that. For
// учиться the last four letters go and тся is added, giving учится. In the other direction at
// least five characters are required, so two or more stand before тся.
std::optional<std::u16string> reflexivePair(std::u16string_view word) {
    const std::u16string lower = lowercased(word);
    std::u16string pair;
    if (lower.ends_with(u"ться"))
        pair = lower.substr(0, lower.size() - 4) + u"тся";
    else if (lower.ends_with(u"тся") && graphemeCount(lower) >= 5)
        pair = lower.substr(0, lower.size() - 3) + u"ться";
    else
        return std::nullopt;
    return WordCorrector::applyingCase(word, pair);
}

// Tries the kinds in a fixed order and returns the first that fits: for one word spacing, then
// reflexive, then yo; for two words only spacing. A word from the spacing table is therefore never
// tested for the other kinds. Digits, hyphens or punctuation inside the words rule out any
// confusion, as do spans of three words or more.
std::optional<Confusion> confusion(const std::vector<std::u16string>& words, const WordTest& isWord,
                                   const FormLookup& yoForm) {
    const std::u16string typed = joined(words);
    const std::u16string key = WordCorrector::foldedWord(typed);
    if (key.empty() || !onlyLettersAndSpaces(typed)) return std::nullopt;
    if (words.size() == 1) {
        if (const auto found = merged().find(key); found != merged().end())
            return Confusion{Confusion::Kind::spacing, {WordCorrector::applyingCase(typed, found->second)}};
        // Both spellings must be known words. If only one is, this is a plain misspelling and not
        // a choice between two valid forms.
        if (const auto pair = reflexivePair(typed); pair && isWord && isWord(typed) && isWord(*pair))
            return Confusion{Confusion::Kind::reflexive, {*pair}};
        // A word already typed with ё is not looked up, so this kind only adds ё and never takes
        // it away.
        if (typed.find_first_of(u"ёЁ") == std::u16string::npos && yoForm)
            if (auto form = yoForm(typed)) return Confusion{Confusion::Kind::yo, {std::move(*form)}};
        return std::nullopt;
    }
    if (words.size() == 2) {
        if (const auto found = split().find(key); found != split().end())
            return Confusion{Confusion::Kind::spacing, {WordCorrector::applyingCase(typed, found->second)}};
    }
    return std::nullopt;
}

// Answers with the replacement for the previous token alone; the caller appends the next one. Тоже
// before самое gives То же, and an opening quote before Тоже is kept. Punctuation between the two
// words, as in "тоже, самое", means they do not form the phrase, so there is no fix.
std::optional<std::u16string> certainFix(std::u16string_view previous, std::u16string_view next) {
    const auto before = WordCorrector::split(previous);
    const auto after = WordCorrector::split(next);
    if (WordCorrector::foldedWord(before.core) != u"тоже" || !before.suffix.empty() || !after.prefix.empty())
        return std::nullopt;
    if (!samyForms().contains(WordCorrector::foldedWord(after.core))) return std::nullopt;
    return std::u16string(before.prefix) + WordCorrector::applyingCase(before.core, u"то же");
}

std::u16string choose(const std::u16string& typed, const Confusion& confusion,
                      const std::map<std::u16string, double>& scores) {
    const auto typedScore = scores.find(typed);
    // Without a score for the typed form there is nothing to measure a lead against, so the typed
    // form stays.
    if (typedScore == scores.end()) return typed;
    const std::u16string* best = nullptr;
    double bestScore = 0;
    for (const auto& alternative : confusion.alternatives) {
        const auto score = scores.find(alternative);
        // Alternatives without a score are passed over, and on equal scores the earlier
        // alternative stays the best.
        if (score == scores.end() || (best && score->second <= bestScore)) continue;
        best = &alternative;
        bestScore = score->second;
    }
    if (best && bestScore - typedScore->second >= requiredAdvantage(confusion.kind)) return *best;
    return typed;
}

}  // namespace ConfusableWords

namespace WordCorrector {

namespace {

// Only the typed word is lower-cased here, so an entry in ignoredWords matches only if it is
// stored in lower case.
bool isIgnoredWord(std::u16string_view word, const AutocorrectRules& rules) {
    return rules.ignoredWords.contains(lowercased(word));
}

bool isOpen(ConfusableWords::Confusion::Kind kind, const AutocorrectRules& rules) {
    return kind == ConfusableWords::Confusion::Kind::yo ? rules.restoresYoByContext : rules.fixesWordChoice;
}

}  // namespace

// Returns the replacement for the whole span with its outer punctuation put back, or nothing when
// the typed form should stay. Nothing is also the answer when the kind found is switched off in
// the rules or the scorer gives no result.
std::optional<std::u16string> choose(const std::vector<std::u16string>& words, std::u16string_view right,
                                     const AutocorrectRules& rules, const SpellingSource& spelling,
                                     const ContinuationScorer& score) {
    if (words.empty() || !score) return std::nullopt;
    std::vector<std::u16string> cores;
    std::u16string prefix, suffix;
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto parts = split(words[i]);
        // Punctuation may stand only at the outer edges of the span. A mark between two words
        // separates them, so they cannot be one confusable phrase, and the merged form would have
        // no place for it.
        if (parts.core.empty() || (i > 0 && !parts.prefix.empty()) || (i + 1 < words.size() && !parts.suffix.empty()))
            return std::nullopt;
        if (language(parts.core) != LayoutLanguage::russian || isIgnoredWord(parts.core, rules)) return std::nullopt;
        if (i == 0) prefix = parts.prefix;
        if (i + 1 == words.size()) suffix = parts.suffix;
        cores.emplace_back(parts.core);
    }
    const auto isRussianWord = [&spelling](std::u16string_view word) {
        return spelling.isWord && spelling.isWord(word, LayoutLanguage::russian);
    };
    const auto found = ConfusableWords::confusion(cores, isRussianWord, spelling.yoHomograph);
    if (!found || !isOpen(found->kind, rules)) return std::nullopt;

    std::u16string typed;
    for (const auto& core : cores) typed += (typed.empty() ? u"" : u" ") + core;
    std::vector<std::u16string> candidates{typed};
    candidates.insert(candidates.end(), found->alternatives.begin(), found->alternatives.end());
    // The texts differ only in the form being weighed; the space, punctuation and right-hand text
    // are the same for all, so a difference in score comes from the form itself. With учиться and
    // a full stop, the two texts are " учиться." and " учится.".
    std::vector<std::u16string> texts;
    for (const auto& candidate : candidates)
        texts.push_back(u" " + prefix + candidate + suffix + std::u16string(right));

    // Counts the words before the current one that the span replaces, the same number wordChoice
    // reports as precedingWords. With right given, the current word lies in right and the whole
    // span precedes it: two words give 2. With right empty, the last word of the span is the
    // current one: two words give 1 and a single word gives 0.
    const std::size_t dropping = words.size() - (right.empty() ? 1 : 0);
    const auto scores = score(dropping, texts);
    if (!scores) return std::nullopt;
    // Scores come back keyed by the full text, but ConfusableWords::choose compares bare forms, so
    // they are keyed again by candidate. A candidate without a score is left out.
    std::map<std::u16string, double> byCandidate;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (const auto it = scores->find(texts[i]); it != scores->end()) byCandidate.emplace(candidates[i], it->second);

    const std::u16string best = ConfusableWords::choose(typed, *found, byCandidate);
    // The result is checked against the ignored words as well, so a word the rules ignore is
    // neither changed nor introduced.
    if (best == typed || isIgnoredWord(best, rules)) return std::nullopt;
    return prefix + best + suffix;
}

// Judges the previous word once the current one gives it context on the right, and the current
// word only when no more context is coming. The first change found wins, and longer spans go
// before shorter ones. The returned text covers precedingWords words plus the current one, so the
// caller must replace exactly that span.
std::optional<WordChoice> wordChoice(const std::u16string& current, const std::optional<std::u16string>& previous,
                                     const std::optional<std::u16string>& earlier, bool endsText,
                                     const AutocorrectRules& rules, const SpellingSource& spelling) {
    // This fix needs no scores, so it comes before the test for a scorer and works without one.
    if (rules.fixesWordChoice && previous) {
        if (const auto fix = ConfusableWords::certainFix(*previous, current);
            fix && !isIgnoredWord(split(*previous).core, rules))
            return WordChoice{*fix + u' ' + current, 1};
    }
    if (!rules.fixesWordChoice && !rules.restoresYoByContext) return std::nullopt;
    if (!spelling.continuations) return std::nullopt;

    if (previous && !SuggestionText::endsSentence(*previous)) {
        const std::u16string right = u" " + current;
        // The pair is tried before the single word, since a split phrase shows only when both
        // halves are seen. For "по", "тому" and current "что" the pair can become "потому", giving
        // the text "потому что" with 2 preceding words.
        if (earlier)
            if (auto text = choose({*earlier, *previous}, right, rules, spelling, spelling.continuations))
                return WordChoice{*text + right, 2};
        if (auto text = choose({*previous}, right, rules, spelling, spelling.continuations))
            return WordChoice{*text + right, 1};
    }
    // While the sentence goes on, the current word waits: the next call sees it as previous, with
    // a word to its right.
    if (!endsText && !SuggestionText::endsSentence(current)) return std::nullopt;
    if (previous)
        if (auto text = choose({*previous, current}, u"", rules, spelling, spelling.continuations))
            return WordChoice{std::move(*text), 1};
    if (auto text = choose({current}, u"", rules, spelling, spelling.continuations))
        return WordChoice{std::move(*text), 0};
    return std::nullopt;
}

}  // namespace WordCorrector
}  // namespace tekstush
