#pragma once
// The program's own read-only tables kept in the cache folder as compact files: written once from their
// sources, then mapped at every start instead of built on the heap. A compact file begins with a header of
// the caller's format that names the hash of the rest (the body); a file whose body does not hash to it is
// refused, so a truncated or damaged copy is made again rather than read.

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

namespace tekstush {

// A 64-bit hash of bytes given piece by piece: the same value however they are split. For telling a damaged
// file or a changed source, not for resisting anyone who writes the user's files.
class ContentHash {
public:
    void add(const void* data, std::size_t size);
    void add(std::string_view bytes) { add(bytes.data(), bytes.size()); }
    void add(std::u16string_view text) { add(text.data(), text.size() * sizeof(char16_t)); }
    template <class T>
    requires std::is_arithmetic_v<T>
    void addValue(T value) { add(&value, sizeof value); }
    std::uint64_t value() const;

private:
    void mixWord(std::uint64_t word);

    std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
    std::uint64_t length_ = 0;
    unsigned char pending_[8] = {};
    std::size_t pendingSize_ = 0;
};

std::uint64_t contentHash(std::string_view bytes);
// The hash of a whole file's bytes as contentHash gives it, read a piece at a time; none when the file cannot be
// read whole (missing, not a regular file, larger than `maxBytes`).
std::optional<std::uint64_t> fileContentHash(const std::filesystem::path& path, std::uint64_t maxBytes);

// Maps the compact file at `path` when its first `headerBytes` bytes are a header `bodyHash` accepts and the
// bytes after them hash to the value it gives; none otherwise (missing, short, refused, damaged). The body is
// checked by reading the file, not through the mapping, so that none of its pages stays in the process's memory
// until a look-up needs it.
std::optional<MappedFile> mapCompactFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                                         std::size_t headerBytes,
                                         const std::function<std::optional<std::uint64_t>(std::string_view)>& bodyHash);

namespace compactFile {
// Logs a copy at `path` that was there but could not be read as damaged or out of date.
void noteUnreadable(const std::filesystem::path& path, const Logger& log, std::string_view what);
// Writes the copy (the folder 0700 when missing, the file 0600 by atomic rename); logs a failure.
bool write(const std::filesystem::path& path, std::string_view bytes, const Logger& log, std::string_view what);
}  // namespace compactFile

// A table read through its compact copy at `path`: `map()` gives the copy's table when the copy is whole and was
// made from the same sources. Otherwise (a copy there is logged as damaged or out of date) `build()` makes the table
// on the heap, and its copy `compact(table)` is written and mapped in its place. The heap's table stays when no copy
// can be written or read back; nothing is written when `build` gives nothing. `what` names the table in the log.
// The tables are anything that tests as present or missing: a pointer, an optional.
template <class Map, class Build, class Compact>
auto mappedOrBuilt(const std::filesystem::path& path, const Logger& log, std::string_view what, Map map, Build build,
                   Compact compact) -> decltype(build()) {
    if (auto found = map()) return found;
    compactFile::noteUnreadable(path, log, what);
    auto built = build();
    if (!built || !compactFile::write(path, compact(*built), log, what)) return built;
    if (auto found = map()) return found;
    return built;
}

}  // namespace tekstush
