/*
 * Drives a real settings window through a fixture and checks what a user would see or cause. A
 * test sets up state, shows a place, acts on the widgets by clicks, keys or actions, then reads
 * back the page, the stored settings or the fixture's list of recorded calls. Changes often reach
 * the page only after the fixture settles, so a test that skips this step is also saying that the
 * effect is immediate. Pages are replaced when the place changes, so widgets are looked up on the
 * current page and not carried over from an earlier one. The two frame tests build a second window
 * by hand, because a saved frame has to be in the defaults before the window is made.
 */
#include "UI/Settings/SettingsWindowFixture.h"

#include "Core/SettingsUI/SettingsPlaces.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/SettingsForm.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::SettingsWindowFixture;
using tekstush::testing::widgetsOf;
using ::testing::Contains;
using ::testing::Not;

const SettingsLocation general{SettingsTab::general, std::nullopt};

// The search goes through all descendants and does not ask whether they are visible, so a match
// says that the page holds the text, not that it is on view.
QStringList labelTexts(QWidget* root) {
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

TEST(SettingsWindow, IsMadeOnTheFirstShowAtItsSize) {
    SettingsWindowFixture f;
    EXPECT_EQ(f.window->window(), nullptr);
    f.show(general);
    QMainWindow* window = f.window->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->width(), 815);
    EXPECT_EQ(window->height(), 660);
    // The opening width is also the smallest one, while the height may shrink from 660 to 440.
    EXPECT_EQ(window->minimumSize(), QSize(815, 440));
    EXPECT_EQ(window->maximumWidth(), QWIDGETSIZE_MAX) << "a user may widen it";
    EXPECT_EQ(window->windowTitle(), "Текстуш");
    EXPECT_EQ(f.window->placeTitle(), "Текстуш");
    EXPECT_EQ(f.window->sidebar()->currentItem()->text(), "Текстуш");
    EXPECT_FALSE(f.window->back()->isEnabled());
    EXPECT_FALSE(f.window->forward()->isEnabled());
    // A tab leaves the toolbar title empty; the clipboard history, a subpage, fills it in a later
    // test.
    EXPECT_EQ(f.window->toolbarTitle()->text(), "");
}

// The highlighted place is a rounded pill inset from the window's edges, in the scheme's accent, not the stock
// square bar from edge to edge.
TEST(SettingsWindow, TheSidebarHighlightsItsPlaceAsAnInsetPill) {
    SettingsWindowFixture f;
    f.show(general);
    QListWidget* sidebar = f.window->sidebar();
    const QImage shown = sidebar->grab().toImage();
    // On a scaled display the grabbed image has more pixels than the widget has points, so points
    // are multiplied by this ratio before a pixel is read.
    const qreal ratio = shown.devicePixelRatio();
    // The item's rectangle is in viewport coordinates but the image covers the whole sidebar, so
    // it is shifted by the viewport's position in it.
    const QRect row = sidebar->visualItemRect(sidebar->currentItem()).translated(sidebar->viewport()->pos());
    const QColor accent = sidebar->palette().color(QPalette::Highlight);
    // The three channel differences are summed and must stay under 30, which lets slight blending
    // pass: 8 off in each channel gives 24 and counts as accent, 10 off in each gives 30 and does
    // not.
    const auto isAccent = [&](QPoint p) {
        const QColor c = shown.pixelColor(p * ratio);
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                   std::abs(c.blue() - accent.blue()) <
               30;
    };
    const int y = row.center().y();
    // Six points in from the right end and at mid-height, the probe is clear of the rounded
    // corners.
    EXPECT_TRUE(isAccent({row.right() - 6, y})) << "the row beyond its text";
    EXPECT_FALSE(isAccent({0, y})) << "inset from the window's edge";
    EXPECT_FALSE(isAccent({sidebar->width() - 1, y})) << "inset from the page";
    EXPECT_FALSE(isAccent(row.topLeft())) << "a rounded corner";
    EXPECT_FALSE(isAccent(row.bottomRight())) << "a rounded corner";
}

