#include "Core/Autocorrect/YoDictionary.h"

#include "Core/FileBytes.h"
#include "Core/Foundation/CompactFile.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Resources.h"
#include "Core/Foundation/Text.h"
#include "Core/ResidentPages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <stdlib.h>

namespace tekstush {
namespace {

using Form = std::optional<std::u16string>;
using testing::fileBytes;
using testing::writeBytes;

TEST(YoDictionary, RestoresYoInTheTypedLetterCase) {
    const YoDictionary list(u"ёлк\tа|и|е|у|ой\nещё\nпришёл\t|шая|шие\n");
    const struct {
        std::u16string word;
        Form expected;
    } cases[] = {
        {u"елка", u"ёлка"},
        {u"Елка", u"Ёлка"},
        {u"ЕЛКИ", u"ЁЛКИ"},
        {u"еЛкОй", u"ёЛкОй"},
        {u"еще", u"ещё"},
        {u"пришел", u"пришёл"},  // "|" at the start of the endings admits the bare stem
        {u"пришедшая", std::nullopt},
        {u"пришелшая", u"пришёлшая"},
        {u"ёлка", std::nullopt},  // already written with ё
        {u"ЁЛКА", std::nullopt},
        {u"мост", std::nullopt},    // no е at all
        {u"елкам", std::nullopt},   // an ending the entry does not list
        {u"еще-то", std::nullopt},  // a stem alone matches only itself
        {u"", std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(list.yoForm(cases[i].word), cases[i].expected) << "case " << i;
}

TEST(YoDictionary, CapitalisedStemsApplyOnlyToCapitalisedWords) {
    const YoDictionary list(u"Алён\tа|ы|е|у\n");
    EXPECT_EQ(list.yoForm(u"Алена"), Form(u"Алёна"));
    EXPECT_EQ(list.yoForm(u"АЛЕНЕ"), Form(u"АЛЁНЕ"));
    EXPECT_EQ(list.yoForm(u"алена"), std::nullopt);
}

TEST(YoDictionary, ShorterKeysAreTriedAndTheEarlierLineWins) {
    // "зелен" is a key whose only entry does not fit "зеленый": the shorter "зел" is tried next.
    const YoDictionary list(u"зелён\tка\nзел\tёный|ёная\nзел\tеный|ёный\n");
    EXPECT_EQ(list.yoForm(u"зеленый"), Form(u"зелёный"));
    EXPECT_EQ(list.yoForm(u"зеленка"), Form(u"зелёнка"));
    // Both lines of "зел" fit "зеленый" once folded; the first in the file gives the answer.
    const YoDictionary ordered(u"зел\tеный\nзел\tёный\n");
    EXPECT_EQ(ordered.yoForm(u"зеленый"), Form(u"зеленый"));
}

TEST(YoDictionary, LinesThatAddNothing) {
    const YoDictionary list(u"\tёж\n#ёж\n\n ёж\n");
    EXPECT_EQ(list.yoForm(u"еж"), std::nullopt);   // a tab first, a comment, an empty line
    EXPECT_EQ(list.yoForm(u" еж"), Form(u" ёж"));  // lines are not trimmed: " ёж" is a stem of its own
    EXPECT_TRUE(YoDictionary(u"# only a comment\n\n").empty());
}

TEST(YoDictionary, MissingListSwitchesOnlyItsOwnRuleOff) {
    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    const auto folder = std::filesystem::path(::testing::TempDir()) / "yo-lists";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder / "YoWords.txt");
    std::ofstream(folder / "YoHomographs.txt") << "вс\tё|ём\n";
    ::setenv("TEKSTUSH_RESOURCES", folder.c_str(), 1);
    const YoDictionary words = YoDictionary::resource("YoWords");
    const YoDictionary homographs = YoDictionary::resource("YoHomographs");
    ::unsetenv("TEKSTUSH_RESOURCES");
    setLogSink(std::make_shared<StderrLogSink>());

    EXPECT_TRUE(sink->contains("YoWords.txt is missing, its ё rule is off"));
    EXPECT_EQ(words.yoForm(u"елка"), std::nullopt);
    EXPECT_EQ(homographs.yoForm(u"все"), Form(u"всё"));
}

TEST(YoDictionary, ShippedLists) {
    const struct {
        std::u16string word;
        Form certain, homograph;
    } cases[] = {
        {u"Елка", u"Ёлка", std::nullopt},     {u"ЕЛКИ", u"ЁЛКИ", std::nullopt},     {u"еще", u"ещё", std::nullopt},
        {u"пришел", u"пришёл", std::nullopt}, {u"все", std::nullopt, u"всё"},       {u"осел", std::nullopt, u"осёл"},
        {u"узнаем", std::nullopt, u"узнаём"}, {u"лес", std::nullopt, std::nullopt},
    };
    // A second thread reads the lists at the same time: the first use is shared, not repeated.
    std::jthread reader([] {
        YoDictionary::bundled();
        YoDictionary::homographs();
    });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(YoDictionary::bundled().yoForm(cases[i].word), cases[i].certain) << "case " << i;
        EXPECT_EQ(YoDictionary::homographs().yoForm(cases[i].word), cases[i].homograph) << "case " << i;
    }
}

std::u16string typedWithE(std::u16string text) {
    for (char16_t& c : text) {
        if (c == u'ё') c = u'е';
        if (c == u'Ё') c = u'Е';
    }
    return text;
}

// The words of every `stride`th line of a list, typed with е: the stem with each of its endings, in lower case,
// capitalised and in capitals, and with an ending it does not list.
std::vector<std::u16string> wordsOfList(std::u16string_view list, std::size_t stride = 1) {
    std::vector<std::u16string> words;
    std::size_t lines = 0;
    for (std::u16string_view rest = list; !rest.empty();) {
        const std::u16string_view line = rest.substr(0, rest.find(u'\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (line.empty() || line.front() == u'#' || lines++ % stride != 0) continue;
        const std::size_t tab = line.find(u'\t');
        const std::u16string stem(line.substr(0, tab));
        std::u16string_view endings = tab == std::u16string_view::npos ? u"" : line.substr(tab + 1);
        while (true) {
            const std::u16string word = typedWithE(stem + std::u16string(endings.substr(0, endings.find(u'|'))));
            words.push_back(word);
            words.push_back(uppercased(word));
            words.push_back(uppercased(word.substr(0, 1)) + lowercased(word.substr(1)));
            if (endings.find(u'|') == std::u16string_view::npos) break;
            endings.remove_prefix(endings.find(u'|') + 1);
        }
        words.push_back(typedWithE(stem) + u"ами");
    }
    return words;
}

std::string answers(const YoDictionary& dictionary, std::span<const std::u16string> words) {
    std::string out;
    for (const auto& word : words) {
        const auto form = dictionary.yoForm(word);
        out += utf8(word) + "→" + (form ? utf8(*form) : "-") + "\n";
    }
    return out;
}

// Both shipped lists read through their compact copies answer the words of every seventh line, and each with an
// ending they do not list, as the lists read onto the heap do.
TEST(YoDictionary, TheCompactCopyAnswersAsTheBuiltOne) {
    char pattern[] = "/tmp/tekstush-yo-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    for (const std::string name : {"YoWords", "YoHomographs"}) {
        SCOPED_TRACE(name);
        const auto text = readResourceText(resourceFile(name + ".txt"), 32 << 20, Log::autocorrect, name, "");
        ASSERT_TRUE(text);
        const YoDictionary built = YoDictionary::resource(name);
        const YoDictionary mapped = YoDictionary::load(resourceFile(name + ".txt"), root / (name + ".compact"));
        EXPECT_FALSE(built.isMapped());
        ASSERT_TRUE(mapped.isMapped());
        const std::vector<std::u16string> words = wordsOfList(*text, 7);
        ASSERT_GT(words.size(), 1000u);
        const std::string expected = answers(built, words);
        EXPECT_NE(expected.find("ё"), std::string::npos);
        EXPECT_EQ(answers(mapped, words), expected);
    }
    std::filesystem::remove_all(root);
}

// The copy is checked by reading the file, not through its mapping: a program that has looked no word up holds
// none of its pages.
TEST(YoDictionary, ReadingTheCompactCopyBackTouchesNoneOfItsPages) {
    char pattern[] = "/tmp/tekstush-yo-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    const auto compact = root / "YoWords.compact";
    ASSERT_TRUE(YoDictionary::load(resourceFile("YoWords.txt"), compact).isMapped());
    const YoDictionary mapped = YoDictionary::load(resourceFile("YoWords.txt"), compact);
    ASSERT_TRUE(mapped.isMapped());
    EXPECT_EQ(testing::residentKilobytes(compact), 0);
    EXPECT_EQ(mapped.yoForm(u"елка"), Form(u"ёлка"));
    EXPECT_GT(testing::residentKilobytes(compact), 0);  // the measure sees what a look-up touches
    std::filesystem::remove_all(root);
}

// The copy is made once (0600 in a 0700 folder) and read at the next start; made again when its list changes or it
// is damaged in any way, and never read past its end; when none can be written, the list stays on the heap.
TEST(YoDictionary, TheCompactCopyIsMadeAgainWhenDamagedOrStale) {
    char pattern[] = "/tmp/tekstush-yo-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    const auto list = root / "YoWords.txt";
    const auto compact = root / "cache" / "Tekstush" / "YoWords.compact";
    const std::string text = "# ё\nёлк\tа|и|е|у|ой\nещё\nпришёл\t|шая|шие\nАлён\tа|ы|е|у\nзел\tеный|ёный\n";
    writeBytes(list, text);
    const auto load = [&] { return YoDictionary::load(list, compact); };
    const std::vector<std::u16string> words = wordsOfList(utf16(text));
    const std::string expected = answers(YoDictionary(utf16(text)), words);
    ASSERT_NE(expected.find("Ёлка"), std::string::npos);

    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    const YoDictionary first = load();
    EXPECT_TRUE(first.isMapped());
    EXPECT_EQ(answers(first, words), expected);
    EXPECT_EQ(std::filesystem::status(compact).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(compact.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    const std::string good = fileBytes(compact);
    const auto made = std::filesystem::last_write_time(compact);
    const YoDictionary again = load();
    EXPECT_TRUE(again.isMapped());
    EXPECT_EQ(answers(again, words), expected);
    EXPECT_EQ(std::filesystem::last_write_time(compact), made);  // read, not made again
    EXPECT_FALSE(sink->contains("damaged"));

    // The header: magic (8), byte order (4), 4 reserved, the list's hash, the body's length and its hash, the
    // numbers of slots, keys, entries and text units; then the tables: slots, key ends, entry ends, entries, text.
    constexpr std::size_t slots = 40, keys = 44, entries = 48, units = 52, body = 56;
    ASSERT_GT(good.size(), body + 100);
    const auto flipped = [&](std::size_t at) {
        std::string out = good;
        out[at] = static_cast<char>(out[at] ^ 0x10);
        return out;
    };
    const std::string damaged[] = {
        "",
        good.substr(0, 10),
        good.substr(0, body),
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        good + "x",
        good + std::string(8, '\0'),
        flipped(0),                // magic
        flipped(8),                // byte order
        flipped(16),               // made from another list
        flipped(24),               // the body's length
        flipped(32),               // the body's hash
        flipped(slots),            // a table's length
        flipped(keys),             // another
        flipped(entries),          // another
        flipped(units),            // the text's
        flipped(body + 4),         // the slots
        flipped(good.size() / 2),  // somewhere in the tables
        flipped(good.size() - 2),  // the text
    };
    for (std::size_t k = 0; k < std::size(damaged); ++k) {
        SCOPED_TRACE(k);
        writeBytes(compact, damaged[k]);
        const YoDictionary loaded = load();
        EXPECT_TRUE(loaded.isMapped());
        EXPECT_EQ(answers(loaded, words), expected);
        EXPECT_EQ(fileBytes(compact), good);
    }
    EXPECT_TRUE(sink->contains("YoWords.txt is damaged or out of date"));

    // Another list: a copy of its own.
    writeBytes(list, "ёж\t|а|ом\n");
    const YoDictionary other = load();
    EXPECT_TRUE(other.isMapped());
    EXPECT_NE(fileBytes(compact), good);
    EXPECT_EQ(other.yoForm(u"ежом"), Form(u"ёжом"));
    EXPECT_EQ(other.yoForm(u"елка"), std::nullopt);

    // A copy that cannot be made: the list on the heap, answering the same.
    writeBytes(list, text);
    std::filesystem::remove_all(compact.parent_path());
    writeBytes(compact.parent_path(), "a file where the folder goes");
    const YoDictionary unmapped = load();
    EXPECT_FALSE(unmapped.isMapped());
    EXPECT_EQ(answers(unmapped, words), expected);
    EXPECT_TRUE(sink->contains("The compact copy of YoWords.txt could not be made"));

    // No list: no rule, and no copy made of nothing.
    std::filesystem::remove(list);
    std::filesystem::remove(compact.parent_path());
    const YoDictionary none = load();
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(sink->contains("YoWords.txt is missing, its ё rule is off"));
    EXPECT_FALSE(std::filesystem::exists(compact));
    setLogSink(nullptr);
    std::filesystem::remove_all(root);
}

// A copy whose body hashes as its header says is read as it is: tables pointing past their ends, forged or
// written by a broken program, give no answer rather than reading beyond the mapping.
TEST(YoDictionary, ACopyWhoseTablesPointOutsideIsReadWithinIt) {
    char pattern[] = "/tmp/tekstush-yo-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    const auto list = root / "YoWords.txt";
    const auto compact = root / "YoWords.compact";
    writeBytes(list, "ёлк\tа|и\nещё\n");
    ASSERT_TRUE(YoDictionary::load(list, compact).isMapped());
    const std::string good = fileBytes(compact);
    std::uint32_t counts[4];  // slots, keys, entries, text units
    std::memcpy(counts, good.data() + 40, sizeof counts);
    ASSERT_EQ(counts[1], 2u);
    const std::size_t body = 56, keyEnds = body + 4 * counts[0], entryEnds = keyEnds + 4 * counts[1],
                      parts = entryEnds + 4 * counts[1];
    std::vector<std::size_t> usedSlots;
    for (std::size_t slot = body; slot < keyEnds; slot += 4)
        if (std::memcmp(good.data() + slot, "\0\0\0\0", 4) != 0) usedSlots.push_back(slot);
    // Each case: the places given a number far past every table.
    const std::vector<std::size_t> forgeries[] = {
        usedSlots,        // slots naming keys that are not there
        {keyEnds},        // where a key's text ends
        {keyEnds + 4},    // the other's
        {entryEnds},      // where a key's entries end
        {entryEnds + 4},  // the other's
        {parts},          // where an entry's stem ends
        {parts + 4},      // its field
        {parts + 8},      // its folded field
        {parts + 12},     // the next entry's stem
    };
    const std::uint32_t far = 0xfffffff0;
    for (std::size_t k = 0; k < std::size(forgeries); ++k) {
        SCOPED_TRACE(k);
        std::string bytes = good;
        for (const std::size_t at : forgeries[k]) std::memcpy(bytes.data() + at, &far, sizeof far);
        const std::uint64_t hash = contentHash(std::string_view(bytes).substr(body));
        std::memcpy(bytes.data() + 32, &hash, sizeof hash);
        writeBytes(compact, bytes);
        const YoDictionary forged = YoDictionary::load(list, compact);
        ASSERT_TRUE(forged.isMapped());
        for (const std::u16string word : {u"елка", u"елки", u"еще", u"Еще", u"ежик"})
            if (const auto form = forged.yoForm(word)) EXPECT_EQ(typedWithE(*form), word);
    }
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tekstush
