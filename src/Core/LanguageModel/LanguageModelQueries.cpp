// The questions the rest of the program asks the language model, all built on evaluate().

#include "Core/LanguageModel/LanguageModel.h"

#include "Core/Foundation/Text.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace tekstush {
namespace {

// Turns questions about words into rows of tokens for evaluate(), and the log-probabilities that
// come back into scores, guesses and completions. Some questions score texts they are given; the
// others build words token by token, weighing the chance that the word ends here (the boundary)
// against the tokens that would continue it. Log-probabilities are added along a word, and
// nextWords and bestNextWord turn the sum into a probability at the end. The questions hold lock_
// throughout and call one another, so the lock must let the same thread take it again. A failed
// evaluation ends the question with its error, without partial results.
constexpr double negativeInfinity = -std::numeric_limits<double>::infinity();

// List order decides, so callers get the likeliest match only if the list runs from likeliest
// down. An empty result means that no listed token passed, not that the model has none.
std::optional<NextToken> firstWhere(const std::vector<NextToken>& next, const auto& predicate) {
    for (const auto& entry : next)
        if (predicate(entry.id)) return entry;
    return std::nullopt;
}

// codePointAt moves i past the character it read, which is why the loop has no step of its own.
std::vector<char32_t> letters(std::u16string_view text) {
    std::vector<char32_t> result;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = codePointAt(text, i, &i);
        if (isLetter(c)) result.push_back(c);
    }
    return result;
}

std::optional<char32_t> firstLetter(std::u16string_view text) {
    const auto all = letters(text);
    if (all.empty()) return std::nullopt;
    return all.front();
}

// Counts graphemes, not UTF-16 units, so a letter with combining marks is dropped whole. The
// result is a view into text and must not outlive it.
std::u16string_view dropCharacters(std::u16string_view text, std::size_t count) {
    return text.substr(graphemePrefix(text, count).size());
}

}  // namespace

std::u16string LanguageModel::wordText(const Tokens& tokens) const {
    return std::u16string(trimmed(tokenizer_.decode(tokens), WhitespaceSet::spacesAndTabs));
}

// Scores whole words: each follows the context after a space and its boundary is counted, so "car"
// is charged for ending there and gains nothing from "carpet". A word that encodes to no tokens,
// or to more than maximumRowTokens, is absent from the result.
Result<std::map<std::u16string, double>> LanguageModel::scores(std::u16string_view context,
                                                               const std::vector<std::u16string>& words) {
    std::lock_guard guard(lock_);
    const std::u16string separator = context.empty() ? u"" : u" ";
    std::vector<std::u16string> continuations;
    for (const auto& word : words) continuations.push_back(separator + word);
    auto scored = continuationScores(context, continuations, true, maximumRowTokens);
    if (!scored) return std::unexpected(scored.error());
    std::map<std::u16string, double> result;
    // Scores come back under the text with its separator; the lookup files them under the caller's
    // own word.
    for (const auto& word : words)
        if (const auto found = scored->find(separator + word); found != scored->end()) result[word] = found->second;
    return result;
}