// The keyboard goes back to where the user was once the window closes, unless another window of ours
// with a title bar is still up; showing the window again while it is up notes nothing new.
TEST(SettingsWindow, ClosingGivesTheKeyboardBack) {
    SettingsWindowFixture f;
    f.show(general);
    // The window is already up here, so the count of noted places below must stay at 1.
    f.show(general);
    EXPECT_EQ(f.handBack->noted, 1);
    f.window->window()->close();
    EXPECT_EQ(f.handBack->handedBack, 1);

    f.show(general);
    EXPECT_EQ(f.handBack->noted, 2);
    // This window is still showing when the settings close, so the count of hand-backs stays at 1
    // from the first closing.
    QWidget other;
    other.setWindowTitle("О программе");
    other.show();
    f.window->window()->close();
    EXPECT_EQ(f.handBack->handedBack, 1) << "another titled window of ours keeps the keyboard";
}

// Ctrl+W closes the window wherever the focus is in it, as the close button does.
TEST(SettingsWindow, CtrlWClosesIt) {
    SettingsWindowFixture f;
    f.show(general);
    QMainWindow* window = f.window->window();
    window->activateWindow();
    // A widget gets the keyboard focus only in an active window, so activation is awaited before
    // the sidebar is focused and the key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    f.window->sidebar()->setFocus();
    QTest::keyClick(f.window->sidebar(), Qt::Key_W, Qt::ControlModifier);
    f.settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(f.handBack->handedBack, 1);
}

// A symbol without its drawing shows as an empty tile or a button with nothing on it.
TEST(SettingsWindow, EverySymbolOfItsPlacesAndButtonsIsDrawn) {
    SettingsWindowFixture f;
    // Lists fill their rows and bars only with something in them.
    f.settings->layoutSwitchIgnoredWords.set({u"cfg"});
    f.settings->autocorrectIgnoredWords.set({u"cfg"});
    f.settings->suggestionsBlockedWords.set({u"cfg"});
    f.settings->cannedTexts.set({CannedText{UUID::random(), u"телефон", u"тлф", true}});
    f.settings->customActions.set({CustomAction{.id = UUID::random(), .systemImage = "terminal"}});
    std::vector<SettingsLocation> places;
    for (const SettingsTab tab : allSettingsTabs) {
        // A tab may have no symbol of its own; such a tab skips the check but its page is still
        // visited below.
        if (const auto symbol = SettingsTabs::symbol(tab)) {
            EXPECT_TRUE(hasSymbol(*symbol)) << *symbol;
        }
        places.push_back({tab, std::nullopt});
    }
    for (const SettingsSubpage subpage : allSettingsSubpages) {
        EXPECT_TRUE(hasSymbol(SettingsSubpages::symbol(subpage))) << SettingsSubpages::symbol(subpage);
        places.push_back({SettingsSubpages::tab(subpage), subpage});
    }
    // The places are shown one after another in the same window, so the buttons are taken from the
    // page just opened.
    for (const SettingsLocation& place : places) {
        f.show(place);
        for (auto* button : widgetsOf<QToolButton>(f.window->page())) {
            // A button without this property gives an empty string and is passed over, so only
            // buttons that name a symbol are held to having one.
            const QString symbol = button->property("symbol").toString();
            if (!symbol.isEmpty()) {
                EXPECT_TRUE(hasSymbol(symbol.toStdString())) << symbol.toStdString();
            }
        }
    }
}

