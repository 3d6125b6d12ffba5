/*
 * Drives the exclusions page through its real widgets. The fixture fills the installed and running
 * applications, a test stores a list of identifiers and shows the page, then reads rows, labels
 * and buttons back, or clicks them and reads the stored list. The setting excludedBundleIDs is the
 * state that both sides share. After a change the tests call settle() before they look at the page
 * again. The last test covers the content rules on the same page: a switch and a field that checks
 * a sample text.
 */
#include "UI/Settings/SettingsWindowFixture.h"

#include "UI/Settings/SettingsForm.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::SettingsWindowFixture;
using tekstush::testing::widgetsOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// No subpage: nullopt asks for the tab's own page.
const SettingsLocation exclusions{SettingsTab::exclusions, std::nullopt};

// The two sets overlap on purpose for the tests below: mousepad is installed and running, firefox
// only runs, and KeePassXC and the text editor are only installed. The running entry "tekstush" is
// in neither menu that the add menu test expects.
struct ExclusionsPage : SettingsWindowFixture {
    ExclusionsPage() {
        applications->installed = {{"org.keepassxc.KeePassXC", u"KeePassXC", ""},
                                   {"mousepad", u"Mousepad", ""},
                                   {"org.gnome.TextEditor", u"Текстовый редактор", ""}};
        workspace->setRunning(
            {{.processIdentifier = 10, .bundleIdentifier = "mousepad", .localizedName = u"Mousepad"},
             {.processIdentifier = 11, .bundleIdentifier = "firefox", .localizedName = u"Firefox"},
             {.processIdentifier = 4242, .bundleIdentifier = "tekstush", .localizedName = u"Текстуш"}});
    }
    // This helper and the next two search the current page at each call, so they still find the
    // right widget after show() has changed pages or the rows were drawn again.
    QListWidget* list() const { return window->page()->findChild<QListWidget*>("appList"); }
    QToolButton* tool(const char* name) const { return window->page()->findChild<QToolButton*>(name); }
    QString count() const { return window->page()->findChild<QLabel*>("appListCount")->text(); }
    // Each row's two lines.
    std::vector<std::pair<QString, QString>> rows() const {
        // Goes by list position, so the result also pins the order of the rows. Each item needs
        // its row widget with both labels, since the lookups are dereferenced unchecked.
        std::vector<std::pair<QString, QString>> found;
        for (int i = 0; i < list()->count(); ++i) {
            QWidget* row = list()->itemWidget(list()->item(i));
            found.emplace_back(row->findChild<QLabel*>("appName")->text(),
                               row->findChild<QLabel*>("appDetail")->text());
        }
        return found;
    }
    // The add menu as it opens: its items' texts, separators as "—".
    QStringList menu() const {
        // Emitting aboutToShow by name stands in for opening the menu, so no popup has to appear
        // on the screen.
        auto* menu = tool("appListAdd")->menu();
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QStringList texts;
        // A separator that carries a text counts as that text, like a section header; only a bare
        // one becomes the dash.
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() && action->text().isEmpty() ? "—" : action->text());
        return texts;
    }
    // Works on the actions the menu holds at that moment, so menu() must have run before. A text
    // that matches no action triggers nothing, and the check after it then fails.
    void trigger(const QString& text) {
        for (QAction* action : tool("appListAdd")->menu()->actions())
            if (action->text() == text) action->trigger();
        settle();
    }
    std::vector<std::string> stored() const { return settings->excludedBundleIDs.peek(); }
};

