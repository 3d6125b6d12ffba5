#pragma once
// Restores the letter ё in a word typed with е, from a list of stems with their endings
// (YoWords.txt: certain words; YoHomographs.txt: words valid with е and with ё).
//
// List format: one entry a line; "#" in the first column makes a comment; the stem, then after the first
// tab the endings field: alternatives separated by "|", written with ё where they have it, an empty one
// standing for the bare stem (no field: only the bare stem). A stem with a capital initial applies only
// to words typed with one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tekstush {

class YoDictionary {
public:
    YoDictionary() = default;
    explicit YoDictionary(std::u16string_view text);

    // The word spelled with ё in the typed word's letter case, or nothing. Pure; any thread.
    std::optional<std::u16string> yoForm(std::u16string_view word) const;

    bool empty() const { return entries_.empty(); }

    // <name>.txt from the program's resources; a missing or unreadable file logs one error line and gives
    // an empty dictionary, which turns only that list's rule off.
    static YoDictionary resource(std::string_view name);

    // The shared lists, each read once on first use from any thread (a second caller waits for the first).
    static const YoDictionary& bundled();
    static const YoDictionary& homographs();

private:
    struct Entry {
        std::u16string stem;
        std::u16string endings;
    };

    static std::optional<std::u16string> applyingCase(const std::vector<std::u16string_view>& typed,
                                                      std::u16string_view form);

    std::unordered_map<std::u16string, std::vector<Entry>> entries_;
};

}  // namespace tekstush
