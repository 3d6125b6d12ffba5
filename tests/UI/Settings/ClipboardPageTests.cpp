/*
 * Checks the clipboard page, its history subpage and the screen text page. Each test makes its own
 * window fixture, prepares settings, state or history, and shows one location. It then clicks
 * widgets or emits their signals and calls settle before reading widgets that follow a change.
 * Results are read from the settings, from the history, or from the fixture's list of calls when a
 * button asks the program for something.
 */
#include "UI/Settings/SettingsWindowFixture.h"

#include "UI/Settings/HotKeyRecorderView.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsHeader.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::SettingsWindowFixture;
using tekstush::testing::widgetsOf;
using ::testing::Contains;
using ::testing::ElementsAre;

const SettingsLocation clipboard{SettingsTab::clipboard, std::nullopt};
const SettingsLocation historyPage{SettingsTab::clipboard, SettingsSubpage::history};

// Searches the page shown at the moment of the call, so a widget of another page is not found.
// Null when the name or the type does not match.
template <class T>
T* named(const SettingsWindowFixture& f, const char* name) {
    return f.window->page()->findChild<T*>(name);
}

// Makes an entry with a new id. Without a collection it is one that clearing removes; with one it
// is kept.
ClipboardItem item(std::optional<std::u16string> collection = std::nullopt) {
    ClipboardItem made;
    made.id = UUID::random();
    made.text = u"текст";
    made.collection = std::move(collection);
    return made;
}

TEST(ClipboardPageView, TheTransientSwitchWaitsForCopiesToTheSystemClipboard) {
    SettingsWindowFixture f;
    // Set before the page is shown, so the dependent switch is locked from the start while its own
    // value is on.
    f.settings->autoCopyToSystemClipboard.set(false);
    f.settings->markAsTransient.set(true);
    f.show(clipboard);
    auto* transient = named<SettingsSwitch>(f, "markAsTransient");
    ASSERT_NE(transient, nullptr);
    EXPECT_FALSE(transient->isEnabled());
    named<SettingsSwitch>(f, "autoCopyToSystemClipboard")->click();
    f.settle();
    EXPECT_TRUE(f.settings->autoCopyToSystemClipboard.peek());
    EXPECT_TRUE(transient->isEnabled());
    EXPECT_TRUE(transient->isChecked()) << "its value kept";
}

TEST(ClipboardPageView, TheCyclerLengthWaitsForItsKeyAndTheHistoryOpensWithoutOne) {
    SettingsWindowFixture f;
    f.settings->cyclerHotKey.set(std::nullopt);
    f.settings->historyHotKey.set(std::nullopt);
    f.show(clipboard);
    auto* limit = named<QComboBox>(f, "cyclerLimit");
    ASSERT_NE(limit, nullptr);
    QStringList items;
    for (int i = 0; i < limit->count(); ++i) items << limit->itemText(i);
    EXPECT_EQ(items, (QStringList{"5 записей", "10 записей", "20 записей", "30 записей", "50 записей"}));
    EXPECT_FALSE(limit->isEnabled());
    f.settings->cyclerHotKey.set(*HotKey::parse("9:3"));
    f.settle();
    EXPECT_TRUE(limit->isEnabled());
    // Emitted directly, as a user's choice would be. Entry 3 is "30 записей", so 30 is stored.
    limit->activated(3);
    EXPECT_EQ(f.settings->cyclerLimit.peek(), 30);

    f.find<QPushButton>("Открыть")->click();
    EXPECT_THAT(f.calls, Contains("showHistory"));
}

TEST(ClipboardPageView, TheFooterExplainsTheFailedKeysOfThisPage) {
    SettingsWindowFixture f;
    f.show(clipboard);
    SettingsSection* section = nullptr;
    for (auto* candidate : widgetsOf<SettingsSection>(f.window->page()))
        if (candidate->title() && candidate->title()->text() == "Горячие клавиши") section = candidate;
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->footer()->isVisibleTo(section));
    // An error for a key of another page must not bring up this footer.
    f.state->hotKeyErrors.set({{HotKeyRole::screenText, "Сочетание уже занято другим приложением"}});
    f.settle();
    EXPECT_FALSE(section->footer()->isVisibleTo(section));
    // Given as history, then paste, but the footer names paste first: the page's order decides,
    // not the order here.
    f.state->hotKeyErrors.set({{HotKeyRole::history, "Сочетание уже занято другим приложением"},
                               {HotKeyRole::paste, "Не удалось назначить сочетание (код 10)"}});
    f.settle();
    EXPECT_TRUE(section->footer()->isVisibleTo(section));
    EXPECT_EQ(
        section->footer()->text(),
        "⚠️ Вставка: Не удалось назначить сочетание (код 10). История: "
        "Сочетание "
        "уже "
        "занято другим приложением");
}

TEST(ClipboardPageView, TheHistoryRowCountsEveryItemAndOpensTheSubpage) {
    SettingsWindowFixture f;
    f.show(clipboard);
    // Finds the row at each use, so it is not read through a pointer from before the change.
    auto row = [&] { return named<SettingsNavigationRow>(f, "historyNavigation"); };
    EXPECT_EQ(row()->accessibleDescription(), "0 записей");
    // Twenty copies of one entry, same id included, and one in a collection: the row counts 21,
    // with the singular form Russian uses after 21.
    std::vector<ClipboardItem> items(20, item());
    items.push_back(item(u"Работа"));
    f.history->items.set(items);
    f.settle();
    EXPECT_EQ(row()->accessibleDescription(), "21 запись");
    row()->click();
    f.settle();
    EXPECT_EQ(f.window->placeTitle(), "История буфера");
}

