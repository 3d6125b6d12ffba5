#pragma once
// The corrections a misspelt word may get, ranked: the dictionary words within two edits of it (from a
// symmetric-deletion index over the frequency dictionary and the spell checker's own word lists) and
// its splits into two known words, ranked by how cheap a slip leads from them to what was typed
// (keyboard neighbours, swapped and doubled letters, letters that sound alike), by how common they
// are and, for Russian, by whether they agree with the word before. The British and American spellings
// of an English word rank as equally common. Immutable once built; any thread.

#include "Core/Autocorrect/SpellingIndex.h"
#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class FrequencyDictionary;
class RussianMorphology;

class SpellingCandidates {
public:
    // Scores are in halvings of frequency: one step of cost weighs as much as this many.
    static constexpr double costWeight = 6.0;
    // A candidate that agrees with the word before gains this much, one that cannot agree loses it.
    static constexpr double agreementWeight = 3.0;
    // A proper name offered for a word typed in lower case.
    static constexpr double namePenalty = 8.0;
    // The frequency of a word that only the spell checker's word lists hold (8 × log2 per ten million).
    static constexpr float unlistedFrequency = -12;
    // At most this frequency a word is rare: the frequency list holds it only as the base form of a
    // dictionary entry that no counted word belongs to, or not at all.
    static constexpr float rareFrequency = -8;
    // A rare word is taken only for a slip this much cheaper than the limit: a typo of a common word
    // often lands on one (vehical, vesical).
    static constexpr double rareLimitShare = 0.5;
    // How many of the best candidates are weighed for agreement.
    static constexpr std::size_t agreementDepth = 8;

    struct Guess {
        std::u16string text;  // as written in the dictionary
        double score = 0;
        double cost = 0;    // of the slip from this text to the typed word
        bool rare = false;  // no counted word of the frequency list
    };
    using KnownWord = std::function<bool(std::u16string_view word)>;

    SpellingCandidates(SpellingIndex russian, SpellingIndex english, const RussianMorphology* morphology);

    // The words of the frequency dictionary and the further words of each language, one a line (the
    // spell checker's word lists, the extra words), in one index per language. `morphology` may be none
    // (no agreement). None once `stop` is asked.
    static std::shared_ptr<const SpellingCandidates> build(const FrequencyDictionary& frequencies,
                                                           std::u16string_view russianWords,
                                                           std::u16string_view englishWords,
                                                           const RussianMorphology* morphology,
                                                           std::stop_token stop = {});

    // As `build`, through the compact copy at `compact`: mapped when it was made from these same sources,
    // otherwise built, written there (0600, its folder 0700) and mapped. A damaged, cut or outdated copy is
    // made again; the candidates stay on the heap when no copy can be written.
    static std::shared_ptr<const SpellingCandidates> load(
        const FrequencyDictionary& frequencies, std::u16string_view russianWords, std::u16string_view englishWords,
        const RussianMorphology* morphology, const std::filesystem::path& compact, std::stop_token stop = {});
    // The compact copy of these candidates, made from sources of this hash.
    std::string compact(std::uint64_t sources) const;
    // Whether the tables are a compact copy's, mapped.
    bool isMapped() const { return mapped_; }

    // The candidates for an unknown word, best first. `context`: the words before it, oldest first.
    // `isWord` tells which two-word splits and which British or American spellings of the candidates
    // are real words; none leaves both out.
    std::vector<Guess> guesses(std::u16string_view word, std::span<const std::u16string> context,
                               LayoutLanguage language, const KnownWord& isWord = {}) const;
    // The best candidate whose slip is cheap enough for the word's length to be taken for a typo; none
    // for a word the dictionary holds written with capitals or ё.
    std::optional<Guess> correction(std::u16string_view word, std::span<const std::u16string> context,
                                    LayoutLanguage language, const KnownWord& isWord = {}) const;
    // The most a slip may cost for a word of this many letters to be corrected.
    static double costLimit(std::size_t letters);

    const SpellingIndex& index(LayoutLanguage language) const {
        return language == LayoutLanguage::russian ? russian_ : english_;
    }
    std::size_t memoryBytes() const { return russian_.memoryBytes() + english_.memoryBytes(); }

private:
    // The candidates of the compact copy at `path` when it was made from sources of this hash.
    static std::shared_ptr<const SpellingCandidates> mapped(const std::filesystem::path& path, std::uint64_t sources,
                                                            const RussianMorphology* morphology);

    SpellingIndex russian_, english_;
    const RussianMorphology* morphology_ = nullptr;
    bool mapped_ = false;
};

}  // namespace tekstush
