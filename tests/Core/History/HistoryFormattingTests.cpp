#include "Core/History/HistoryFormatting.h"
#include "Core/History/ShortcutsHelp.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(HistoryFormatting, CountsTakeTheRussianPluralForm) {
    struct Case {
        std::int64_t n;
        std::u16string entries, times;
    };
    const Case cases[] = {
        {0, u"0 записей", u"0 раз"},       {1, u"1 запись", u"1 раз"},
        {2, u"2 записи", u"2 раза"},       {4, u"4 записи", u"4 раза"},
        {5, u"5 записей", u"5 раз"},       {11, u"11 записей", u"11 раз"},
        {12, u"12 записей", u"12 раз"},    {14, u"14 записей", u"14 раз"},
        {21, u"21 запись", u"21 раз"},     {22, u"22 записи", u"22 раза"},
        {34, u"34 записи", u"34 раза"},    {101, u"101 запись", u"101 раз"},
        {112, u"112 записей", u"112 раз"}, {1000, u"1\u00A0000 записей", u"1\u00A0000 раз"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HistoryFormatting::entries(c.n), c.entries);
        EXPECT_EQ(HistoryFormatting::times(c.n), c.times);
    }
    EXPECT_EQ(HistoryFormatting::characters(3), u"3 символа");
    EXPECT_EQ(HistoryFormatting::files(25), u"25 файлов");
}

TEST(HistoryFormatting, AgesAndDates) {
    const Date now{759931200};  // 2025-01-30 12:00 UTC
    EXPECT_EQ(HistoryFormatting::relative(now.adding(-59), now), u"только что");
    EXPECT_EQ(HistoryFormatting::relative(now.adding(3600), now), u"только что");
    const auto minute = HistoryFormatting::relative(now.adding(-60), now, u"UTC");
    EXPECT_NE(minute, u"только что");
    EXPECT_NE(minute.find(u"1"), std::u16string::npos);
    EXPECT_NE(minute.find(u"мин"), std::u16string::npos);
    EXPECT_EQ(HistoryFormatting::relative(now.adding(-86400), now, u"UTC"), u"вчера");
    EXPECT_NE(HistoryFormatting::relative(now.adding(-3 * 3600), now, u"UTC").find(u"3 ч"), std::u16string::npos);

    const auto full = HistoryFormatting::fullDate(now, u"UTC");
    for (const std::u16string part : {u"30", u"января", u"2025", u"12:00"})
        EXPECT_NE(full.find(part), std::u16string::npos) << utf8(full);
}

TEST(HistoryFormatting, ByteCounts) {
    EXPECT_EQ(HistoryFormatting::byteCount(0), u"Ноль КБ");
    EXPECT_EQ(HistoryFormatting::byteCount(845), u"845 байт");
    EXPECT_EQ(HistoryFormatting::byteCount(12'300), u"12 КБ");
    EXPECT_EQ(HistoryFormatting::byteCount(999'600), u"1 МБ");
    EXPECT_EQ(HistoryFormatting::byteCount(3'450'000), u"3,5 МБ");
    EXPECT_EQ(HistoryFormatting::byteCount(2'000'000'000), u"2 ГБ");
}

TEST(ShortcutsHelp, FourGroupsWithLinuxKeyNames) {
    std::vector<std::size_t> sizes;
    for (const auto& group : ShortcutsHelp::groups()) {
        sizes.push_back(group.rows.size());
        for (const auto& row : group.rows)
            for (const char16_t glyph : {u'⌘', u'⇧', u'⌥', u'⌃'})
                EXPECT_EQ(row.keys.find(glyph), std::u16string_view::npos) << utf8(row.keys);
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 5, 4, 4}));
}

}  // namespace
}  // namespace tekstush
