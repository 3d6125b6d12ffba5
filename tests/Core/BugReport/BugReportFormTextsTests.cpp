#include "Core/BugReport/BugReportFormTexts.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

SettingsSnapshotMap entries(std::size_t count) {
    SettingsSnapshotMap snapshot;
    for (std::size_t i = 0; i < count; ++i) snapshot.emplace("key" + std::to_string(i), u"1");
    return snapshot;
}

TEST(BugReportFormTexts, SettingsSubtitleCountsWithTheRussianPlural) {
    struct Case {
        std::size_t count;
        std::u16string subtitle;
    } cases[] = {
        {0, u"Всё по умолчанию"},
        {1, u"1 сохранённое значение"},
        {21, u"21 сохранённое значение"},
        {101, u"101 сохранённое значение"},
        {2, u"2 сохранённых значения"},
        {22, u"22 сохранённых значения"},
        {5, u"5 сохранённых значений"},
        {11, u"11 сохранённых значений"},
        {12, u"12 сохранённых значений"},
        {111, u"111 сохранённых значений"},
        {1234, u"1\u00A0234 сохранённых значения"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BugReportFormTexts::settingsSubtitle(entries(c.count)), c.subtitle) << c.count;
}

TEST(BugReportFormTexts, Previews) {
    EXPECT_EQ(BugReportFormTexts::settingsPreview({}), u"Ни одна настройка не менялась.");
    EXPECT_EQ(BugReportFormTexts::settingsPreview({{"b", u"2"}, {"a", u"1"}}), u"a = 1\nb = 2");
    EXPECT_EQ(BugReportFormTexts::systemSubtitle(
                  {.name = u"Текстуш", .version = u"1.0", .build = u"57", .systemVersion = u"Debian GNU/Linux 12"}),
              u"Текстуш 1.0 (57), Debian GNU/Linux 12");
}

TEST(BugReportFormTexts, PreviewHeight) {
    EXPECT_EQ(BugReportFormTexts::previewHeight(u""), 43);
    EXPECT_EQ(BugReportFormTexts::previewHeight(u"a\nb\nc"), 73);
    EXPECT_EQ(BugReportFormTexts::previewHeight(u"\n\n"), 73);
    EXPECT_EQ(BugReportFormTexts::previewHeight(std::u16string(19, u'\n')), 320);
    EXPECT_EQ(BugReportFormTexts::previewHeight(std::u16string(100, u'\n')), 320);
}

TEST(BugReportFormTexts, SendButton) {
    EXPECT_EQ(BugReportFormTexts::sendTooltip(u"", true), u"Сначала напишите заголовок");
    EXPECT_EQ(BugReportFormTexts::sendTooltip(u"  \n", true), u"Сначала напишите заголовок");
    EXPECT_EQ(BugReportFormTexts::sendTooltip(u"a", true), u"Отправить отчёт (Ctrl+Enter)");
    EXPECT_EQ(BugReportFormTexts::sendTitle(true), u"Отправить");
    EXPECT_EQ(BugReportFormTexts::sendTitle(false), u"Сохранить в файл");
}

}  // namespace
}  // namespace tekstush
