#pragma once
// A DICT database as dictd keeps it: an index of headwords with base-64 offsets and lengths, and the
// articles in a plain file or a dictzip file (gzip cut into chunks that inflate on their own).

#include "Core/Foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class DictDatabase {
public:
    // The file names without their endings: `<base>.index` and `<base>.dict.dz` or `<base>.dict`.
    explicit DictDatabase(std::filesystem::path base);
    ~DictDatabase();
    DictDatabase(DictDatabase&&) noexcept;
    DictDatabase& operator=(DictDatabase&&) noexcept;

    const std::filesystem::path& base() const { return base_; }

    // The articles of the headword, compared without regard to ASCII case, in index order; the
    // database's own "00database" entries are never returned. Fails when the files are unreadable or
    // damaged.
    Result<std::vector<std::string>> articles(std::string_view headword) const;

    // Largest article read; longer index entries are taken as damage.
    static constexpr std::uint64_t largestArticle = 1 << 20;

private:
    struct Data;
    std::filesystem::path base_;
    mutable std::unique_ptr<Data> data_;  // opened on first use
};

// Reads an article range of the uncompressed text out of a dictzip file: `headerBytes` holds at least the
// file's gzip header, `read` gives bytes of the file.
using DictzipReader = std::function<std::optional<std::string>(std::uint64_t offset, std::uint64_t length)>;
Result<std::string> readDictzip(std::string_view headerBytes, std::uint64_t offset, std::uint64_t length,
                                const DictzipReader& read);
// The same over a whole file in memory.
Result<std::string> readDictzip(std::string_view file, std::uint64_t offset, std::uint64_t length);
// The index's numbers: base 64 over A-Z a-z 0-9 + /.
std::optional<std::uint64_t> decodeDictNumber(std::string_view text);

}  // namespace tekstush