TEST(ClipboardPageView, TheHistorySubpageKeepsLimitsAndClearsOnlyAfterAConfirmation) {
    SettingsWindowFixture f;
    f.history->items.set({item(), item(), item(u"Работа")});
    f.show(historyPage);
    auto* summary = named<SettingsRow>(f, "historySummary");
    auto* clear = named<QPushButton>(f, "clearHistory");
    ASSERT_TRUE(summary && clear);
    EXPECT_EQ(summary->title()->text(), "3 записи, в коллекциях: 1");
    EXPECT_TRUE(clear->isEnabled());

    auto* retention = named<QComboBox>(f, "historyRetention");
    QStringList titles;
    for (int i = 0; i < retention->count(); ++i) titles << retention->itemText(i);
    EXPECT_EQ(titles, (QStringList{"1 дня", "3 дней", "5 дней", "Недели", "Месяца", "3 месяцев", "Никогда"}));
    // Entry 6, "Никогда", is stored as 0 days, and entry 3, "Недели", as 7.
    retention->activated(6);
    EXPECT_EQ(f.settings->historyRetentionDays.peek(), 0);
    retention->activated(3);
    EXPECT_EQ(f.settings->historyRetentionDays.peek(), 7);
    named<QComboBox>(f, "historyLimit")->activated(6);
    EXPECT_EQ(f.settings->historyLimit.peek(), 1000);

    // Clicks the clear button and returns the box this opened, or null if none is visible. Hidden
    // boxes are passed over, since one answered earlier may still be a child of the window.
    const auto confirmation = [&]() -> QMessageBox* {
        clear->click();
        for (auto* box : widgetsOf<QMessageBox>(f.window->window()))
            if (box->isVisible()) return box;
        return nullptr;
    };
    QMessageBox* box = confirmation();
    ASSERT_NE(box, nullptr);
    // Of the three entries one is in a collection, so two are to be deleted.
    EXPECT_EQ(box->text(), "Удалить 2 записи?");
    EXPECT_EQ(box->informativeText(), "Записи в коллекциях останутся.");
    // The window manager writes the title in bold between its icon and three buttons.
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 120);
    // This is the name Qt itself gives the label with the informative text; QMessageBox has no
    // public accessor for it.
    auto* message = box->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(message, nullptr);
    EXPECT_GE(message->width(), message->fontMetrics().horizontalAdvance(message->text())) << "the message on one line";
    // Matches the button by its full text; with no match nothing is clicked, and the size checks
    // that follow would show it.
    const auto click = [&](const QString& title) {
        for (auto* button : box->buttons())
            if (button->text() == title) button->click();
    };
    click("Отмена");
    f.settle();
    EXPECT_EQ(f.history->items.peek().size(), 3u);
    box = confirmation();
    ASSERT_NE(box, nullptr);
    // Enter must take the harmless answer, so a hasty key press does not empty the history.
    QTest::keyClick(box, Qt::Key_Return);
    f.settle();
    EXPECT_EQ(f.history->items.peek().size(), 3u) << "Enter takes the cancel button";

    box = confirmation();
    ASSERT_NE(box, nullptr);
    click("Удалить");
    f.settle();
    ASSERT_EQ(f.history->items.peek().size(), 1u);
    EXPECT_EQ(f.history->items.peek().front().collection, u"Работа");
    EXPECT_EQ(summary->title()->text(), "1 запись, в коллекциях: 1");
    // The remaining entry is in a collection, so there is nothing left for the button to delete.
    EXPECT_FALSE(clear->isEnabled()) << "only collections are left";
}

TEST(ScreenTextPageView, TheKeyWaitsForTheSwitchAndAMissingPermissionIsShownOnlyWhileOn) {
    SettingsWindowFixture f;
    f.settings->screenTextEnabled.set(false);
    // The permission is missing from the start, so the section's absence below is due to the
    // switch being off.
    f.state->isScreenRecordingGranted.set(false);
    f.show({SettingsTab::screenText, std::nullopt});
    auto* recorder = named<HotKeyRecorderView>(f, "screenTextHotKeyRecorder");
    auto* permission = named<SettingsSection>(f, "screenRecordingSection");
    ASSERT_TRUE(recorder && permission);
    EXPECT_FALSE(recorder->isEnabled());
    EXPECT_FALSE(permission->isVisibleTo(f.window->page()));

    named<SettingsSwitch>(f, "screenTextEnabled")->click();
    f.settle();
    EXPECT_TRUE(f.settings->screenTextEnabled.peek());
    EXPECT_TRUE(recorder->isEnabled());
    EXPECT_TRUE(permission->isVisibleTo(f.window->page()));
    f.find<QPushButton>("Перезапустить")->click();
    EXPECT_THAT(f.calls, Contains("relaunch"));
    // Granting the permission hides its section, while the key's error shows up on this page,
    // where that key belongs.
    f.state->isScreenRecordingGranted.set(true);
    f.state->hotKeyErrors.set({{HotKeyRole::screenText, "Сочетание уже занято другим приложением"}});
    f.settle();
    EXPECT_FALSE(permission->isVisibleTo(f.window->page()));
    EXPECT_THAT(f.find<QLabel>("⚠️ Сочетание уже занято другим приложением"),
                ::testing::NotNull());
}

}  // namespace
}  // namespace tekstush
