#pragma once
// The "history.json" document: what a load reads from it, and the writer that saves a snapshot of the
// history on the file queue.
//
// A text longer than `externalTextUnits` lives in "Texts/<hash>.txt" beside the document, written once; its
// item keeps the first `textPrefixUnits` of it under "text" and the hash under "textFile", so that the
// document stays small and a reader that knows nothing of "textFile" still finds every key it requires.

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Time.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tekstush {

namespace HistoryFormat {
// Anything larger than this is not a file this program wrote: twelve hundred items of a mebibyte fit.
inline constexpr std::size_t maximumFileBytes = std::size_t{1536} << 20;
inline constexpr std::size_t externalTextUnits = 8192;
inline constexpr std::size_t textPrefixUnits = 1000;
inline constexpr std::int64_t maximumCount = 1'000'000'000;
// 1970-01-01 in seconds since 2001-01-01: no copy is older.
inline constexpr double earliestDate = -978307200;

std::filesystem::path textFolder(const std::filesystem::path& document);
std::filesystem::path textFile(const std::filesystem::path& document, std::string_view hash);
}  // namespace HistoryFormat

// An item this version cannot read, kept as its JSON and written back unchanged.
struct UnreadableItem {
    std::string json;
    std::optional<Date> lastActivity;  // from its dates, when they can be read
    bool inCollection = false;
    std::optional<std::string> textFile;
};

struct LoadedHistory {
    struct Item {
        ClipboardItem item;
        std::string foreignKeys;              // members of a newer version: `,"key":value…`
        std::optional<std::string> textFile;  // the hash of a text kept in its own file
    };
    std::vector<Item> items;  // in file order
    std::vector<UnreadableItem> unreadable;
    std::vector<std::u16string> collections;
    std::map<std::u16string, std::string> icons;
    std::string foreignKeys;  // top-level members of a newer version
    bool redetect = false;    // kinds from an older detection
    std::size_t renumbered = 0;
    std::size_t clamped = 0;
};

// Why a document as a whole cannot be read.
struct HistoryRejected {
    std::string reason;
};

// Reads every item that can be read; dates are clamped to [earliestDate, now] and counts to
// [0, maximumCount]. Throws HistoryRejected when the document is no history at all.
LoadedHistory decodeHistory(std::string_view bytes, Date now, const std::filesystem::path& document);
// The same through a tree of the whole document: slower, and the reference the quick reading is held to.
LoadedHistory decodeHistoryStrictly(std::string_view bytes, Date now, const std::filesystem::path& document);

// What one save writes, taken on the main queue.
struct HistorySnapshot {
    struct Entry {
        ClipboardItem item;  // without its text when `token` is set
        std::string foreignKeys;
        std::uint64_t token = 0;  // names a text kept in its own file; 0 when inline
        ItemText text;            // that text, until the writer has it
    };
    std::uint64_t sequence = 0;
    std::vector<Entry> items;
    std::vector<std::string> unreadable;
    std::vector<std::u16string> collections;
    std::map<std::u16string, std::string> icons;
    std::string foreignKeys;
    std::unordered_set<std::string> keptTextFiles;  // hashes unreadable items refer to
};

// Lives on the file queue once the history has loaded.
class HistoryWriter {
public:
    explicit HistoryWriter(std::filesystem::path document) : document_(std::move(document)) {}

    // Writes the document, and first every text file it needs. Gives the tokens whose texts are in files
    // now, or why the save failed, in Russian for the user (logged too). A snapshot older than one written
    // before is skipped.
    std::expected<std::vector<std::uint64_t>, std::string> write(const HistorySnapshot& snapshot);
    // A text the loaded document already keeps in a file, and its beginning there.
    void know(std::uint64_t token, std::string hash, std::u16string_view beginning);
    // Removes the text files that neither `keeping` nor a save since names.
    void removeOrphanTexts(std::unordered_set<std::string> keeping) const;

private:
    struct Known {
        std::string hash;
        std::string prefixJson;
    };
    std::filesystem::path document_;
    std::unordered_map<std::uint64_t, Known> known_;
    std::unordered_set<std::string> writtenHashes_;  // by the last save
    std::uint64_t lastSequence_ = 0;
    std::string buffer_;
};

// The compact JSON string of a text; a lone surrogate becomes U+FFFD.
void appendJsonString(std::string& out, std::u16string_view text);

}  // namespace tekstush
