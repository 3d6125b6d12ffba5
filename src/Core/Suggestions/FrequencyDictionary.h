#pragma once
// The read-only word frequencies completions draw their dictionary words from: one table per
// language, sorted by folded key, searched by binary search only.

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class FrequencyDictionary {
public:
    // Entries sharing a key are adjacent. The keys and words of all entries sit one after another in
    // two texts, so that a table of a quarter million words is a few blocks of memory: the dictionary's own,
    // or a compact file mapped read-only.
    struct Table {
        std::u16string_view keyText, wordText;
        std::span<const std::uint32_t> keyEnds, wordEnds;  // where each entry's key and word end
        std::span<const float> weights;                    // positive

        // Folded, ascending by code point.
        std::u16string_view key(std::size_t i) const { return slice(keyText, keyEnds, i); }
        // As written in the resource.
        std::u16string_view word(std::size_t i) const { return slice(wordText, wordEnds, i); }

        struct Range {
            std::size_t lo = 0, hi = 0;
            bool empty() const { return lo >= hi; }
            std::size_t size() const { return hi - lo; }
        };
        // The entries whose key starts with `prefix` (already folded).
        Range range(std::u16string_view prefix) const;
        // The summed weight of the entries whose key is `key` (already folded); 0 when none.
        float weight(std::u16string_view key) const;
        std::size_t size() const { return weights.size(); }

    private:
        static std::u16string_view slice(std::u16string_view text, std::span<const std::uint32_t> ends, std::size_t i) {
            const std::size_t from = i == 0 ? 0 : ends[i - 1];
            return text.substr(from, ends[i] - from);
        }
    };

    FrequencyDictionary() = default;
    // Parses the front-coded resource text (UTF-8); malformed lines are skipped.
    static FrequencyDictionary parse(std::string_view text);
    static const FrequencyDictionary& none();
    // The shipped dictionary, loaded once from any thread through its compact copy in the cache folder;
    // `none` when missing or unreadable.
    static const FrequencyDictionary& bundled();
    // Loads a file as `bundled` does, logging what it logs, on the heap.
    static FrequencyDictionary loadFile(const std::filesystem::path& path);
    // Loads a file through its compact copy `compact`, mapped: made from the file (0600, its folder 0700) when
    // missing, damaged or made from another version of the file. On the heap when the copy cannot be made.
    static FrequencyDictionary loadFile(const std::filesystem::path& path, const std::filesystem::path& compact);

    const Table* table(LayoutLanguage language) const;
    const std::map<LayoutLanguage, Table>& tables() const { return tables_; }
    // Whether the tables are a compact file's, mapped.
    bool isMapped() const { return mapped_; }
    // Tells dictionaries made from different sources apart, for what is made from them and kept: a loaded
    // file's size and modification time, else a hash of the tables themselves.
    std::uint64_t fingerprint() const;

    // The compact form of the tables, stamped with the source's `size` and modification time (`modified`).
    std::string compact(std::uint64_t size, std::int64_t modified) const;

private:
    struct Owned;
    // The tables of the compact copy at `path` made from a source of this size and modification time; none when
    // the copy is missing, damaged, cut short or made from another source.
    static std::optional<FrequencyDictionary> mapCompact(const std::filesystem::path& path, std::uint64_t size,
                                                         std::int64_t modified);

    std::map<LayoutLanguage, Table> tables_;
    std::shared_ptr<const void> storage_;  // what the tables' views point into
    bool mapped_ = false;
    std::optional<std::uint64_t> sourceStamp_;  // of a loaded file
};

// Orders UTF-16 texts by code point, as the resource is sorted.
bool codePointLess(std::u16string_view a, std::u16string_view b);

}  // namespace tekstush
