#include "Core/Suggestions/FrequencyDictionary.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Languages.h"
#include "Core/ResidentPages.h"
#include "Core/Suggestions/SuggestionText.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <stdlib.h>

namespace tekstush {
namespace {

using testing::en;
using testing::ru;

// "w1:weight1 w2:weight2" of a table, for compact expectations.
std::string describe(const FrequencyDictionary& d, LayoutLanguage language) {
    const auto* table = d.table(language);
    if (!table) return "none";
    std::string out;
    for (std::size_t i = 0; i < table->size(); ++i) {
        if (i) out += ' ';
        out += fmt::format("{}:{:g}", utf8(table->word(i)), table->weights[i]);
    }
    return out;
}

TEST(FrequencyDictionary, ParsesTheFileFormat) {
    const struct {
        const char* file;
        const char* russian;
    } cases[] = {
        {"0кот 64", "none"},
        {"@ru\n0кошка 64\n4и 56", "кошка:256 кошки:128"},
        {"@ru\n0Мир 40\n0мир 48", "Мир:32 мир:64"},
        {"@ru\n5ёж 16", "none"},
        {"@ru\n0кот x", "none"},
        {"@ru\nкот 5", "none"},
        {"@ru\n٣кот 5", "none"},
        {"@ru\n0нью йорк 40", "нью йорк:32"},
        {"@ru\n0кот 8\n@ru\n0пёс 8", "пёс:2"},
        {"@ru\n0кот 8\n@ru", "кот:2"},
        {"@ru\r\n0кот 8\r\n", "none"},
        {"@ru\n0кот 8\n0пёс 8\r\n", "кот:2"},
        {"@ru\n# comment\n\n0кот 0\n3ы -8\n3 16", "кот:1 коты:0.5 кот:4"},
        // A skipped line leaves the previous word as it was.
        {"@ru\n0кот 8\n9x 8\n2мета 8", "кот:2 комета:2"},
        // Lines before a header and in other sections are decoded, never stored.
        {"0кот 64\n@de\n0Haus 8\n@ru\n0дом 8", "дом:2"},
        {"@ru\n0кот nan\n0пёс inf\n0ёж +8", "ёж:2"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(FrequencyDictionary::parse(c.file), ru), c.russian) << c.file;

    EXPECT_EQ(describe(FrequencyDictionary::parse("@EN\n0cat 40"), en), "none");
    EXPECT_EQ(describe(FrequencyDictionary::parse("@en \n0cat 40"), en), "none");
    EXPECT_EQ(describe(FrequencyDictionary::parse("@en\n0cat 40\n@ru\n0кот 8"), en), "cat:32");
}

TEST(FrequencyDictionary, SharedPrefixCountsCharacters) {
    // "е" with a combining diaeresis is one character: sharing 2 keeps "е\u0308ж".
    const auto d = FrequencyDictionary::parse("@ru\n0е\u0308жик 8\n2 8");
    ASSERT_NE(d.table(ru), nullptr);
    EXPECT_EQ(d.table(ru)->word(1), u"е\u0308ж");
}

TEST(FrequencyDictionary, RangesAndWeights) {
    const auto d = FrequencyDictionary::parse("@ru\n0Мир 40\n0мир 48\n3ный 8\n0пёс 16\n0пес 8\n0ь 8");
    const auto& table = *d.table(ru);
    std::vector<std::u16string> keys;
    for (std::size_t i = 0; i < table.size(); ++i) keys.emplace_back(table.key(i));
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"мир", u"мир", u"мирный", u"пес", u"пес", u"ь"}));
    EXPECT_EQ(table.weight(u"мир"), 96.0f);
    EXPECT_EQ(table.weight(u"пес"), 6.0f);
    EXPECT_EQ(table.weight(u"ми"), 0.0f);
    EXPECT_EQ(table.weight(u"я"), 0.0f);

    using Span = std::pair<std::size_t, std::size_t>;
    const auto range = [&](std::u16string_view prefix) {
        const auto r = table.range(prefix);
        return std::pair(r.lo, r.hi);
    };
    EXPECT_EQ(range(u"ми"), Span(0, 3));
    EXPECT_EQ(range(u"мир"), Span(0, 3));
    EXPECT_EQ(range(u"мирн"), Span(2, 3));
    EXPECT_EQ(range(u""), Span(0, 6));
    EXPECT_EQ(range(u"н"), Span(3, 3));  // where it would go
    EXPECT_EQ(range(u"яя"), Span(6, 6));
    EXPECT_TRUE(FrequencyDictionary::Table{}.range(u"а").empty());