// Texts of up to maximumRowTokens tokens become rows of one evaluate() call; a longer text is
// walked in chunks, each read after the chunks before it. Texts with no tokens or more than
// maximumTokens are left out of the result. A negative maximumTokens counts as 0 and so leaves out
// everything.
Result<std::map<std::u16string, double>> LanguageModel::continuationScores(
    std::u16string_view context, const std::vector<std::u16string>& continuations, bool endsWord, int maximumTokens) {
    std::lock_guard guard(lock_);
    const Tokens contextIDs = contextTokens(context);
    std::vector<std::u16string> shortTexts, longTexts;
    std::vector<Tokens> shortRows, longRows;
    std::set<std::u16string> seen;
    for (const auto& continuation : continuations) {
        if (!seen.insert(continuation).second) continue;
        Tokens ids = tokenizer_.encode(continuation);
        if (ids.empty() || ids.size() > static_cast<std::size_t>(std::max(maximumTokens, 0))) continue;
        if (ids.size() <= static_cast<std::size_t>(maximumRowTokens)) {
            shortTexts.push_back(continuation);
            shortRows.push_back(std::move(ids));
        } else {
            longTexts.push_back(continuation);
            longRows.push_back(std::move(ids));
        }
    }
    std::map<std::u16string, double> result;
    if (!shortRows.empty()) {
        auto outputs = evaluate(contextIDs, shortRows, false);
        if (!outputs) return std::unexpected(outputs.error());
        for (std::size_t i = 0; i < shortRows.size(); ++i) {
            const RowOutput& output = (*outputs)[i];
            double score = 0;
            // Adding logs multiplies chances: tokens at -1.5 and -0.5 with a boundary of -0.25
            // score -2.25, or -2 when endsWord is false.
            for (double lp : output.tokenLogProbabilities) score += lp;
            if (endsWord) score += output.boundary;
            result[shortTexts[i]] = score;
        }
    }
    for (std::size_t i = 0; i < longRows.size(); ++i) {
        Tokens walking = contextIDs;
        double sum = 0, boundary = 0;
        const Tokens& ids = longRows[i];
        // If maximumRowTokens is 7, a text of 16 tokens is read as 7, 7 and 2.
        for (std::size_t at = 0; at < ids.size(); at += maximumRowTokens) {
            const Tokens chunk(ids.begin() + static_cast<std::ptrdiff_t>(at),
                               ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + maximumRowTokens)));
            auto outputs = evaluate(walking, {chunk}, false);
            if (!outputs) return std::unexpected(outputs.error());
            for (double lp : (*outputs)[0].tokenLogProbabilities) sum += lp;
            // Overwritten by each chunk, so only the boundary after the last token remains; the
            // earlier ones fall inside the text, where nothing ends.
            boundary = (*outputs)[0].boundary;
            walking.insert(walking.end(), chunk.begin(), chunk.end());
            // compute() refuses a context longer than memoryLength, so the walk goes on from the
            // start token and the last 384 tokens. That makes 385, which memoryLength must be able
            // to hold. The cut shifts tokens to new positions, so the remembered prefix mostly
            // stops matching and is read again.
            if (walking.size() > static_cast<std::size_t>(memoryLength)) {
                Tokens cut{BPETokenizer::startID};
                cut.insert(cut.end(), walking.end() - 384, walking.end());
                walking = std::move(cut);
            }
        }
        result[longTexts[i]] = sum + (endsWord ? boundary : 0);
    }
    return result;
}

// Scores each text on its own, with no context, as one log-probability per token. Answers stand at
// the index of their text. A text that has no tokens, or does not fit one batch together with its
// start token, stays nullopt without failing the others.
Result<std::vector<std::optional<std::vector<double>>>> LanguageModel::sequenceScores(
    const std::vector<std::u16string>& texts) {
    std::lock_guard guard(lock_);
    constexpr std::size_t capacity = batchCells;
    std::vector<std::optional<std::vector<double>>> answers(texts.size());
    std::vector<std::size_t> scorable;
    std::vector<Tokens> sequences(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The start token gives the first real token something to be predicted from: a text of 5
        // tokens becomes a sequence of 6 and gets 5 values.
        sequences[i] = {BPETokenizer::startID};
        const Tokens ids = tokenizer_.encode(texts[i]);
        sequences[i].insert(sequences[i].end(), ids.begin(), ids.end());
        if (sequences[i].size() >= 2 && sequences[i].size() <= capacity) scorable.push_back(i);
    }
    std::size_t at = 0;
    while (at < scorable.size()) {
        std::vector<std::size_t> group;
        std::vector<Tokens> packed;
        std::size_t used = 0;
        // Packs texts in order until the next would not fit: with 128 cells, lengths of 60, 50 and
        // 30 make one batch of 110 and one of 30. Each length was checked against capacity above,
        // so a group takes at least one text and the outer loop always advances.
        while (at < scorable.size() && used + sequences[scorable[at]].size() <= capacity) {
            used += sequences[scorable[at]].size();
            group.push_back(scorable[at]);
            packed.push_back(sequences[scorable[at]]);
            ++at;
        }
        auto scored = evaluateSequences(packed);
        if (!scored) return std::unexpected(scored.error());
        for (std::size_t g = 0; g < group.size(); ++g) answers[group[g]] = std::move((*scored)[g]);
    }
    return answers;
}