TEST(SettingsWindow, TheSidebarBackAndForwardMoveThroughPlaces) {
    SettingsWindowFixture f;
    f.show(general);
    // Kept only to compare addresses; it is not used as a page once the place has changed.
    QWidget* generalPage = f.window->page();
    QListWidget* sidebar = f.window->sidebar();
    // With no match the list is empty and value(0) gives null, which the assertion below catches.
    QListWidgetItem* clipboard = sidebar->findItems("Буфер", Qt::MatchExactly).value(0);
    ASSERT_NE(clipboard, nullptr);
    // Item rectangles are in viewport coordinates and the viewport is what receives the mouse in a
    // list, so the click goes there and not to the list itself.
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(clipboard).center());
    f.settle();
    EXPECT_NE(f.window->page(), generalPage) << "a new page for the new place";
    EXPECT_EQ(f.window->placeTitle(), "Буфер");
    EXPECT_EQ(f.window->window()->windowTitle(), "Буфер") << "the title bar follows the place";
    EXPECT_TRUE(f.window->back()->isEnabled());

    // The visited places are now the general tab, the clipboard tab and its history, in that
    // order.
    f.controller->open(SettingsSubpage::history);
    f.settle();
    EXPECT_EQ(f.window->toolbarTitle()->text(), "История буфера");
    EXPECT_EQ(sidebar->currentItem()->text(), "Буфер") << "a subpage highlights its tab";
    // A click on the highlighted tab goes from its subpage to the tab itself.
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(clipboard).center());
    f.settle();
    EXPECT_EQ(f.window->toolbarTitle()->text(), "");
    EXPECT_EQ(f.window->placeTitle(), "Буфер");
    EXPECT_EQ(f.controller->navigator().location().peek(), (SettingsLocation{SettingsTab::clipboard, std::nullopt}));
    // The click on the tab added a fourth place after the history, so one step back returns to the
    // history.
    f.window->back()->trigger();
    f.settle();
    EXPECT_EQ(f.window->toolbarTitle()->text(), "История буфера");

    // Two steps with no settling between them: from the history to the clipboard tab, then to the
    // general tab, where nothing is left to go back to.
    f.window->back()->trigger();
    f.window->back()->trigger();
    f.settle();
    EXPECT_EQ(sidebar->currentItem()->text(), "Текстуш");
    EXPECT_TRUE(f.window->forward()->isEnabled());
    EXPECT_FALSE(f.window->back()->isEnabled());
    // One step forward from the general tab is the clipboard tab, not the history beyond it.
    f.window->forward()->trigger();
    f.settle();
    EXPECT_EQ(sidebar->currentItem()->text(), "Буфер");

    // The arrow keys choose tabs too; the gap between groups is skipped.
    sidebar->setFocus();
    // Up and the first Down cancel out, so the second Down is what leads from the clipboard to the
    // next tab.
    QTest::keyClick(sidebar, Qt::Key_Up);
    QTest::keyClick(sidebar, Qt::Key_Down);
    QTest::keyClick(sidebar, Qt::Key_Down);
    f.settle();
    EXPECT_EQ(f.window->placeTitle(), "Текст с экрана");
}

TEST(SettingsWindow, ClosingItSwitchesThePreviewOffAndReopeningForgetsTheHistory) {
    SettingsWindowFixture f;
    f.show({SettingsTab::trackpad, std::nullopt});
    EXPECT_THAT(f.calls, Contains("preview on"));
    // Calls made while opening are dropped, so the "preview off" found below comes from the
    // closing.
    f.calls.clear();
    f.window->window()->close();
    f.settle();
    EXPECT_THAT(f.calls, Contains("preview off"));
    f.show(general);
    // The trackpad tab was visited before the closing, yet there is nowhere to go back to.
    EXPECT_FALSE(f.window->back()->isEnabled());
    EXPECT_TRUE(f.window->window()->isVisible());
}

TEST(SettingsWindow, KeepsItsFrameBetweenLaunches) {
    QPoint moved;
    // Declared outside the block so that the stored frame outlives the first fixture and its
    // window.
    std::shared_ptr<FakeDefaults> defaults;
    {
        SettingsWindowFixture f;
        f.show(general);
        f.window->window()->move(40, 50);
        // The width is the minimum and cannot shrink; the height of 500 lies between the minimum
        // 440 and the opening 660, so neither of those could pass for a restored one.
        f.window->window()->resize(815, 500);
        f.settle();
        // The position is read back after settling instead of taking 40, 50 for granted, since the
        // platform may place the window differently.
        moved = f.window->window()->pos();
        f.window->window()->close();
        defaults = f.defaults;
    }
    SettingsWindowFixture again;
    // The frame must be in the second fixture's defaults before the window below is made, as that
    // window is the one expected to read it.
    again.defaults->set("NSWindow Frame TekstushSettings", *defaults->object("NSWindow Frame TekstushSettings"));
    // A new window reads the frame the first one left.
    auto window = std::make_shared<SettingsWindow>(
        again.controller,
        SettingsPageContext{.settings = again.settings, .state = again.state, .mainQueue = again.queue},
        again.defaults);
    // The controller is pointed at the new window before anything is shown; otherwise the
    // fixture's own window would open.
    again.controller->setView(window);
    again.controller->show(general);
    again.settle();
    EXPECT_EQ(window->window()->pos(), moved);
    EXPECT_EQ(window->window()->height(), 500);
}

