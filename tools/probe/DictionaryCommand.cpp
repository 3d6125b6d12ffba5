// dictionary PREFIX [LIMIT]: the heaviest entries of the shipped frequency dictionary that start with
// PREFIX (folded: lower case, ё as е), in the prefix's language, with their weights.

#include "Core/Foundation/Text.h"
#include "Core/Suggestions/FrequencyDictionary.h"
#include "Core/Suggestions/SuggestionText.h"
#include "probe/Probe.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tekstush {
namespace TEKSTUSH_PROBE_FILE {

// Lists the dictionary words under a prefix by falling weight. The folded prefix selects the
// language table and then a range of entries in it; the indices of that range are sorted, and the
// first of them are printed with their weights.
int run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: dictionary PREFIX [LIMIT]\n");
        return 2;
    }
    const std::u16string prefix = SuggestionText::fold(utf16(args[0]));
    const std::size_t limit = args.size() > 1 ? std::stoul(args[1]) : 10;
    // One Cyrillic character selects the Russian table; a prefix without any, digits included,
    // goes to the English one.
    const bool cyrillic = std::ranges::any_of(prefix, [](char16_t c) { return c >= 0x400 && c <= 0x4FF; });
    const auto* table =
        FrequencyDictionary::bundled().table(cyrillic ? LayoutLanguage::russian : LayoutLanguage::english);
    if (!table) {
        std::printf("no table\n");
        return 1;
    }
    const auto range = table->range(prefix);
    std::vector<std::size_t> entries;
    // The range is half open: hi is not part of it, and lo equal to hi gives "0 entries".
    for (std::size_t i = range.lo; i < range.hi; ++i) entries.push_back(i);
    // Sorts indices and leaves the shared table as it is. Equal weights keep table order: weights
    // 3, 7, 7 at 10, 11, 12 give 11, 12, 10.
    std::ranges::stable_sort(entries,
                             [table](std::size_t a, std::size_t b) { return table->weights[a] > table->weights[b]; });
    // Counts all matches, not just those listed below.
    std::printf("%zu entries\n", entries.size());
    for (std::size_t i = 0; i < std::min(limit, entries.size()); ++i)
        std::printf("%s\t%g\n", utf8(table->word(entries[i])).c_str(), table->weights[entries[i]]);
    return 0;
}

const probe::Registration registration{"dictionary", "PREFIX [LIMIT]",
                                       "heaviest frequency-dictionary words for a prefix", run};

}  // namespace TEKSTUSH_PROBE_FILE
}  // namespace tekstush
