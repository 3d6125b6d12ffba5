/*
 * Holds the replacement tables for common misspellings to a tab-separated fixture, in both
 * directions: rows are looked up in the tables, then counted against the table sizes. A second
 * group pins how the typed letter case carries over to the replacement. The last group covers the
 * test that decides, from two neighbouring words, whether a comma may go between them.
 */
#include "Core/Autocorrect/CommonMistakes.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace tekstush {
namespace {

using Maybe = std::optional<std::u16string>;

TEST(CommonMistakes, EveryEntryOfBothTables) {
    std::ifstream file(TEKSTUSH_FIXTURES_DIR "/Autocorrect/common-mistakes.tsv");
    ASSERT_TRUE(file);
    std::map<std::string, std::size_t> rows;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#') continue;
        // A line without tabs is caught too: first is npos, first + 1 wraps to 0, and the second
        // search again finds nothing, so the assertion below prints the line.
        const auto first = line.find('\t'), second = line.find('\t', first + 1);
        ASSERT_NE(second, std::string::npos) << line;
        const std::string language = line.substr(0, first);
        const std::u16string typed = utf16(line.substr(first + 1, second - first - 1));
        const std::u16string written = utf16(line.substr(second + 1));
        // A tag other than "ru" is looked up as English, but the row is still counted under its
        // own tag.
        const LayoutLanguage layout = language == "ru" ? LayoutLanguage::russian : LayoutLanguage::english;
        EXPECT_EQ(CommonMistakes::fix(typed, layout), written) << line;
        ++rows[language];
    }
    // Lookups alone would miss a table entry that has no fixture row; comparing sizes shows it,
    // provided no row is repeated.
    EXPECT_EQ(rows["en"], CommonMistakes::english().size());
    EXPECT_EQ(rows["ru"], CommonMistakes::russian().size());
    // The fixed totals also catch an entry dropped from table and fixture together, so adding one
    // means changing the number here.
    EXPECT_EQ(rows["en"], 24u);
    EXPECT_EQ(rows["ru"], 161u);
}

// The shape of the typed word picks the shape of the result: a leading capital gives a leading
// capital, and long words in capitals give capitals, as with ПРИШОЛ. Two or three capitals, as in
// IM and ЕЩО, are left alone.
TEST(CommonMistakes, TypedCaseAndAbbreviations) {
    const struct {
        std::u16string word;
        LayoutLanguage language;
        Maybe expected;
    } cases[] = {
        {u"вообщем", LayoutLanguage::russian, u"в общем"},
        {u"Вообщем", LayoutLanguage::russian, u"В общем"},
        {u"ВООБЩЕМ", LayoutLanguage::russian, u"В ОБЩЕМ"},
        {u"ВоОбщем", LayoutLanguage::russian, u"в общем"},  // mixed case gives the value as written
        {u"ещо", LayoutLanguage::russian, u"еще"},
        {u"Ещо", LayoutLanguage::russian, u"Еще"},
        {u"ЕЩО", LayoutLanguage::russian, std::nullopt},  // three capitals: an abbreviation
        {u"ПРИШОЛ", LayoutLanguage::russian, u"ПРИШЕЛ"},
        {u"пришёл", LayoutLanguage::russian, std::nullopt},
        {u"ушёл", LayoutLanguage::russian, std::nullopt},
        {u"всёравно", LayoutLanguage::russian, u"всё равно"},  // ё in the typed word folds to е for the key
        {u"как-будто", LayoutLanguage::russian, u"как будто"},
        {u"по-этому", LayoutLanguage::russian, u"поэтому"},
        {u"Im", LayoutLanguage::english, u"I'm"},
        {u"im", LayoutLanguage::english, u"I'm"},
        {u"IM", LayoutLanguage::english, std::nullopt},
        {u"Noone", LayoutLanguage::english, u"No one"},
        {u"вообщем", LayoutLanguage::english, std::nullopt},  // only the table of the word's language
        {u"слово", LayoutLanguage::russian, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CommonMistakes::fix(c.word, c.language), c.expected) << utf8(c.word);
}

// Marks count by side. An opening quote on the previous word or a comma after the conjunction does
// no harm, but a comma after the previous word or a quote before the conjunction stands between
// the two and rules the insertion out.
TEST(CommaInsertion, GrammaticalPreTest) {
    const struct {
        std::u16string previous, word;
        bool expected;
    } cases[] = {
        {u"слово", u"что", true},
        {u"слово", u"которая", true},
        {u"слово", u"Когда", true},
        {u"слово", u"что,", true},   // a suffix is fine
        {u"слово,", u"что", false},  // the comma is there already
        {u"и", u"что", false},       // a blocker
        {u"И", u"что", false},
        {u"слово", u"«что", false},  // a prefix before the conjunction
        {u"word", u"что", false},    // not Russian
        {u"слово", u"который-то", false},
        {u"слово", u"дом", false},
        {u"«слово", u"что", true},
        {u"", u"что", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommaInsertion::applies(c.previous, c.word), c.expected) << utf8(c.previous + u" " + c.word);
}

}  // namespace
}  // namespace tekstush
