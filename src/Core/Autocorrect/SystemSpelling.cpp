/*
 * Tells whether a word is known, corrects it and finds its lemma by consulting a spell checker, a
 * lemma function and ranked candidates. isWord() asks the checker first and the lemmas last;
 * correction() begins with it and also hands it to the ranked candidates as their known-word test.
 * buildCandidates() prepares those on a queue and publishes them through a slot shared with the
 * queued task. Before a build is asked for, corrections and guesses come from the checker; while
 * one is pending and none is ready, they are empty.
 */
#include "Core/Autocorrect/SystemSpelling.h"

#include "Core/Autocorrect/SpellingCandidates.h"
#include "Core/Autocorrect/WordCorrector.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Morphology/RussianMorphology.h"

#include <unicode/uchar.h>

#include <atomic>
#include <chrono>

namespace tekstush {

namespace {

bool startsUppercase(std::u16string_view text) {
    return !text.empty() && u_isupper(static_cast<UChar32>(codePointAt(text, 0)));
}

bool startsLowercase(std::u16string_view text) {
    return !text.empty() && u_islower(static_cast<UChar32>(codePointAt(text, 0)));
}

// Small letters, a capital and small letters, or capitals: the shapes a speller accepts of any word.
bool hasOrdinaryCase(std::u16string_view word) {
    if (word == lowercased(word) || word == uppercased(word)) return true;
    std::size_t next = 0;
    codePointAt(word, 0, &next);
    const std::u16string_view rest = word.substr(next);
    // Привет passes, as ривет is already lower case; ПРивет fails, as Ривет is not.
    return startsUppercase(word) && rest == lowercased(rest);
}

// Lower-casing comes first because the loop looks for ё alone: Ё has become ё by then, so Ёлка and
// елка both give елка.
std::u16string foldedForComparison(std::u16string_view text) {
    std::u16string out = lowercased(text);
    for (char16_t& c : out)
        if (c == u'ё') c = u'е';
    return out;
}

// The words of a context text, oldest first.
std::vector<std::u16string> contextWords(std::optional<std::u16string_view> context) {
    std::vector<std::u16string> words;
    if (!context) return words;
    std::size_t start = 0;
    while (start < context->size()) {
        std::size_t end = context->find(u' ', start);
        if (end == std::u16string_view::npos) end = context->size();
        if (end > start) words.emplace_back(context->substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Guesses offered to the language model's chooser and to anyone asking.
constexpr std::size_t maximumGuesses = 10;

}  // namespace

// Held by shared pointer here and in the queued build, so a build that outlasts the SystemSpelling
// still has a slot to write to; atomic because the queue writes it while other threads may read.
struct SystemSpelling::Candidates {
    std::atomic<std::shared_ptr<const SpellingCandidates>> ready;
    std::atomic<bool> pending = false;
};

std::function<bool(std::u16string_view, std::string_view)> frequentWordTest(const FrequentWords& words) {
    return [&words](std::u16string_view word, std::string_view) { return words.contains(foldedForComparison(word)); };
}

// The first non-empty lemma whose initial agrees with the word's in being a capital or not wins at
// once; failing that, the first non-empty one is kept. The tag spans the whole word, as
// SystemSpelling::lemma() demands.
LemmaTagger morphologyLemmas(const RussianMorphology& morphology) {
    return [&morphology](std::u16string_view word) -> std::optional<TaggedLemma> {
        std::optional<std::u16string> chosen;
        for (MorphReading& reading : morphology.readings(word)) {
            if (!reading.lemma || reading.lemma->empty()) continue;
            if (startsUppercase(*reading.lemma) == startsUppercase(word)) {
                chosen = std::move(reading.lemma);
                break;
            }
            if (!chosen) chosen = std::move(reading.lemma);
        }
        if (!chosen) return std::nullopt;
        return TaggedLemma{std::move(*chosen), 0, word.size()};
    };
}

SystemSpelling::SystemSpelling(std::shared_ptr<SpellChecker> checker, LemmaTagger lemmas,
                               const std::vector<std::u16string>& extraWords)
    : checker_(std::move(checker)),
      lemmas_(std::move(lemmas)),
      extraWords_(extraWords),
      candidates_(std::make_shared<Candidates>()) {
    // Goes through checker_, not the parameter, which was moved from above and is null by now.
    checker_->setIgnoredWords(extraWords);
}

void SystemSpelling::buildCandidates(TaskQueue& queue, const FrequencyDictionary& frequencies,
                                     const RussianMorphology* morphology, std::function<void()> built,
                                     std::filesystem::path compactCopy) {
    // Set on the calling thread before the task is posted, so a correction asked for right after
    // this call already finds the build pending and does not turn to the checker's own
    // suggestions.
    candidates_->pending = true;
    // The task holds its own slot, checker and extra words and does not touch the SystemSpelling,
    // which may be gone when it runs.
    queue.post([slot = candidates_, checker = checker_, extra = extraWords_, &frequencies, morphology,
                built = std::move(built), compactCopy = std::move(compactCopy), stop = queue.stopToken()] {
        const auto started = std::chrono::steady_clock::now();
        // A queue that goes away takes the build with it: nobody would use the candidates.
        const auto dropped = [&] {
            if (!stop.stop_requested()) return false;
            slot->pending = false;
            Log::autocorrect.debug("Spelling candidates dropped: the queue stopped");
            return true;
        };
        if (dropped()) return;
        std::u16string russian = checker->dictionaryWords(code(LayoutLanguage::russian));
        if (dropped()) return;
        std::u16string english = checker->dictionaryWords(code(LayoutLanguage::english));
        for (const std::u16string& word : extra) {
            const auto found = WordCorrector::language(word);
            if (found) (*found == LayoutLanguage::russian ? russian : english) += word + u'\n';
        }
        auto candidates = compactCopy.empty()
                              ? SpellingCandidates::build(frequencies, russian, english, morphology, stop)
                              : SpellingCandidates::load(frequencies, russian, english, morphology, compactCopy, stop);
        // Checked once more before publishing, since a stop during the build may have cut the
        // result short.
        if (dropped()) return;
        const bool mapped = candidates && candidates->isMapped();
        // Published before pending is cleared: the opposite order would leave a gap with neither
        // set, in which corrections and guesses go to the checker.
        slot->ready = std::move(candidates);
        slot->pending = false;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        Log::autocorrect.info("Spelling candidates built in {:.2f} s{}", seconds, mapped ? ", mapped" : "");
        if (built) built();
    });
}

// A build still on the queue will replace these when it finishes. A null pointer sends corrections
// and guesses back to the checker.
void SystemSpelling::useCandidates(std::shared_ptr<const SpellingCandidates> candidates) {
    candidates_->ready = std::move(candidates);
    candidates_->pending = false;
}

std::shared_ptr<const SpellingCandidates> SystemSpelling::candidates() const {
    return candidates_->ready.load();
}

std::optional<std::u16string> SystemSpelling::lemma(std::u16string_view word) const {
    if (word.empty() || !lemmas_) return std::nullopt;
    std::optional<TaggedLemma> tagged = lemmas_(word);
    // A tag on part of the word is no lemma of it: one covering 3 units of a 6-unit word is
    // refused.
    if (!tagged || tagged->location != 0 || tagged->length != word.size() || tagged->lemma.empty()) return std::nullopt;
    return std::move(tagged->lemma);
}

bool SystemSpelling::isWord(std::u16string_view word, LayoutLanguage language) const {
    if (checker_->knows(word, code(language))) return true;
    if (language == LayoutLanguage::english) return false;
    if (word.find_first_of(u"ёЁ") != std::u16string_view::npos) {
        std::u16string plain(word);
        for (char16_t& c : plain) {
            if (c == u'ё')
                c = u'е';
            else if (c == u'Ё')
                c = u'Е';
        }
        if (checker_->knows(plain, code(language))) return true;
    }
    // The morphology ignores letter case: ПРивет is a slip of Shift, МГц is known to the checker itself.
    if (!hasOrdinaryCase(word)) return false;
    const std::optional<std::u16string> found = lemma(word);
    if (!found) return false;
    // A lower-case word whose lemma is capitalised is refused: москва with the lemma Москва does
    // not count as a word.
    return !(startsLowercase(word) && startsUppercase(*found));
}

std::optional<std::u16string> SystemSpelling::correction(std::u16string_view word,
                                                         std::optional<std::u16string_view> context,
                                                         LayoutLanguage language) const {
    if (isWord(word, language)) return std::nullopt;
    if (const auto ranked = candidates()) {
        const auto known = [this, language](std::u16string_view w) { return isWord(w, language); };
        auto best = ranked->correction(word, contextWords(context), language, known);
        if (!best) return std::nullopt;
        return std::move(best->text);
    }
    if (candidates_->pending) return std::nullopt;
    const std::u16string_view before = context.value_or(std::u16string_view{});
    std::optional<std::u16string> corrected = checker_->correction(word, before, code(language));
    if (!corrected || corrected->empty()) return std::nullopt;
    if (!context) return corrected;
    const std::vector<std::u16string> guessed = checker_->guesses(word, before, code(language));
    // A correction that only parts the typed word with separators is taken as it is, before the
    // guesses have a say.
    if (WordCorrector::onlyInsertsSeparators(*corrected, word)) return corrected;
    if (guessed.empty()) return corrected;
    const std::u16string folded = foldedForComparison(*corrected);
    // When the correction is itself among the guesses, the first guess is preferred to it:
    // correction B with guesses A, B gives A, but with guesses A, C it stays B.
    for (const std::u16string& guess : guessed)
        if (foldedForComparison(guess) == folded) return guessed.front();
    return corrected;
}

std::vector<std::u16string> SystemSpelling::guesses(std::u16string_view word,
                                                    std::optional<std::u16string_view> context,
                                                    LayoutLanguage language) const {
    // Unlike correction(), this does not first ask whether the word is known, so a known word is
    // passed on as well.
    if (const auto ranked = candidates()) {
        const auto known = [this, language](std::u16string_view w) { return isWord(w, language); };
        std::vector<std::u16string> texts;
        for (auto& guess : ranked->guesses(word, contextWords(context), language, known)) {
            if (texts.size() == maximumGuesses) break;
            texts.push_back(std::move(guess.text));
        }
        return texts;
    }
    if (candidates_->pending) return {};
    return checker_->guesses(word, context.value_or(std::u16string_view{}), code(language));
}

}  // namespace tekstush
