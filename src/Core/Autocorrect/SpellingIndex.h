#pragma once
// The words of one language that a misspelt word may have meant, found by symmetric deletion: every
// distinct five-letter prefix of the dictionary is stored under each text that deleting up to two of
// its letters leaves, so a typed word reaches every dictionary word within two edits by deleting up to
// two letters of its own prefix. Words are compared folded (lower case, ё as е); each keeps the written
// form it is best known by and its frequency. Immutable once built; any thread may search it. Its tables
// are flat arrays, on the heap when built or in a compact form mapped from a file.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class SpellingIndex {
public:
    static constexpr std::size_t prefixLength = 5;
    static constexpr int maximumDistance = 2;
    // Longer words are neither indexed nor searched: no typo correction reaches them.
    static constexpr std::size_t maximumWordLength = 40;

    struct Entry {
        std::u16string_view word;  // as written
        float frequency = 0;       // 8 × log2 of occurrences per ten million words
    };
    struct Candidate {
        std::u16string word;  // as written
        float frequency = 0;
        int distance = 0;  // optimal-string-alignment distance of the folded words
        bool operator==(const Candidate&) const = default;
    };

    SpellingIndex() = default;
    // Entries in any order; a folded word listed more than once keeps its highest frequency and the
    // written form of that entry, a lower-case form winning over a capitalised one of the same word. An empty
    // index as soon as `stop` is asked.
    static SpellingIndex build(std::span<const Entry> entries, std::stop_token stop = {});

    // Every word within `distance` (at most `maximumDistance`) edits of `word`, the word itself included,
    // in the index's order.
    std::vector<Candidate> candidates(std::u16string_view word, int distance) const;
    // The frequency of a word (any case, ё or е); none when the index lacks it.
    const float* frequency(std::u16string_view word) const;

    std::size_t size() const { return wordStart_.empty() ? 0 : wordStart_.size() - 1; }
    // The bytes its tables hold.
    std::size_t memoryBytes() const;

    // How long each table of the compact form is: kept apart from the tables (in a file's header), so that
    // reading an index back touches none of its pages.
    struct Lengths {
        std::uint32_t wordStart, frequency, writtenIds, writtenStart, groupStart, bucketStart, bucketGroups;
        std::uint32_t folded, written;  // UTF-16 units
        std::uint32_t reserved;
        std::uint64_t bucketMask;
    };
    Lengths lengths() const;
    // The tables one after another, a multiple of 8 bytes long, to be read back by `fromCompact` in a process
    // on the same kind of processor.
    std::string compact() const;
    // How many bytes the compact tables of these lengths take; none for lengths no index has.
    static std::optional<std::size_t> compactBytes(const Lengths& lengths);
    // The index whose tables are the compact ones at the start of `bytes` (8-aligned, at least `compactBytes`
    // long), read in place and not checked: only bytes checked whole, as a compact file's are, may be given.
    // `owner` keeps `bytes`.
    static SpellingIndex fromCompact(const Lengths& lengths, std::string_view bytes, std::shared_ptr<const void> owner);

    // Lower case and ё as е for Latin and Cyrillic letters; every other character kept.
    static std::u16string folded(std::u16string_view word);
    // Optimal-string-alignment distance, or `limit` + 1 as soon as it must exceed `limit`.
    static int boundedDistance(std::u16string_view a, std::u16string_view b, int limit);

private:
    struct Owned;

    std::u16string_view foldedWord(std::uint32_t id) const;
    std::u16string writtenWord(std::uint32_t id) const;
    // Points the tables at `owned`'s, which the index then keeps.
    void adopt(std::shared_ptr<const Owned> owned);

    // Words sorted by their folded form, which groups the words of one prefix together.
    std::u16string_view folded_;
    std::span<const std::uint32_t> wordStart_;
    std::span<const float> frequency_;
    // Written forms that differ from the folded one, by word id.
    std::span<const std::uint32_t> writtenIds_, writtenStart_;
    std::u16string_view written_;
    // The first word of each prefix group, and one past the last group.
    std::span<const std::uint32_t> groupStart_;
    // Hash buckets of the deletion texts, each listing the groups that leave that text.
    std::span<const std::uint32_t> bucketStart_, bucketGroups_;
    std::uint64_t bucketMask_ = 0;
    std::shared_ptr<const void> storage_;  // what the tables point into
};

}  // namespace tekstush
