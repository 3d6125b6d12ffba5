#pragma once
// Restores the letter ё in a word typed with е, from a list of stems with their endings
// (YoWords.txt: certain words; YoHomographs.txt: words valid with е and with ё).
//
// List format: one entry a line; "#" in the first column makes a comment; the stem, then after the first
// tab the endings field: alternatives separated by "|", written with ё where they have it, an empty one
// standing for the bare stem (no field: only the bare stem). A stem with a capital initial applies only
// to words typed with one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tekstush {

class YoDictionary {
public:
    YoDictionary() = default;
    explicit YoDictionary(std::u16string_view text);

    // The word spelled with ё in the typed word's letter case, or nothing. Pure; any thread.
    std::optional<std::u16string> yoForm(std::u16string_view word) const;

    bool empty() const { return tables_.keyEnds.empty(); }

    // <name>.txt from the program's resources; a missing or unreadable file logs one error line and gives
    // an empty dictionary, which turns only that list's rule off.
    static YoDictionary resource(std::string_view name);
    // The list at `list` through its compact copy at `compact`: mapped when it was made from these same bytes,
    // otherwise read onto the heap, written there (0600, its folder 0700) and mapped. A damaged, cut or outdated
    // copy is made again; the list stays on the heap when no copy can be written.
    static YoDictionary load(const std::filesystem::path& list, const std::filesystem::path& compact);
    // The compact copy of this list, made from a list of this hash.
    std::string compact(std::uint64_t sources) const;
    // Whether the tables are a compact copy's, mapped.
    bool isMapped() const { return mapped_; }

    // The shared lists, each read once on first use from any thread (a second caller waits for the first).
    static const YoDictionary& bundled();
    static const YoDictionary& homographs();

private:
    // The stems keyed by their letters in lower case with е for ё, in an open-addressed table. The texts lie end
    // to end in `text`: first the keys, then each key's entries in the list's order, an entry as its stem, its
    // endings field and the same field folded as the keys are; each table gives where its texts end. Everything
    // read is checked against the tables' bounds: a mapped copy is only as sound as the file.
    struct Tables {
        std::span<const std::uint32_t> slots;       // a key's number + 1 at its hash's place or after; 0 for none
        std::span<const std::uint32_t> keyEnds;     // per key: where its text ends
        std::span<const std::uint32_t> entryEnds;   // per key: where its entries end
        std::span<const std::uint32_t> entryParts;  // per entry: where its stem, its field and the folded one end
        std::u16string_view text;
    };
    struct Entry {
        std::u16string_view stem, endings, folded;
    };

    // The list at `list` on the heap; none, logged, when it cannot be read.
    static std::optional<YoDictionary> read(const std::filesystem::path& list);
    static std::optional<YoDictionary> mapped(const std::filesystem::path& path, std::uint64_t sources);
    std::optional<std::uint32_t> key(std::u16string_view folded) const;
    std::optional<Entry> entry(std::uint32_t number) const;
    static std::optional<std::u16string> applyingCase(std::span<const std::u16string_view> typed,
                                                      std::u16string_view form);

    Tables tables_;
    std::shared_ptr<const void> storage_;  // the heap's tables or the mapping
    bool mapped_ = false;
};

}  // namespace tekstush
