#pragma once
// The read-only word frequencies completions draw their dictionary words from: one table per
// language, sorted by folded key, searched by binary search only.

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class FrequencyDictionary {
public:
    // Three parallel arrays; entries sharing a key are adjacent.
    struct Table {
        std::vector<std::u16string> keys;   // folded, ascending by code point
        std::vector<std::u16string> words;  // as written in the resource
        std::vector<float> weights;         // positive

        struct Range {
            std::size_t lo = 0, hi = 0;
            bool empty() const { return lo >= hi; }
            std::size_t size() const { return hi - lo; }
        };
        // The entries whose key starts with `prefix` (already folded).
        Range range(std::u16string_view prefix) const;
        // The summed weight of the entries whose key is `key` (already folded); 0 when none.
        float weight(std::u16string_view key) const;
        std::size_t size() const { return keys.size(); }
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