TEST(SettingsWindow, OpensWithItsTitleBarOnAScreen) {
    // The screen is asked for before any fixture exists, and Qt has no primary screen without an
    // application object.
    testing::settingsApp();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // On a screen with less than 660 points available the window opens at the available height.
    const int opening = std::min(660, available.height());
    // On an area of 1920 by 1080 at the origin the centre is 959, 539, so the window goes to 959 -
    // 407 = 552 and 539 - 330 = 209.
    const QPoint centred = available.center() - QPoint(815 / 2, opening / 2);
    struct Case {
        const char* name;
        std::string savedFrame;
        QPoint pos;
        int height;
    };
    // Both cases expect the centred position and the opening height, so an unusable frame is
    // dropped whole and not nudged back. The top is a lower limit for y because of rounding: with
    // 600 points available the centre is 299, and 299 - 300 gives -1, which is raised to the top
    // at 0.
    const Case cases[] = {
        {"saved on a monitor unplugged since",
         "30000 200 500",
         {centred.x(), std::max(centred.y(), available.top())},
         opening},
        {"saved with its title bar above the screen",
         "40 -80 500",
         {centred.x(), std::max(centred.y(), available.top())},
         opening},
    };
    for (const auto& c : cases) {
        SettingsWindowFixture f;
        f.defaults->set("NSWindow Frame TekstushSettings", c.savedFrame);
        auto window = std::make_shared<SettingsWindow>(
            f.controller, SettingsPageContext{.settings = f.settings, .state = f.state, .mainQueue = f.queue},
            f.defaults);
        f.controller->setView(window);
        f.controller->show(general);
        f.settle();
        EXPECT_EQ(window->window()->pos(), c.pos) << c.name;
        EXPECT_EQ(window->window()->height(), c.height) << c.name;
        window->window()->close();
        f.settle();
    }
}

TEST(SettingsWindow, TheGeneralPageEditsThePreferencesAtOnce) {
    SettingsWindowFixture f;
    // The text for a working app needs both flags; with trust alone the interception counts as
    // stopped, as the permission test shows.
    f.state->isAccessibilityTrusted.set(true);
    f.state->isEventTapRunning.set(true);
    f.show(general);
    EXPECT_THAT(labelTexts(f.window->page()), Contains("Работает — копирует, исправляет и подсказывает"));

    // This takes the main switch to be the first one on the page; the check of its name catches a
    // change of order.
    auto* enabled = widgetsOf<SettingsSwitch>(f.window->page()).front();
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled->accessibleName(), "Включён");
    EXPECT_TRUE(enabled->isChecked());
    enabled->click();
    f.settle();
    EXPECT_FALSE(f.settings->isEnabled.peek());
    EXPECT_THAT(labelTexts(f.window->page()), Contains("Выключен"));

    // A change made elsewhere (the tray menu) shows here too.
    f.settings->isEnabled.set(true);
    f.settle();
    EXPECT_TRUE(enabled->isChecked());
}

TEST(SettingsWindow, AFailedLoginItemChangeShowsTheMessageAndTheRealState) {
    SettingsWindowFixture f;
    // The error is used up by one change: the first click below fails and the second goes through.
    f.loginItem->nextError = Error{"Папка автозапуска недоступна"};
    f.show(general);
    SettingsSwitch* launch = nullptr;
    for (auto* toggle : widgetsOf<SettingsSwitch>(f.window->page()))
        if (toggle->accessibleName() == "Запускать при входе в систему") launch = toggle;
    ASSERT_NE(launch, nullptr);
    // Nothing settles after the click, so the switch has to spring back and the message appear
    // within the click itself.
    launch->click();
    EXPECT_FALSE(launch->isChecked());
    EXPECT_THAT(labelTexts(f.window->page()), Contains("Папка автозапуска недоступна"));
    launch->click();
    EXPECT_TRUE(launch->isChecked());
    // A change that succeeds also clears the message of the earlier failure.
    EXPECT_THAT(labelTexts(f.window->page()), Not(Contains("Папка автозапуска недоступна")));
    EXPECT_EQ(f.loginItem->status(), LoginItem::Status::enabled);
}

// Gives null when the page has no such switch, so callers assert the result before using it.
SettingsSwitch* automaticUpdatesSwitch(QWidget* page) {
    for (auto* toggle : widgetsOf<SettingsSwitch>(page))
        if (toggle->accessibleName() == "Проверять обновления автоматически") return toggle;
    return nullptr;
}

