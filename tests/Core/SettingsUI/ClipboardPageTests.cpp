#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/SettingsUI/ClipboardPage.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(ClipboardPage, TheHotKeyFooterNamesThisPagesKeysInRoleOrder) {
    using R = HotKeyRole;
    const std::string taken = "Сочетание уже занято другим приложением";
    struct Case {
        std::map<HotKeyRole, std::string> errors;
        std::optional<std::u16string> footer;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{{R::screenText, taken}}, std::nullopt},
        {{{R::layoutSwitch, taken}}, std::nullopt},
        {{{R::history, "Нет (код -9878)"}, {R::paste, taken}},
         u"⚠️ Вставка: " + utf16(taken) + u". История: Нет (код -9878)"},
        {{{R::cycler, taken}, {R::screenText, taken}},
         u"⚠️ Лента: Сочетание уже занято другим приложением"},
    };
    for (const Case& c : cases) EXPECT_EQ(ClipboardPage::hotKeyFooter(c.errors), c.footer);
}

TEST(ScreenTextPage, TheFooterShowsOnlyTheScreenTextKeysError) {
    EXPECT_EQ(ScreenTextPage::hotKeyFooter({{HotKeyRole::paste, "занято"}}), std::nullopt);
    EXPECT_EQ(ScreenTextPage::hotKeyFooter(
                  {{HotKeyRole::paste, "занято"}, {HotKeyRole::screenText, "Сочетание уже занято другим приложением"}}),
              u"⚠️ Сочетание уже занято другим приложением");
}

TEST(ClipboardPage, RetentionTitlesCompleteTheRowTitle) {
    const std::pair<int, std::u16string_view> cases[] = {
        {1, u"1 дня"},
        {3, u"3 дней"},
        {5, u"5 дней"},
        {7, u"Недели"},
        {30, u"Месяца"},
        {90, u"3 месяцев"},
        {0, u"Никогда"},
        {11, u"11 дней"},
        {21, u"21 дня"},
        {111, u"111 дней"},
        {1001, u"1\u00A0001 дня"},
    };
    for (const auto& [days, title] : cases) EXPECT_EQ(ClipboardPage::retentionTitle(days), title) << days;
}

struct History {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<ClipboardHistory> history = ClipboardHistory::create({.mainQueue = queue, .fileQueue = queue});

    ClipboardItem& add(std::optional<std::u16string> collection = std::nullopt, std::int64_t imageBytes = 0) {
        ClipboardItem item;
        item.id = UUID::random();
        item.text = u"текст";
        item.collection = std::move(collection);
        if (imageBytes) {
            item.kind = ClipContentKind::image;
            item.text = {};
            item.image = ClipImage{std::string(32, 'a'), 10, 10, imageBytes, "PNG"};
        }
        items.push_back(std::move(item));
        return items.back();
    }
    void commit() {
        history->items.set(items);
        queue->runUntilIdle();
    }
    std::vector<ClipboardItem> items;
};

TEST(ClipboardPage, TheSummaryCountsAllItemsAndNamesOnlyWhatThereIs) {
    History empty;
    empty.commit();
    EXPECT_EQ(ClipboardPage::historySummary(*empty.history), u"0 записей");
    EXPECT_EQ(empty.history->historyCount(), 0);

    History some;
    some.add();
    some.add(u"Работа", 2'400'000);  // images only in collections still count
    some.add(u"Работа");
    some.commit();
    some.history->addCollection(u"Работа", "folder");
    EXPECT_EQ(ClipboardPage::historySummary(*some.history),
              u"3 записи, в коллекциях: 2, коллекций: 1, изображения: 2,4 МБ");
    EXPECT_EQ(ClipboardPage::clearTitle(*some.history), u"Удалить 1 запись?");

    History many;
    for (int i = 0; i < 1200; ++i) many.add(i < 1001 ? std::optional<std::u16string>(u"К") : std::nullopt);
    many.commit();
    EXPECT_EQ(ClipboardPage::historySummary(*many.history), u"1\u00A0200 записей, в коллекциях: 1001");
    EXPECT_EQ(ClipboardPage::clearTitle(*many.history), u"Удалить 199 записей?");

    many.history->clear();
    many.queue->runUntilIdle();
    EXPECT_EQ(ClipboardPage::historySummary(*many.history), u"1\u00A0001 запись, в коллекциях: 1001");
}

}  // namespace
}  // namespace tekstush
