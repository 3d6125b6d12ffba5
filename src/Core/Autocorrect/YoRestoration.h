#pragma once
// Puts ё back into Russian text in two steps, so that a caller can score the ambiguous words in between:
// prepare() replaces the words whose ё is certain and lists the homographs (valid with е and with ё) with
// some text on either side; apply() writes the ё form of each homograph its scores do not reject.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush::YoRestoration {

using Lookup = std::function<std::optional<std::u16string>(std::u16string_view word)>;

struct Homograph {
    // UTF-16 offsets of the word in the text prepare() returned; valid only for that text.
    std::size_t location = 0;
    std::size_t length = 0;
    std::u16string plain;  // as found, with е
    std::u16string yo;     // as the homograph look-up gave it
    std::u16string left;   // up to 200 characters before the word, starting at a word
    std::u16string right;  // the rest of the sentence after the word, at most three words on

    bool operator==(const Homograph&) const = default;
};

struct Prepared {
    std::u16string text;
    std::vector<Homograph> homographs;
};

// Per homograph, in order: [score with е, score with ё], larger is likelier; anything else is no opinion.
using Scores = std::vector<std::optional<std::vector<double>>>;

// The look-ups default to the shared lists (YoDictionary::bundled() and YoDictionary::homographs()).
Prepared prepare(std::u16string_view text, const Lookup& safe = {}, const Lookup& homograph = {});

// From the last homograph to the first, writes the ё form where yo − plain ≥ −1.
std::u16string apply(const Scores& scores, std::u16string text, const std::vector<Homograph>& homographs);

// The ё function for a typography run: prepare(), then apply() with the scorer's answers when there is a
// scorer; without one only the certain words change.
using Scorer = std::function<Scores(const std::vector<Homograph>&)>;
std::function<std::u16string(const std::u16string&)> restorer(Scorer scorer = {});

// A language model's per-token log-probabilities of each text (none for a text it gave nothing for),
// or none at all when it did not answer.
using SequenceScores = std::function<std::optional<std::vector<std::optional<std::vector<double>>>>(
    const std::vector<std::u16string>& texts)>;
// How long one typography pass waits for the model's scores.
inline constexpr double sequenceBudget = 10;
// Scores each homograph by the model's sums over its text with е and with ё, all in one request.
Scorer sequenceScorer(SequenceScores sequenceScores);

// The contexts of a homograph, exposed for their tests.
std::u16string leftContext(std::u16string_view text, std::size_t before);
std::u16string rightContext(std::u16string_view text, std::size_t after);

}  // namespace tekstush::YoRestoration
