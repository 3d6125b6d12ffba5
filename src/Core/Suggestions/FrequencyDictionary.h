#pragma once
// The read-only word frequencies completions draw their dictionary words from: one table per
// language, sorted by folded key, searched by binary search only.

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class FrequencyDictionary {
public:
    // Entries sharing a key are adjacent. The keys and words of all entries sit one after another in
    // two texts, so that a table of a quarter million words is a few blocks of memory.
    struct Table {
        std::u16string keyText, wordText;
        std::vector<std::uint32_t> keyEnds, wordEnds;  // where each entry's key and word end
        std::vector<float> weights;                    // positive

        // Folded, ascending by code point.
        std::u16string_view key(std::size_t i) const { return slice(keyText, keyEnds, i); }
        // As written in the resource.
        std::u16string_view word(std::size_t i) const { return slice(wordText, wordEnds, i); }
        void add(std::u16string_view key, std::u16string_view word, float weight);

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
        static std::u16string_view slice(const std::u16string& text, const std::vector<std::uint32_t>& ends,
                                         std::size_t i) {
            const std::size_t from = i == 0 ? 0 : ends[i - 1];
            return std::u16string_view(text).substr(from, ends[i] - from);
        }
    };

    FrequencyDictionary() = default;
    // Parses the front-coded resource text (UTF-8); malformed lines are skipped.
    static FrequencyDictionary parse(std::string_view text);
    static const FrequencyDictionary& none();
    // The shipped dictionary, loaded once from any thread; `none` when missing or unreadable.
    static const FrequencyDictionary& bundled();
    // Loads a file as `bundled` does, logging what it logs.
    static FrequencyDictionary loadFile(const std::filesystem::path& path);

    const Table* table(LayoutLanguage language) const;
    const std::map<LayoutLanguage, Table>& tables() const { return tables_; }

private:
    std::map<LayoutLanguage, Table> tables_;
};

// Orders UTF-16 texts by code point, as the resource is sorted.
bool codePointLess(std::u16string_view a, std::u16string_view b);

}  // namespace tekstush