// Starts from up to count tokens that can begin a word and extends each by its single best
// continuing token, without branching, so at most count guesses return. A word still open after
// depth rounds is dropped.
Result<std::vector<LanguageModel::Guess>> LanguageModel::nextWords(std::u16string_view context, int count, int depth) {
    std::lock_guard guard(lock_);
    struct Beam {
        Tokens tokens;
        double logProbability;
    };
    const Tokens contextIDs = contextTokens(context);
    // One empty row asks what follows the context itself.
    auto first = evaluate(contextIDs, {Tokens{}}, false);
    if (!first) return std::unexpected(first.error());
    std::vector<Beam> beams;
    for (const auto& entry : (*first)[0].next) {
        if (static_cast<int>(beams.size()) >= count) break;
        if (startsWord(entry.id)) beams.push_back({{entry.id}, entry.logProbability});
    }
    std::vector<Guess> guesses;
    for (int step = 0; step < depth && !beams.empty(); ++step) {
        std::vector<Tokens> rows;
        for (const auto& beam : beams) rows.push_back(beam.tokens);
        auto outputs = evaluate(contextIDs, rows, false);
        if (!outputs) return std::unexpected(outputs.error());
        std::vector<Beam> open;
        for (std::size_t i = 0; i < beams.size(); ++i) {
            const RowOutput& output = (*outputs)[i];
            const auto continuing = firstWhere(output.next, [&](TokenID id) { return continuesWord(id); });
            // A word closes when ending it is at least as likely as its best continuation, or when
            // its row is full. From -1.0, a boundary of -0.2 against a continuation of -1.9 closes
            // it at exp(-1.2), about 0.30; a boundary of -2.3 against -0.1 carries it on at -1.1.
            if (!continuing || output.boundary >= continuing->logProbability ||
                beams[i].tokens.size() >= static_cast<std::size_t>(maximumRowTokens)) {
                guesses.push_back({wordText(beams[i].tokens), std::exp(beams[i].logProbability + output.boundary), {}});
            } else {
                Tokens tokens = beams[i].tokens;
                tokens.push_back(continuing->id);
                open.push_back({std::move(tokens), beams[i].logProbability + continuing->logProbability});
            }
        }
        beams = std::move(open);
    }
    // Words close in different rounds, so the guesses are not yet in order of probability.
    std::stable_sort(guesses.begin(), guesses.end(),
                     [](const Guess& a, const Guess& b) { return a.probability > b.probability; });
    return guesses;
}

// Follows one word the way nextWords does, but with no depth limit: each round adds a token, so
// maximumRowTokens bounds the loop. An empty optional means that no listed token starts a word,
// which is not an error.
Result<std::optional<LanguageModel::Guess>> LanguageModel::bestNextWord(std::u16string_view context) {
    std::lock_guard guard(lock_);
    const Tokens contextIDs = contextTokens(context);
    auto first = evaluate(contextIDs, {Tokens{}}, false);
    if (!first) return std::unexpected(first.error());
    const auto start = firstWhere((*first)[0].next, [&](TokenID id) { return startsWord(id); });
    if (!start) return std::optional<Guess>();
    Tokens tokens{start->id};
    double logProbability = start->logProbability;
    double boundary = 0;
    while (true) {
        auto outputs = evaluate(contextIDs, {tokens}, false);
        if (!outputs) return std::unexpected(outputs.error());
        const RowOutput& output = (*outputs)[0];
        boundary = output.boundary;
        const auto continuing = firstWhere(output.next, [&](TokenID id) { return continuesWord(id); });
        if (!continuing || boundary >= continuing->logProbability ||
            tokens.size() >= static_cast<std::size_t>(maximumRowTokens))
            break;
        tokens.push_back(continuing->id);
        logProbability += continuing->logProbability;
    }
    return std::optional<Guess>(Guess{wordText(tokens), std::exp(logProbability + boundary), {}});
}