TEST(ExclusionsPageView, ListsTheApplicationsWithTheirNamesOrAsNotInstalled) {
    ExclusionsPage f;
    // A macOS identifier the stored list keeps shows no row while that application is not here.
    f.settings->excludedBundleIDs.set({"org.keepassxc.KeePassXC", "com.apple.keychainaccess", "bitwarden"});
    f.show(exclusions);
    EXPECT_THAT(f.rows(), ElementsAre(std::pair<QString, QString>{"KeePassXC", "org.keepassxc.KeePassXC"},
                                      std::pair<QString, QString>{"bitwarden", "Не установлено"}));
    // The label counts rows, not stored identifiers: three are stored, two have a row. The noun
    // follows the number, as the checks for 1 and 0 elsewhere show.
    EXPECT_EQ(f.count(), "2 приложения");
    EXPECT_EQ(f.list()->height(), 200);
    // Nothing is selected yet, and without a selection there is nothing to remove.
    EXPECT_FALSE(f.tool("appListRemove")->isEnabled());
    EXPECT_FALSE(f.window->page()->findChild<QWidget*>("appListEmpty")->isVisibleTo(f.list()));

    // Installed later: the row shows the name the next time it is drawn.
    f.applications->installed.push_back({"com.bitwarden.desktop", u"Bitwarden", ""});
    // The new list is what has the rows drawn again after the application was added.
    f.settings->excludedBundleIDs.set({"com.bitwarden.desktop"});
    f.settle();
    EXPECT_THAT(f.rows(), ElementsAre(std::pair<QString, QString>{"Bitwarden", "com.bitwarden.desktop"}));
    EXPECT_EQ(f.count(), "1 приложение");

    // A long list grows to show every row: the page scrolls, the list never catches the wheel.
    std::vector<std::string> many;
    // None of the twelve is installed, yet each is due a row, and together they need more than the
    // 200 pixels a short list keeps.
    for (int i = 0; i < 12; ++i) many.push_back("app" + std::to_string(i));
    f.settings->excludedBundleIDs.set(many);
    f.settle();
    EXPECT_GT(f.list()->height(), 200);
    // A maximum of 0 means there is no distance left to scroll, so all rows fit into the grown
    // list.
    EXPECT_EQ(f.list()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(f.list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// Firefox is expected before Mousepad although the fixture sets them the other way round, so the
// menu does not simply copy the order of the running applications. KeePassXC is missing because it
// is listed already and is not running either.
TEST(ExclusionsPageView, TheAddMenuOffersRunningApplicationsNotListedYet) {
    ExclusionsPage f;
    f.settings->excludedBundleIDs.set({"org.keepassxc.KeePassXC"});
    f.show(exclusions);
    EXPECT_EQ(f.menu(),
              (QStringList{"Запущенные приложения", "Firefox", "Mousepad", "—", "Выбрать из установленных программ…"}));
    // A chosen application goes to the end of the stored list; the entries before it keep their
    // places.
    f.trigger("Mousepad");
    EXPECT_THAT(f.stored(), ElementsAre("org.keepassxc.KeePassXC", "mousepad"));
    EXPECT_EQ(f.count(), "2 приложения");
    // The menu is not opened again in between: this uses the action left from the first opening.
    f.trigger("Firefox");
    EXPECT_THAT(f.stored(), ElementsAre("org.keepassxc.KeePassXC", "mousepad", "firefox"));
    // Nothing left to offer: the chooser alone, without a header or separator.
    EXPECT_EQ(f.menu(), (QStringList{"Выбрать из установленных программ…"}));
}

// The four identifiers are not installed, so each has a row and row numbers match stored
// positions. Rows 1 and 3 are b and d. Taking them out one by one by number would miss d, which
// moves from 3 to 2 once b is gone.
TEST(ExclusionsPageView, RemovesExactlyTheSelectedRowsByButtonOrKey) {
    ExclusionsPage f;
    f.settings->excludedBundleIDs.set({"a", "b", "c", "d"});
    f.show(exclusions);
    f.list()->item(1)->setSelected(true);
    f.list()->item(3)->setSelected(true);
    EXPECT_TRUE(f.tool("appListRemove")->isEnabled());
    f.tool("appListRemove")->click();
    f.settle();
    EXPECT_THAT(f.stored(), ElementsAre("a", "c"));
    // The selection goes away with the removed rows, so a second click cannot hit the rows that
    // took their places.
    EXPECT_FALSE(f.tool("appListRemove")->isEnabled());
    EXPECT_TRUE(f.list()->selectedItems().isEmpty());

    // The second way to remove: the Delete key on the list, here with all that is left, which also
    // brings up the text for an empty list.
    f.list()->selectAll();
    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_Delete);
    f.settle();
    EXPECT_THAT(f.stored(), IsEmpty());
    EXPECT_TRUE(f.window->page()->findChild<QWidget*>("appListEmpty")->isVisibleTo(f.list()));
    EXPECT_EQ(f.count(), "0 приложений");
    EXPECT_FALSE(f.tool("appListRemove")->isEnabled());
}

TEST(ExclusionsPageView, TheChooserAppendsTheChosenApplicationsOnceAndACancelChangesNothing) {
    ExclusionsPage f;
    f.settings->excludedBundleIDs.set({"mousepad"});
    f.show(exclusions);
    // Opens the chooser the way a user does, from the freshly filled menu. The action has to
    // return with the dialog still open, as a nested exec() would hold the test here. The
    // visibility check passes over an earlier chooser that was closed but may still exist.
    const auto openChooser = [&]() -> QDialog* {
        f.menu();
        f.trigger("Выбрать из установленных программ…");
        for (auto* dialog : widgetsOf<QDialog>(f.window->window()))
            if (dialog->objectName() == "appChooser" && dialog->isVisible()) return dialog;
        return nullptr;
    };
    QDialog* chooser = openChooser();
    ASSERT_NE(chooser, nullptr);
    auto* choices = chooser->findChild<QListWidget*>("appChoices");
    // All three installed applications are offered, also mousepad, which is excluded already. That
    // lets the second half prove that choosing it again adds no duplicate.
    ASSERT_EQ(choices->count(), 3);
    for (int i = 0; i < choices->count(); ++i) choices->item(i)->setSelected(true);
    // Everything is selected at this point, so an unchanged list shows that the cancel, not an
    // empty choice, kept it.
    chooser->reject();
    f.settle();
    EXPECT_THAT(f.stored(), ElementsAre("mousepad"));

    // Both pointers are fetched again, because the second opening may have made a new dialog.
    chooser = openChooser();
    ASSERT_NE(chooser, nullptr);
    choices = chooser->findChild<QListWidget*>("appChoices");
    for (int i = 0; i < choices->count(); ++i) choices->item(i)->setSelected(true);
    // Counts on the first button of the box being the one that accepts. Of the three chosen, only
    // the two new ones are appended.
    chooser->findChild<QDialogButtonBox*>()->buttons().front()->click();
    f.settle();
    EXPECT_THAT(f.stored(), ElementsAre("mousepad", "org.keepassxc.KeePassXC", "org.gnome.TextEditor"));
}

// What the verdict beside the sample field reads on the screen once the layout has settled (the row lays its
// accessory out again over a few rounds of posted layout requests): `whole`, or its beginning cut short.
QString shownText(QWidget* result, const QString& whole) {
    QString shown;
    // Stops early once the whole text shows; otherwise twenty rounds bound the wait, and the last
    // text read is returned, which may be a shortened one.
    for (int round = 0; round < 20 && shown != whole; ++round) {
        QApplication::processEvents();
        // Cleared in each round, so a label hidden since the last one does not leave its text
        // behind.
        shown.clear();
        for (auto* label : result->findChildren<QLabel*>())
            if (label->isVisibleTo(result) && !label->text().isEmpty()) shown = label->text();
    }
    return shown;
}

TEST(ExclusionsPageView, ContentRulesSwitchAndCheckASampleThatIsForgottenOnLeaving) {
    ExclusionsPage f;
    f.show(exclusions);
    auto* cards = f.window->page()->findChild<SettingsSwitch*>("cardNumbers");
    auto* sample = f.window->page()->findChild<QLineEdit*>("sample");
    auto* result = f.window->page()->findChild<QWidget*>("sampleResult");
    ASSERT_TRUE(cards && sample && result);
    EXPECT_TRUE(cards->isChecked());
    // With an empty sample there is no verdict to show.
    EXPECT_FALSE(result->isVisibleTo(sample->parentWidget()));
    QTest::keyClicks(sample, "4111 1111 1111 1111");
    EXPECT_TRUE(result->isVisibleTo(sample->parentWidget()));
    // The accessible name holds the full verdict, while the label on the screen may be cut short,
    // so the two are checked apart.
    EXPECT_EQ(result->accessibleName(), "Пропустится: Номера банковских карт");
    // Long, it may be cut short beside the field, but never to nothing.
    EXPECT_TRUE(shownText(result, "Пропустится: Номера банковских карт").startsWith("Пропустится: Н"))
        << shownText(result, {}).toStdString();
    // Turning the switch off takes its preset out of the ignored ones and leaves the other two.
    // The sample is still in the field and is judged anew, from skipped to saved.
    cards->click();
    f.settle();
    EXPECT_THAT(f.settings->ignoredContentPresets.peek(),
                ElementsAre(SensitiveContentPreset::apiTokens, SensitiveContentPreset::privateKeys));
    EXPECT_EQ(result->accessibleName(), "Сохранится");
    EXPECT_EQ(shownText(result, "Сохранится"), "Сохранится");

    // Leaving the page drops the sample but not the setting. The widgets are looked up again,
    // since the earlier pointers belong to the page that was left.
    f.show({SettingsTab::general, std::nullopt});
    f.show(exclusions);
    EXPECT_EQ(f.window->page()->findChild<QLineEdit*>("sample")->text(), "");
    EXPECT_FALSE(f.window->page()->findChild<SettingsSwitch*>("cardNumbers")->isChecked());
}

}  // namespace
}  // namespace tekstush
