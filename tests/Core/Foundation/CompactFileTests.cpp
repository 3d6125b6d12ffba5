#include "Core/Foundation/CompactFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <stdlib.h>

using namespace tekstush;
namespace fs = std::filesystem;

namespace {

// However the bytes are handed over, the hash is the same; any other bytes, a byte more or a zero added
// included, give another.
TEST(ContentHash, IsTheSameHoweverTheBytesAreSplit) {
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i * 37);
    const std::uint64_t whole = contentHash(bytes);
    const std::vector<std::size_t> splits[] = {
        {0}, {1}, {7}, {8}, {9}, {3, 5}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {15, 2, 40}, {99}, {100},
    };
    for (const auto& split : splits) {
        ContentHash hash;
        std::size_t at = 0;
        for (const std::size_t n : split) {
            hash.add(std::string_view(bytes).substr(at, n));
            at += n;
        }
        hash.add(std::string_view(bytes).substr(at));
        EXPECT_EQ(hash.value(), whole) << split.size() << " pieces, the first " << split.front();
    }
    std::string changed = bytes;
    changed[50] ^= 1;
    const std::string others[] = {bytes.substr(0, 99), bytes + '\0', changed, std::string(100, '\0')};
    for (const auto& other : others) EXPECT_NE(contentHash(other), whole);
    EXPECT_NE(contentHash(""), contentHash(std::string(1, '\0')));
    EXPECT_NE(contentHash(std::string(1, '\0')), contentHash(std::string(2, '\0')));
}

// A file read a piece at a time hashes as its bytes do, however its length falls against the pieces; a file that
// cannot be read whole gives none.
TEST(ContentHash, OfAFileIsTheHashOfItsBytes) {
    char pattern[] = "/tmp/tekstush-compact-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    const fs::path file = root / "list.txt";
    for (const std::size_t size : {0, 1, 65535, 65536, 65537, 200001}) {
        SCOPED_TRACE(size);
        std::string bytes;
        for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(i * 131 + i / 7);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(fileContentHash(file, 1 << 20), contentHash(bytes));
    }
    EXPECT_FALSE(fileContentHash(file, 1000));  // larger than allowed
    EXPECT_FALSE(fileContentHash(root / "missing.txt", 1 << 20));
    fs::create_symlink(file, root / "link.txt");
    EXPECT_FALSE(fileContentHash(root / "link.txt", 1 << 20));
    EXPECT_FALSE(fileContentHash(root, 1 << 20));
    fs::remove_all(root);
}

// A compact file is mapped only when its header is accepted and its body hashes as the header says: one damaged,
// cut short or grown is refused, never read past its end.
TEST(CompactFile, IsMappedOnlyWhenWholeAndAccepted) {
    char pattern[] = "/tmp/tekstush-compact-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    const fs::path file = root / "table.compact";
    // Header: "HEAD" and the body's hash; the body is long enough to span several reads.
    std::string body;
    for (int i = 0; i < 200000; ++i) body += static_cast<char>('a' + i % 26);
    const auto made = [](std::string_view head, std::string_view contents) {
        const std::uint64_t hash = contentHash(contents);
        std::string out(head);
        out.append(reinterpret_cast<const char*>(&hash), sizeof hash);
        return out + std::string(contents);
    };
    const auto accept = [](std::string_view header) -> std::optional<std::uint64_t> {
        if (!header.starts_with("HEAD")) return std::nullopt;
        std::uint64_t hash;
        std::memcpy(&hash, header.data() + 4, sizeof hash);
        return hash;
    };
    const std::string good = made("HEAD", body);
    std::string flipped = good;
    flipped[good.size() - 3] ^= 1;
    const struct {
        std::string bytes;
        bool mapped;
    } cases[] = {
        {good, true},
        {made("HEAD", ""), true},
        {made("BODY", body), false},
        {good.substr(0, 5), false},
        {good.substr(0, 12), false},
        {good.substr(0, good.size() - 1), false},
        {good + "x", false},
        {flipped, false},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << cases[k].bytes;
        const auto mapped = mapCompactFile(file, 1 << 20, 12, accept);
        ASSERT_EQ(mapped.has_value(), cases[k].mapped);
        if (mapped) EXPECT_EQ(mapped->bytes(), cases[k].bytes);
    }
    EXPECT_FALSE(mapCompactFile(file, 1000, 12, accept));  // larger than allowed
    EXPECT_FALSE(mapCompactFile(root / "missing.compact", 1 << 20, 12, accept));
    fs::create_symlink(file, root / "link.compact");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
    EXPECT_FALSE(mapCompactFile(root / "link.compact", 1 << 20, 12, accept));
    fs::remove_all(root);
}

}  // namespace