    EXPECT_EQ(FrequencyDictionary::parse("@en\n0a 8").table(en)->weights[0], 2.0f);
    EXPECT_EQ(FrequencyDictionary::parse("@en\n0a -8").table(en)->weights[0], 0.5f);
}

TEST(FrequencyDictionary, OrdersByCodePoint) {
    // U+FF21 sorts below U+1F600 by code point, though not by UTF-16 unit.
    EXPECT_TRUE(codePointLess(u"\uFF21", u"\U0001F600"));
    EXPECT_FALSE(codePointLess(u"\U0001F600", u"\uFF21"));
    EXPECT_TRUE(codePointLess(u"ab", u"abc"));
    const auto d = FrequencyDictionary::parse("@en\n0a\uFF21 8\n1\U0001F600 8\n0b 8");
    EXPECT_EQ(d.table(en)->range(u"a").size(), 2u);
}

TEST(FrequencyDictionary, MissingFileIsLoggedAndEmpty) {
    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    const auto d = FrequencyDictionary::loadFile("/nonexistent/FrequencyDictionary.txt");
    setLogSink(nullptr);
    EXPECT_TRUE(d.tables().empty());
    EXPECT_TRUE(sink->contains("FrequencyDictionary.txt is missing"));
}

// The dictionary read through its compact copy, mapped: the same entries as the text gives, the copy made once
// (0600 in a 0700 folder) and made again when the text changes or the copy is damaged in any way, never read
// past its end.
TEST(FrequencyDictionary, CompactCopyIsMappedAndMadeAgainWhenDamagedOrStale) {
    char pattern[] = "/tmp/tekstush-frequency-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    const auto source = root / "FrequencyDictionary.txt";
    const auto compact = root / "cache" / "Tekstush" / "FrequencyDictionary.compact";
    const auto write = [](const std::filesystem::path& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    const std::string text = "@en\n0cat 40\n0dog 8\n@ru\n0ёж 16\n0кошка 64\n4и 56";
    write(source, text);
    const auto parsed = FrequencyDictionary::parse(text);
    const auto same = [&](const FrequencyDictionary& d) {
        for (const auto language : {en, ru}) EXPECT_EQ(describe(d, language), describe(parsed, language));
        EXPECT_EQ(d.table(ru)->weight(u"кошки"), 128.0f);
        EXPECT_EQ(d.table(ru)->range(u"кош").size(), 2u);
    };

    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    const auto first = FrequencyDictionary::loadFile(source, compact);
    EXPECT_TRUE(first.isMapped());
    same(first);
    EXPECT_EQ(std::filesystem::status(compact).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(compact.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    const auto made = std::filesystem::last_write_time(compact);
    const auto again = FrequencyDictionary::loadFile(source, compact);
    EXPECT_TRUE(again.isMapped());
    same(again);
    EXPECT_EQ(std::filesystem::last_write_time(compact), made);  // read, not made again
    EXPECT_FALSE(sink->contains("damaged"));

    std::ifstream in(compact, std::ios::binary);
    const std::string good{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(good.size(), 80u);
    // Header (40 bytes) with its two table records (16 each), then the English table: two key ends first.
    const auto changed = [&](std::size_t at, std::string_view bytes) {
        std::string out = good;
        out.replace(at, bytes.size(), bytes);
        return out;
    };
    const std::string damaged[] = {
        "",
        good.substr(0, 10),
        good.substr(0, 40),
        good.substr(0, 72),
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        good + "x",
        changed(0, "X"),                                  // magic
        changed(8, "\x01"),                               // the source's size
        changed(24, "\x03"),                              // three tables
        changed(32, "\x01"),                              // the hash of the tables
        changed(40, "\x07"),                              // a language of none
        changed(44, "\xFF\xFF\xFF\x0F"),                  // entries beyond the file
        changed(72, "\xFF\xFF\xFF\xFF"),                  // a key ending past the text
        changed(76, std::string(4, '\0')),                // a key ending before the one before
        changed(88, std::string("\x00\x00\xC0\x7F", 4)),  // a weight that is no number
        changed(88, std::string(4, '\0')),                // a weight of 0
    };
    for (std::size_t k = 0; k < std::size(damaged); ++k) {
        SCOPED_TRACE(k);
        write(compact, damaged[k]);
        const auto loaded = FrequencyDictionary::loadFile(source, compact);
        same(loaded);
        EXPECT_TRUE(loaded.isMapped());
        std::ifstream remade(compact, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(remade), {}), good);
    }
    EXPECT_TRUE(sink->contains("damaged or out of date"));
    // Checked by reading the file: none of the mapping's pages is touched until a look-up.
    {
        const auto mapped = FrequencyDictionary::loadFile(source, compact);
        EXPECT_EQ(testing::residentKilobytes(compact), 0);
        EXPECT_EQ(mapped.table(ru)->weight(u"кошки"), 128.0f);
        EXPECT_GT(testing::residentKilobytes(compact), 0);
    }

    // A new text: its copy is made anew.
    write(source, "@ru\n0пёс 8");
    EXPECT_EQ(describe(FrequencyDictionary::loadFile(source, compact), ru), "пёс:2");
    EXPECT_EQ(describe(FrequencyDictionary::loadFile(source, compact), en), "none");
    // A copy that cannot be made: the text is read onto the heap.
    std::filesystem::remove_all(compact.parent_path());
    write(compact.parent_path(), "a file where the folder goes");
    const auto unmapped = FrequencyDictionary::loadFile(source, compact);
    EXPECT_FALSE(unmapped.isMapped());
    EXPECT_EQ(describe(unmapped, ru), "пёс:2");
    setLogSink(nullptr);
    std::filesystem::remove_all(root);
}

// What is made from a dictionary and kept (the spelling candidates' copy) is told apart by the fingerprint: the
// same for a file whether its copy was just made or mapped, another for other sources.
TEST(FrequencyDictionary, FingerprintTellsSourcesApart) {
    const std::string text = "@en\n0cat 40\n0dog 8\n@ru\n0ёж 16";
    const std::string others[] = {"@en\n0cat 40\n0dog 16\n@ru\n0ёж 16", "@en\n0cat 40\n0dot 8\n@ru\n0ёж 16",
                                  "@en\n0cat 40\n0dog 8", "@ru\n0cat 40\n0dog 8\n@en\n0ёж 16"};
    const std::uint64_t parsed = FrequencyDictionary::parse(text).fingerprint();
    EXPECT_EQ(FrequencyDictionary::parse(text).fingerprint(), parsed);
    for (const auto& other : others) EXPECT_NE(FrequencyDictionary::parse(other).fingerprint(), parsed) << other;

    char pattern[] = "/tmp/tekstush-frequency-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    const auto source = root / "FrequencyDictionary.txt";
    const auto compact = root / "cache" / "FrequencyDictionary.compact";
    std::ofstream(source, std::ios::binary | std::ios::trunc) << text;
    const auto made = FrequencyDictionary::loadFile(source, compact);
    const auto mapped = FrequencyDictionary::loadFile(source, compact);
    ASSERT_TRUE(mapped.isMapped());
    EXPECT_EQ(made.fingerprint(), mapped.fingerprint());
    std::ofstream(source, std::ios::binary | std::ios::trunc) << others[0];
    EXPECT_NE(FrequencyDictionary::loadFile(source, compact).fingerprint(), mapped.fingerprint());
    std::filesystem::remove_all(root);
}

TEST(FrequencyDictionary, ShippedDictionary) {
    const auto d =
        FrequencyDictionary::loadFile(std::filesystem::path(TEKSTUSH_RESOURCES_DIR) / "FrequencyDictionary.txt");
    const auto* russian = d.table(ru);
    const auto* english = d.table(en);
    ASSERT_NE(russian, nullptr);
    ASSERT_NE(english, nullptr);
    EXPECT_GT(russian->size(), 150000u);
    EXPECT_GT(english->size(), 50000u);
    for (const auto* table : {russian, english}) {
        for (std::size_t i = 1; i < table->size(); ++i)
            ASSERT_FALSE(codePointLess(table->key(i), table->key(i - 1))) << utf8(table->key(i));
        for (std::size_t i = 0; i < table->size(); ++i) {
            ASSERT_EQ(table->key(i), SuggestionText::fold(table->word(i)));
            ASSERT_GT(table->weights[i], 0.0f);
        }
    }
    // Frequent words are frequent (a weight of 200 is what the typo test calls frequent), forms
    // of listed words and rare words are present but light, and the order holds between languages.
    for (auto word : {u"привет", u"спасибо", u"сказать", u"что"})
        EXPECT_GT(russian->weight(word), 200.0f) << utf8(word);
    for (auto word : {u"hello", u"thanks", u"the", u"don't"}) EXPECT_GT(english->weight(word), 200.0f) << utf8(word);
    EXPECT_GT(russian->weight(u"что"), russian->weight(u"привет"));
    EXPECT_GT(english->weight(u"the"), english->weight(u"hello"));
    EXPECT_GT(russian->weight(u"приветы"), 0.0f);
    EXPECT_LT(russian->weight(u"приветы"), 2.0f);
    EXPECT_GT(russian->weight(u"елка"), 0.0f);  // written with ё, found under е
    EXPECT_GT(russian->range(u"пожал").size(), 5u);
    EXPECT_EQ(english->word(english->range(u"i").lo), u"I");
}

}  // namespace
}  // namespace tekstush
