/*
 * Turns a plain text list into words, one for each line that is neither blank nor a comment. The
 * shipped list goes from load through parse once, on the first call of bundled, and later calls
 * return the same vector.
 */
#include "Core/Autocorrect/ExtraWords.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Resources.h"
#include "Core/Foundation/Text.h"

namespace tekstush::ExtraWords {

namespace {

constexpr std::size_t maximumBytes = 4 * 1024 * 1024;

}  // namespace

std::vector<std::u16string> parse(std::u16string_view text) {
    std::vector<std::u16string> words;
    std::size_t start = 0;
    // The bound includes text.size() so that a last line without a newline is still read; after it
    // start is past the end and the loop stops. A "#" counts as a comment mark only as the first
    // character after trimming.
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view line = text.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(u" \t");
        if (first != std::u16string_view::npos) {
            line = line.substr(first, line.find_last_not_of(u" \t") + 1 - first);
            if (line.front() != u'#') words.emplace_back(line);
        }
        start = end + 1;
    }
    return words;
}

std::vector<std::u16string> load(const std::filesystem::path& path) {
    const auto text = readResourceText(path, maximumBytes, Log::autocorrect, "ExtraWords.txt",
                                       "jargon is unknown to the spell checker");
    if (!text) return {};
    return parse(*text);
}

const std::vector<std::u16string>& bundled() {
    static const auto& words = keptForTheRun(load(resourceFile("ExtraWords.txt")));
    return words;
}

}  // namespace tekstush::ExtraWords
