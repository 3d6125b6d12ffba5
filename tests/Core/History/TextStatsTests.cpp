// Counts of a text and the details table of an item.

#include "Core/Foundation/Text.h"
#include "Core/History/HistoryFormatting.h"
#include "Core/History/TextStats.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// Each expected triple is characters, words, lines. Lines are the line feeds plus one, so three
// line feeds give four lines; empty text is the exception and has none. Characters are what a
// reader sees as one: the two emoji with a joiner between them count once, which with the space
// and two letters makes four.
TEST(TextStats, CountsCharactersWordsAndLines) {
    struct Case {
        std::u16string text;
        TextStats stats;
    };
    const Case cases[] = {
        {u"", {0, 0, 0}},
        {u"Привет, мир", {11, 2, 1}},
        {u"a\nb\n\nc", {6, 3, 4}},
        {u"a\r\nb", {3, 2, 1}},  // CR LF is one character and no line feed
        {u"  \t ", {4, 0, 1}},
        {u"e\u0301 cafe\u0301", {6, 2, 1}},  // a letter with its accent is one character
        {u"a\u00a0b\u2028c", {5, 3, 1}},     // no-break space and line separator part words
        {u"\U0001F469\u200D\U0001F4BB ok", {4, 2, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(TextStats::of(c.text), c.stats) << utf8(c.text);
}

// 21 and 22 follow their last digit, but 11 and 112 take the third form, since numbers ending in
// 11 to 14 do not go by the last digit.
TEST(TextStats, RussianPluralsOfWordsAndLines) {
    EXPECT_EQ(HistoryFormatting::words(1), u"1 слово");
    EXPECT_EQ(HistoryFormatting::words(2), u"2 слова");
    EXPECT_EQ(HistoryFormatting::words(11), u"11 слов");
    EXPECT_EQ(HistoryFormatting::words(21), u"21 слово");
    EXPECT_EQ(HistoryFormatting::lines(22), u"22 строки");
    EXPECT_EQ(HistoryFormatting::lines(112), u"112 строк");
}

TEST(ItemDetails, RowsFollowWhatTheItemHolds) {
    ClipboardItem item;
    item.text = u"Привет, мир";
    item.origin = ClipboardItem::Origin::manual;
    item.firstCopiedAt = Date::fromUnix(1'700'000'000);
    item.lastUsedAt = Date::fromUnix(1'700'086'400);
    EXPECT_EQ(ItemDetails::sizeTitle(item), u"11 символов · 2 слова · 1 строка");
    // Three rows, although the two dates are a day apart: the row for the first copy is absent
    // while the item has no repeated copies.
    auto rows = ItemDetails::rows(item, u"UTC");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::pair<std::u16string, std::u16string>{u"Как попала", u"Создана или изменена вручную"}));
    EXPECT_EQ(rows[1].first, u"Скопировано");
    EXPECT_EQ(rows[2].first, u"Размер");

    item.copyCount = 3;
    item.lastPastedAt = item.lastUsedAt;
    item.pasteCount = 2;
    // Three copies add the row for the first one, and a paste adds its own, both placed before the
    // size.
    rows = ItemDetails::rows(item, u"UTC");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].first, u"Впервые");
    // Only the end is compared, because a formatted date stands before it.
    EXPECT_TRUE(rows[2].second.ends_with(u" · всего 3 раза")) << utf8(rows[2].second);
    EXPECT_EQ(rows[3].first, u"Вставлено");
    EXPECT_TRUE(rows[3].second.ends_with(u" · всего 2 раза")) << utf8(rows[3].second);

    item.filePaths = std::vector<std::u16string>{u"/a", u"/b"};
    // For files the size is their number, even though the item still holds text.
    EXPECT_EQ(ItemDetails::sizeTitle(item), u"2 файла");
}

}  // namespace
}  // namespace tekstush
