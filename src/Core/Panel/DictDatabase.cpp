/*
 * Finds a headword by scanning the index in memory line by line, then reads each matching article
 * from disk, directly or through dictzip. The first call for articles loads the index and, for a
 * compressed dictionary, the start of its file; later calls reuse these or the recorded error. For
 * dictzip, the chunk table in the gzip header maps a range of uncompressed text to a run of
 * chunks, which are read in one piece, inflated one by one and cut to the range.
 */
#include "Core/Panel/DictDatabase.h"

#include "Core/Foundation/Files.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>

namespace tekstush {
namespace {

constexpr std::size_t largestIndex = 64u << 20;

// Reads two bytes, low one first. The caller must have checked that both lie inside the text. The
// casts to unsigned char keep a byte above 127 from being sign-extended.
std::uint16_t le16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

struct DictzipHeader {
    std::size_t dataStart = 0;
    // Uncompressed bytes per chunk; the last chunk may hold fewer.
    std::uint64_t chunkLength = 0;
    std::vector<std::uint64_t> chunkOffsets;  // into the file, one past the last = end of the last chunk
};

// Walks the gzip header in its stored order: ten fixed bytes, extra field, name, comment,
// checksum. The chunk table comes before the optional parts, so the offsets are first summed from
// zero and moved by the start of the data at the end.
Result<DictzipHeader> parseHeader(std::string_view file) {
    const auto damaged = failure("Файл словаря повреждён");
    if (file.size() < 10 || static_cast<unsigned char>(file[0]) != 0x1f ||
        static_cast<unsigned char>(file[1]) != 0x8b || file[2] != 8)
        return damaged;
    const auto flags = static_cast<unsigned char>(file[3]);
    if (!(flags & 0x04)) return damaged;  // no extra field: a plain gzip file without random access
    std::size_t at = 10;
    if (at + 2 > file.size()) return damaged;
    const std::size_t extraLength = le16(file, at);
    at += 2;
    if (at + extraLength > file.size()) return damaged;
    std::string_view extra = file.substr(at, extraLength);
    at += extraLength;

    DictzipHeader header;
    bool found = false;
    // Each subfield has two identifying bytes, a two-byte length and that many bytes of content.
    // Those other than RA are stepped over.
    for (std::size_t sub = 0; sub + 4 <= extra.size();) {
        std::size_t length = le16(extra, sub + 2);
        if (sub + 4 + length > extra.size()) return damaged;
        if (extra[sub] == 'R' && extra[sub + 1] == 'A' && length >= 6) {
            std::string_view field = extra.substr(sub + 4, length);
            header.chunkLength = le16(field, 2);
            std::size_t count = le16(field, 4);
            // Six fixed bytes come before the table, which has two bytes per chunk, so a table of
            // 3 chunks needs a field of at least 12 bytes. A chunk length of zero is refused
            // because readDictzip divides by it.
            if (header.chunkLength == 0 || 6 + 2 * count > field.size()) return damaged;
            header.chunkOffsets.reserve(count + 1);
            // A running sum of compressed sizes: 100, 80 and 90 give 0, 100, 180 and 270. If the
            // data starts at 40, these end up as 40, 140, 220 and 310.
            header.chunkOffsets.push_back(0);
            for (std::size_t i = 0; i < count; ++i)
                header.chunkOffsets.push_back(header.chunkOffsets.back() + le16(field, 6 + 2 * i));
            found = true;
        }
        sub += 4 + length;
    }
    if (!found) return damaged;
    // Moves past one zero-terminated string. The name must be skipped before the comment, since
    // each call starts where the previous one stopped.
    auto skipZeroTerminated = [&] {
        auto end = file.find('\0', at);
        if (end == std::string_view::npos) return false;
        at = end + 1;
        return true;
    };
    if ((flags & 0x08) && !skipZeroTerminated()) return damaged;  // name
    if ((flags & 0x10) && !skipZeroTerminated()) return damaged;  // comment
    if (flags & 0x02) at += 2;                                    // header checksum
    header.dataStart = at;
    for (auto& offset : header.chunkOffsets) offset += at;
    return header;
}

Result<std::string> inflateChunk(std::string_view compressed, std::uint64_t expected) {
    z_stream stream{};
    // Negative window bits select raw deflate data, because a chunk has no gzip or zlib header of
    // its own.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return failure("Файл словаря повреждён");
    std::string out(expected, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int code = inflate(&stream, Z_SYNC_FLUSH);
    std::size_t produced = out.size() - stream.avail_out;
    inflateEnd(&stream);
    // A chunk before the last does not end the deflate stream, so Z_OK is as good a result as
    // Z_STREAM_END. Output shorter than expected is let through here; readDictzip compares the
    // total with the range it needs.
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) return failure("Файл словаря повреждён");
    out.resize(produced);
    return out;
}

// Line of the index: headword, offset, length separated by tabs.
struct IndexLine {
    // Points into the line that was parsed, so it is valid only while the index text lives.
    std::string_view headword;
    std::uint64_t offset = 0, length = 0;
};

// For the line "cat\tBA\tK" the result is headword "cat", offset 64 and length 10. A line with
// fewer than two tabs or a malformed number gives nothing, and the caller skips it.
std::optional<IndexLine> parseIndexLine(std::string_view line) {
    auto first = line.find('\t');
    if (first == std::string_view::npos) return std::nullopt;
    auto second = line.find('\t', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto third = line.find('\t', second + 1);  // some indices carry one more column
    auto offset = decodeDictNumber(line.substr(first + 1, second - first - 1));
    auto length =
        decodeDictNumber(line.substr(second + 1, third == std::string_view::npos ? line.npos : third - second - 1));
    if (!offset || !length) return std::nullopt;
    return IndexLine{line.substr(0, first), *offset, *length};
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Only ASCII letters are folded. Others compare byte for byte, so a Cyrillic
               // headword has to match in case as well.
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

std::optional<std::uint64_t> decodeDictNumber(std::string_view text) {
    // Ten digits of six bits make 60 bits, so the value cannot overflow 64.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= 'A' && c <= 'Z')
            digit = c - 'A';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            digit = c - '0' + 52;
        else if (c == '+')
            digit = 62;
        else if (c == '/')
            digit = 63;
        else
            return std::nullopt;
        // The most significant digit comes first: "BA" is 1 * 64 + 0 = 64.
        value = value * 64 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

Result<std::string> readDictzip(std::string_view file, std::uint64_t offset, std::uint64_t length) {
    return readDictzip(file, offset, length,
                       [file](std::uint64_t at, std::uint64_t count) -> std::optional<std::string> {
                           // Written as a subtraction, so that a huge count cannot wrap the sum
                           // around and pass.
                           if (at > file.size() || count > file.size() - at) return std::nullopt;
                           return std::string(file.substr(at, count));
                       });
}

Result<std::string> readDictzip(std::string_view headerBytes, std::uint64_t offset, std::uint64_t length,
                                const DictzipReader& read) {
    auto header = parseHeader(headerBytes);
    if (!header) return std::unexpected(header.error());
    const std::uint64_t chunks = header->chunkOffsets.size() - 1;
    // Must come before the division below, where a zero length at offset 0 would wrap below zero.
    if (length == 0) return std::string();
    // With chunks of 1000 bytes, offset 2500 and length 700 give first = 2 and last = 3199 / 1000
    // = 3. Both chunks inflate to 2000 bytes in all, and the article is cut out from position 500.
    const std::uint64_t first = offset / header->chunkLength, last = (offset + length - 1) / header->chunkLength;
    if (last >= chunks) return failure("Файл словаря повреждён");
    // The table has one entry more than there are chunks, so last + 1 is a valid index even for
    // the final chunk.
    auto bytes = read(header->chunkOffsets[first], header->chunkOffsets[last + 1] - header->chunkOffsets[first]);
    if (!bytes) return failure("Файл словаря повреждён");
    std::string text;
    for (std::uint64_t chunk = first; chunk <= last; ++chunk) {
        std::string_view compressed =
            std::string_view(*bytes).substr(header->chunkOffsets[chunk] - header->chunkOffsets[first],
                                            header->chunkOffsets[chunk + 1] - header->chunkOffsets[chunk]);
        auto inflated = inflateChunk(compressed, header->chunkLength);
        if (!inflated) return std::unexpected(inflated.error());
        text += *inflated;
    }
    const std::uint64_t skip = offset - first * header->chunkLength;
    // Checked against what was really inflated, since a chunk can yield less than the chunk
    // length.
    if (skip + length > text.size()) return failure("Файл словаря повреждён");
    return text.substr(skip, length);
}

namespace {

std::optional<std::string> readRange(const std::filesystem::path& path, std::uint64_t at, std::uint64_t count) {
    // Refused before the buffer is allocated, because the count derives from numbers in the
    // dictionary's files.
    if (count > DictDatabase::largestArticle * 2) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file.seekg(static_cast<std::streamoff>(at))) return std::nullopt;
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    // A range that runs past the end of the file is a failure, not a shorter article.
    if (static_cast<std::uint64_t>(file.gcount()) != count) return std::nullopt;
    return bytes;
}

// Room for the largest gzip extra field and a file name.
constexpr std::size_t largestDictzipHeader = 12 + 65535 + 4096;

}  // namespace

// The index stays in memory; articles are read from the file as they are asked for.
struct DictDatabase::Data {
    // A once_flag can be neither copied nor moved. Keeping it behind a pointer is what lets
    // DictDatabase be moved.
    std::once_flag once;
    std::string index;
    std::filesystem::path dictPath;
    std::string dictzipHeader;  // empty for a plain file
    std::optional<Error> error;
};

DictDatabase::DictDatabase(std::filesystem::path base) : base_(std::move(base)), data_(std::make_unique<Data>()) {}
// Defined here because the header only declares Data, and unique_ptr needs the complete type to
// delete it.
DictDatabase::~DictDatabase() = default;
// The moved-from object is left without Data, so it must not be asked for articles again.
DictDatabase::DictDatabase(DictDatabase&&) noexcept = default;
DictDatabase& DictDatabase::operator=(DictDatabase&&) noexcept = default;

Result<std::vector<std::string>> DictDatabase::articles(std::string_view headword) const {
    Data& data = *data_;
    // Concurrent first calls wait for a single load. A failure is stored rather than thrown, so
    // the load counts as done and the same error is returned from then on, without another try.
    std::call_once(data.once, [&] {
        auto index = readFile(base_.string() + ".index", largestIndex);
        if (!index) {
            data.error = Error{"Словарь не прочитан"};
            return;
        }
        data.index = std::move(*index);
        std::error_code ignored;
        data.dictPath = base_.string() + ".dict.dz";
        if (std::filesystem::is_regular_file(data.dictPath, ignored)) {
            std::ifstream file(data.dictPath, std::ios::binary);
            data.dictzipHeader.resize(largestDictzipHeader);
            file.read(data.dictzipHeader.data(), static_cast<std::streamsize>(largestDictzipHeader));
            // A file smaller than the buffer is normal, so the header shrinks to what was read. An
            // empty header marks a plain file further down, which is why reading nothing here has
            // to be an error.
            data.dictzipHeader.resize(static_cast<std::size_t>(file.gcount()));
            if (data.dictzipHeader.empty()) data.error = Error{"Словарь не прочитан"};
        } else {
            data.dictPath = base_.string() + ".dict";
            if (!std::filesystem::is_regular_file(data.dictPath, ignored)) data.error = Error{"Словарь не прочитан"};
        }
    });
    if (data.error) return std::unexpected(*data.error);

    std::vector<std::string> result;
    // Tab and newline separate the fields and lines of the index, so a headword containing one
    // cannot match.
    if (headword.empty() || headword.find_first_of("\t\n") != std::string_view::npos) return result;
    std::string_view index = data.index;
    for (std::size_t start = 0; start < index.size();) {
        std::size_t end = index.find('\n', start);
        if (end == std::string_view::npos) end = index.size();
        std::string_view line = index.substr(start, end - start);
        start = end + 1;
        // A cheap test before the line is parsed: the tab must stand right after as many bytes as
        // the headword has. For "cat", a line starting with "cats" is dropped because position 3
        // holds an "s".
        if (line.size() <= headword.size() || line[headword.size()] != '\t') continue;
        auto entry = parseIndexLine(line);
        if (!entry || !equalIgnoringAsciiCase(entry->headword, headword) || entry->headword.starts_with("00database"))
            continue;
        // One oversized or unreadable match fails the whole call, and articles already collected
        // are discarded.
        if (entry->length > largestArticle) return failure("Файл словаря повреждён");
        const auto& path = data.dictPath;
        if (!data.dictzipHeader.empty()) {
            auto article =
                readDictzip(data.dictzipHeader, entry->offset, entry->length,
                            [&path](std::uint64_t at, std::uint64_t count) { return readRange(path, at, count); });
            if (!article) return std::unexpected(article.error());
            result.push_back(std::move(*article));
        } else {
            auto article = readRange(path, entry->offset, entry->length);
            if (!article) return failure("Файл словаря повреждён");
            result.push_back(std::move(*article));
        }
    }
    return result;
}

}  // namespace tekstush
