// The spelling service's answer is outside input: any bytes give a failure or a correction whose issues lie
// ascending and apart inside the text, each over the word it names, with a short list of distinct suggestions,
// and never take long (the run's time-out is short and its inputs long; see flags).
// The input is the answer, the part break, then the checked text as UTF-8.

#include "Core/Foundation/Text.h"
#include "Core/Panel/YandexSpeller.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

using namespace tekstush;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const auto [answer, text] = fuzz::twoParts(bytes, size);
    const RichText source = RichText::plainText(utf16(text));
    const auto correction = YandexSpeller::correction(answer, source);
    if (!correction) return 0;
    if (correction->source != source || correction->choices != std::vector<int>(correction->issues.size(), 0))
        std::abort();
    std::int64_t end = 0;
    for (const TextIssue& issue : correction->issues) {
        const std::int64_t at = issue.range.location, length = issue.range.length;
        if (at < end || length <= 0 || at + length > static_cast<std::int64_t>(source.string.size())) std::abort();
        if (source.string.compare(static_cast<std::size_t>(at), static_cast<std::size_t>(length), issue.word) != 0)
            std::abort();
        end = at + length;
        if (issue.suggestions.size() > YandexSpeller::mostSuggestions) std::abort();
        const std::set<std::u16string> distinct(issue.suggestions.begin(), issue.suggestions.end());
        if (distinct.size() != issue.suggestions.size() || distinct.contains(u"") || distinct.contains(issue.word))
            std::abort();
    }
    // Whatever the answer, a stop ends the mapping with no result.
    if (YandexSpeller::correction(answer, source, [] { return true; }) && !correction->issues.empty()) std::abort();
    return 0;
}