TEST(SettingsWindow, TheUpdatesSectionAsksAndFollowsTheState) {
    SettingsWindowFixture f([](SettingsPageContext& context) { context.updateFeedHost = "updates.example.org"; });
    f.show(general);
    // The final check wants exactly two calls in order, so whatever opening the page recorded is
    // cleared first.
    f.calls.clear();
    auto* check = f.find<QPushButton>("Проверить сейчас");
    ASSERT_NE(check, nullptr);
    check->click();
    // The version arrives through the shared state, as a finished check would report it; the page
    // then has to offer the installation by itself.
    f.state->availableUpdateVersion.set("2.0");
    f.settle();
    EXPECT_THAT(labelTexts(f.window->page()), Contains("Доступна версия 2.0"));
    ASSERT_NE(f.find<QPushButton>("Установить…"), nullptr);
    SettingsSwitch* automatic = automaticUpdatesSwitch(f.window->page());
    ASSERT_NE(automatic, nullptr);
    automatic->click();
    f.settle();
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_THAT(f.calls, ::testing::ElementsAre("checkForUpdates", "automatic off"));
}

TEST(SettingsWindow, WithoutAnHttpsFeedTheAutomaticChecksCannotBeTurnedOn) {
    SettingsWindowFixture f([](SettingsPageContext& context) { context.updateFeedFault = AddressFault::notHttps; });
    // What the updater reports without a feed.
    f.state->automaticallyChecksForUpdates.set(false);
    f.show(general);
    QStringList help;
    // The explanation is the help icon's accessible description and not a label, so labelTexts
    // would not find it.
    for (auto* icon : widgetsOf<SettingsHelpIcon>(f.window->page())) help << icon->accessibleDescription();
    EXPECT_THAT(help,
                Contains("Адрес, где искать новые версии, должен начинаться с https://: я не проверяю обновления."));
    SettingsSwitch* automatic = automaticUpdatesSwitch(f.window->page());
    ASSERT_NE(automatic, nullptr);
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_FALSE(automatic->isEnabled());
    f.calls.clear();
    // Qt ignores a click on a disabled button, so neither the switch nor the list of calls may
    // change.
    automatic->click();
    f.settle();
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_TRUE(f.calls.empty());
}

TEST(SettingsWindow, PermissionRowsFollowTheFlagsAndAsk) {
    SettingsWindowFixture f;
    f.show(general);
    auto* card = f.window->page()->findChild<QWidget*>("PermissionHelpCard");
    ASSERT_NE(card, nullptr);
    auto* request = f.find<QPushButton>("Запросить доступ");
    ASSERT_NE(request, nullptr);
    request->click();
    EXPECT_THAT(f.calls, Contains("requestAccessibility"));

    // Granting trust removes the card and the request button, so both are searched for anew and
    // the earlier pointers are left alone.
    f.state->isAccessibilityTrusted.set(true);
    f.settle();
    EXPECT_EQ(f.window->page()->findChild<QWidget*>("PermissionHelpCard"), nullptr);
    EXPECT_EQ(f.find<QPushButton>("Запросить доступ"), nullptr);
    auto* restart = f.find<QPushButton>("Запустить перехват");
    ASSERT_NE(restart, nullptr);
    restart->click();
    EXPECT_THAT(f.calls, Contains("restartEventTap"));
    QStringList pills;
    for (auto* pill : widgetsOf<StatusPill>(f.window->page())) pills << pill->text();
    // The whole list is compared, so the order of the rows counts: trust is granted, the
    // interception is not running, and the two other permissions are still missing.
    EXPECT_EQ(pills, (QStringList{"Выдано", "Остановлен", "Не выдано", "Не выдано"}));
}

// Under every header but the general one the tab tells what it holds, the clipboard's too.
TEST(SettingsWindow, EveryTabButTheGeneralOneHasItsSummary) {
    SettingsWindowFixture f;
    // The tabs are written out by hand and not taken from allSettingsTabs, so a new tab is checked
    // only once it is added here.
    for (SettingsTab tab : {SettingsTab::clipboard, SettingsTab::screenText, SettingsTab::panel, SettingsTab::layout,
                            SettingsTab::trackpad, SettingsTab::exclusions}) {
        f.show({tab, std::nullopt});
        EXPECT_THAT(labelTexts(f.window->page()), Contains(qstring(*SettingsTabs::summary(tab))))
            << static_cast<int>(tab);
    }
}

}  // namespace
}  // namespace tekstush
