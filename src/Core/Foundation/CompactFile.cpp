/*
 * Hashes bytes and whole files piece by piece, and maps a compact file into memory only when its
 * body matches the hash its header leads to. ContentHash mixes eight-byte words and holds back the
 * remainder, so the result depends on the bytes and not on how they were divided between calls.
 * mapCompactFile() reads the header, gets the expected hash through the caller's function, hashes
 * the rest and then maps. write() makes such files.
 */
#include "Core/Foundation/CompactFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

namespace tekstush {

namespace {

constexpr std::uint64_t spread = 0x9fb21c651e98df25ULL;
constexpr std::uint64_t stir = 0xc2b2ae3d27d4eb4fULL;

// Multiplication carries changes only towards the higher bits; the shifts between bring them back
// down.
std::uint64_t finished(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

void ContentHash::mixWord(std::uint64_t word) {
    state_ = std::rotl(state_ ^ (word * spread), 29) * stir;
}

void ContentHash::add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    length_ += size;
    // Completes the held-back word first. After 5 bytes, a call with 6 uses 3 to fill the word and
    // holds the other 3.
    if (pendingSize_ > 0) {
        const std::size_t taken = std::min(size, sizeof pending_ - pendingSize_);
        std::memcpy(pending_ + pendingSize_, bytes, taken);
        pendingSize_ += taken;
        bytes += taken;
        size -= taken;
        // Going on would reset `pendingSize_` to zero and lose the held bytes.
        if (pendingSize_ < sizeof pending_) return;
        std::uint64_t word;
        std::memcpy(&word, pending_, sizeof word);
        mixWord(word);
        pendingSize_ = 0;
    }
    for (; size >= 8; bytes += 8, size -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        mixWord(word);
    }
    std::memcpy(pending_, bytes, size);
    pendingSize_ = size;
}

// Works on a copy of the state, so more can be added afterwards. The tail is padded with zeros,
// and mixing in the length keeps it distinct from content that really ends in zeros.
std::uint64_t ContentHash::value() const {
    std::uint64_t h = state_;
    if (pendingSize_ > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, pending_, pendingSize_);
        h = std::rotl(h ^ (word * spread), 29) * stir;
    }
    return finished(h ^ length_);
}

std::uint64_t contentHash(std::string_view bytes) {
    ContentHash hash;
    hash.add(bytes);
    return hash.value();
}

namespace {

constexpr std::size_t readPiece = 1 << 16;

// Adds the rest of the file to `hash`, a piece at a time through `buffer`; the bytes read, none on a failed read
// or a file that grew past the size it stated.
std::optional<std::uint64_t> hashRest(RegularFile& file, ContentHash& hash, char* buffer, std::uint64_t read) {
    for (;;) {
        const auto n = file.read(buffer, readPiece);
        if (!n) return std::nullopt;
        if (*n == 0) return read;
        hash.add(buffer, *n);
        read += *n;
        // Stops reading a file that keeps growing; one that ends early is caught by the callers,
        // which compare the total with the size.
        if (read > file.size()) return std::nullopt;
    }
}

}  // namespace

std::optional<std::uint64_t> fileContentHash(const std::filesystem::path& path, std::uint64_t maxBytes) {
    auto file = RegularFile::open(path, maxBytes);
    if (!file) return std::nullopt;
    const auto buffer = std::make_unique_for_overwrite<char[]>(readPiece);
    ContentHash hash;
    const auto read = hashRest(*file, hash, buffer.get(), 0);
    if (!read || *read != file->size()) return std::nullopt;
    return hash.value();
}

std::optional<MappedFile> mapCompactFile(
    const std::filesystem::path& path, std::uint64_t maxBytes, std::size_t headerBytes,
    const std::function<std::optional<std::uint64_t>(std::string_view)>& bodyHash) {
    auto file = RegularFile::open(path, maxBytes);
    if (!file || file->size() < headerBytes) return std::nullopt;
    // Serves the header first and the body pieces after it, so it must fit the larger.
    const auto buffer = std::make_unique_for_overwrite<char[]>(std::max(readPiece, headerBytes));
    std::uint64_t read = 0;
    // A read may return less than asked for; an end of file inside the header is a failure.
    while (read < headerBytes) {
        const auto n = file->read(buffer.get() + read, headerBytes - read);
        if (!n || *n == 0) return std::nullopt;
        read += *n;
    }
    // Must come before hashRest(), which overwrites the buffer this view points into.
    const auto expected = bodyHash(std::string_view(buffer.get(), headerBytes));
    if (!expected) return std::nullopt;
    ContentHash body;
    const auto whole = hashRest(*file, body, buffer.get(), read);
    if (!whole || *whole != file->size() || body.value() != *expected) return std::nullopt;
    // Hands on the file already open instead of opening the path again, so the file mapped is the
    // one just hashed.
    auto mapped = MappedFile::map(std::move(*file));
    if (!mapped) return std::nullopt;
    return std::move(*mapped);
}

namespace compactFile {

void noteUnreadable(const std::filesystem::path& path, const Logger& log, std::string_view what) {
    // A copy that does not exist is not reported; the error code overload keeps a failed check
    // from throwing.
    std::error_code error;
    if (std::filesystem::exists(path, error)) log.notice("The compact copy of {} is damaged or out of date", what);
}

bool write(const std::filesystem::path& path, std::string_view bytes, const Logger& log, std::string_view what) {
    // The file is written only if the folder is there, and the log gets the error of whichever
    // step failed.
    auto made = ensureFolder(path.parent_path());
    if (made) made = writeFileAtomically(path, bytes);
    if (!made) log.error("The compact copy of {} could not be made: {}", what, made.error().message);
    return made.has_value();
}

}  // namespace compactFile

}  // namespace tekstush