// Grows the phrase by asking bestNextWord again with each found word appended to the text. The
// first guess below minimum ends it, and the words before it are kept. The limit applies to each
// word alone, not to the product over the phrase.
Result<std::vector<std::u16string>> LanguageModel::phrase(std::u16string_view context, std::u16string_view after,
                                                          int maximumWords, double minimum) {
    std::lock_guard guard(lock_);
    // U+0001 keeps the parts apart, so "ab" with "c" and "a" with "bc" get different keys. Both
    // limits belong in the key because they change how many words come out.
    const std::u16string key = std::u16string(context) + u'\u0001' + std::u16string(after) + u'\u0001' +
                               utf16(std::to_string(maximumWords)) + u'\u0001' + utf16(fmt::format("{}", minimum));
    if (const auto found = phraseCache_.find(key); found != phraseCache_.end()) return found->second;
    std::u16string running =
        context.empty() ? std::u16string(after) : std::u16string(context) + u" " + std::u16string(after);
    std::vector<std::u16string> words;
    for (int i = 0; i < maximumWords; ++i) {
        auto guess = bestNextWord(running);
        if (!guess) return std::unexpected(guess.error());
        if (!*guess || (*guess)->probability < minimum) break;
        words.push_back((*guess)->word);
        running += u" " + (*guess)->word;
    }
    // The cache is emptied whole, so it holds at most 65 phrases. Failures return before this
    // point and are not stored.
    if (phraseCache_.size() > 64) phraseCache_.clear();
    phraseCache_[key] = words;
    return words;
}

// A beam search for words that begin with the typed fragment. Beams grow through the token index
// until they cover the fragment; from then on each is recorded as a word and also extended. The
// values are log scores and the map is in word order, so callers must compare values to find the
// best. A fragment without letters, or with two or more letters all in capitals, gets an empty
// answer.
Result<std::map<std::u16string, double>> LanguageModel::completions(std::u16string_view context,
                                                                    std::u16string_view fragment, int count, int width,
                                                                    int depth) {
    std::lock_guard guard(lock_);
    std::map<std::u16string, double> answer;
    const auto fragmentLetters = letters(fragment);
    if (fragmentLetters.empty()) return answer;
    if (fragmentLetters.size() >= 2 &&
        std::all_of(fragmentLetters.begin(), fragmentLetters.end(), [](char32_t c) { return u_isUUppercase(c); }))
        return answer;

    struct Beam {
        Tokens tokens;
        // Graphemes of the folded fragment that the tokens account for, capped at its length n.
        std::size_t covered;
        double logProbability;
    };
    const Tokens contextIDs = contextTokens(context);
    const std::u16string folded = foldForSuggestions(fragment);
    const std::size_t n = graphemeCount(folded);
    const auto foldedLength = [&](TokenID id) {
        return graphemeCount(tokenIndex_.folded[static_cast<std::size_t>(id)]);
    };

    // The short next list may hold no token that fits the fragment, so the full distribution is
    // requested. Without one the answer is empty, not an error.
    auto first = evaluate(contextIDs, {Tokens{}}, true);
    if (!first) return std::unexpected(first.error());
    const RowOutput& start = (*first)[0];
    if (!start.distribution) return answer;

    const bool fragmentUpper = u_isUUppercase(fragmentLetters.front());
    std::vector<Beam> beams;
    for (const TokenID id : tokenIndex_.compatible(folded, !context.empty())) {
        const auto letter = firstLetter(tokenIndex_.texts[static_cast<std::size_t>(id)]);
        const auto value = start.distributionValue(id);
        // Matching runs on folded text, so capitals are compared here on the originals: a fragment
        // that starts with a capital keeps only tokens whose first letter is one. Tokens without a
        // letter are dropped.
        if (!letter || !value || static_cast<bool>(u_isUUppercase(*letter)) != fragmentUpper) continue;
        beams.push_back({{id}, std::min(n, foldedLength(id)), *value});
    }
    const auto byLogProbability = [](const Beam& a, const Beam& b) { return a.logProbability > b.logProbability; };
    std::stable_sort(beams.begin(), beams.end(), byLogProbability);
    if (beams.size() > static_cast<std::size_t>(std::max(width, 0)))
        beams.resize(static_cast<std::size_t>(std::max(width, 0)));

    for (int step = 0; step < depth && !beams.empty(); ++step) {
        // One call serves all beams, so a single beam short of the fragment is enough to request
        // distributions; later rounds do without them.
        const bool wantDistributions =
            std::any_of(beams.begin(), beams.end(), [&](const Beam& beam) { return beam.covered < n; });
        std::vector<Tokens> rows;
        for (const auto& beam : beams) rows.push_back(beam.tokens);
        auto outputs = evaluate(contextIDs, rows, wantDistributions);
        if (!outputs) return std::unexpected(outputs.error());
        std::vector<Beam> grown;
        for (std::size_t i = 0; i < beams.size(); ++i) {
            const Beam& beam = beams[i];
            const RowOutput& output = (*outputs)[i];
            if (beam.covered < n) {
                if (!output.distribution) continue;
                // Only the uncovered part still has to match. For "pre", a token "p" covers 1 and
                // leaves "re"; a following "resent" would reach 7 and is capped at 3.
                const std::u16string rest(dropCharacters(folded, beam.covered));
                for (const TokenID id : tokenIndex_.compatible(rest, false)) {
                    const auto value = output.distributionValue(id);
                    if (!value) continue;
                    Tokens tokens = beam.tokens;
                    tokens.push_back(id);
                    grown.push_back({std::move(tokens), std::min(n, beam.covered + foldedLength(id)),
                                     beam.logProbability + *value});
                }
            } else {
                // The fragment is covered, so the word may end here. Different token paths can
                // spell the same word; the better score is kept, not the sum.
                const double score = beam.logProbability + output.boundary;
                const std::u16string word = wordText(beam.tokens);
                const auto found = answer.find(word);
                if (found == answer.end())
                    answer.emplace(word, score);
                else
                    found->second = std::max(found->second, score);
                if (beam.tokens.size() < static_cast<std::size_t>(maximumRowTokens)) {
                    int taken = 0;
                    for (const auto& entry : output.next) {
                        // The covered word may also run on, but only along the first two
                        // continuing tokens, which keeps the beams from multiplying.
                        if (taken == 2) break;
                        if (!continuesWord(entry.id)) continue;
                        ++taken;
                        Tokens tokens = beam.tokens;
                        tokens.push_back(entry.id);
                        grown.push_back({std::move(tokens), n, beam.logProbability + entry.logProbability});
                    }
                }
            }
        }
        double threshold = negativeInfinity;
        // More tokens can only lower a beam's sum, so one 8 below the best word, about 1/3000 of
        // its chance, is given up. With a best of -3 the limit is -11: -10.5 stays, -11.2 goes.
        // Before any word is found, only beams at negative infinity are dropped.
        for (const auto& [word, value] : answer) threshold = std::max(threshold, value - 8);
        std::vector<Beam> kept;
        for (auto& beam : grown)
            if (beam.logProbability > threshold) kept.push_back(std::move(beam));
        std::stable_sort(kept.begin(), kept.end(), byLogProbability);
        if (kept.size() > static_cast<std::size_t>(std::max(width, 0)))
            kept.resize(static_cast<std::size_t>(std::max(width, 0)));
        beams = std::move(kept);
    }

    // The map is ordered by word, so the best count entries have to be picked from a copy sorted
    // by score. A negative count gives an empty map.
    std::vector<std::pair<std::u16string, double>> sorted(answer.begin(), answer.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (sorted.size() > static_cast<std::size_t>(std::max(count, 0)))
        sorted.resize(static_cast<std::size_t>(std::max(count, 0)));
    return std::map<std::u16string, double>(sorted.begin(), sorted.end());
}

}  // namespace tekstush
