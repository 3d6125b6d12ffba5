/*
 * Drives the trackpad page of the settings window and checks it in both directions: what a click,
 * a pick or a slider move writes into the settings, and what a change of settings or app state
 * does to the widgets. TrackpadTab builds the window with a fake process runner and with
 * accessibility trusted; a test calls show() before it looks widgets up, because lookups go
 * through the page on display. A test that changes observed state calls settle() before it checks
 * the widgets that follow from it. Texts are compared in Russian, exactly as the page shows them.
 */
#include "UI/Settings/SettingsWindowFixture.h"

#include "Core/SettingsUI/TrackpadPage.h"
#include "Platform/Fake/FakeProcessRunner.h"
#include "UI/Settings/GestureActionRows.h"
#include "UI/Settings/HotKeyRecorderView.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsSlider.h"
#include "UI/Settings/TrackpadDiagram.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::SettingsWindowFixture;
using tekstush::testing::widgetsOf;
using K = TrackpadAction::Kind;
using Z = TrackpadZone;

const SettingsLocation trackpad{SettingsTab::trackpad, std::nullopt};

// Made before the window, which takes the runner.
struct Processes {
    // Shared between the test and the command runner in the page context: the test sets the
    // answer, counts the requests and decides when they finish.
    std::shared_ptr<FakeProcessRunner> processes = std::make_shared<FakeProcessRunner>();
};

// Base classes are constructed from left to right, so the runner exists before the fixture's
// constructor gets the lambda that reads it. As a plain member of this struct it would be
// initialised only after both bases.
struct TrackpadTab : Processes, SettingsWindowFixture {
    // The corner is what the page is told the system uses for the secondary click; without an
    // argument it is told there is none.
    explicit TrackpadTab(std::optional<Z> secondaryClickCorner = std::nullopt)
        : SettingsWindowFixture([this, secondaryClickCorner](SettingsPageContext& context) {
              // Captured by value, as the page may ask for the corner long after the constructor's
              // argument has gone.
              context.secondaryClickCorner = [secondaryClickCorner] { return secondaryClickCorner; };
              context.commands = std::make_shared<CustomActionRunner>(processes, "/usr/bin/zsh");
          }) {
        // Trust is the normal state here, so the permission row starts hidden; tests about missing
        // trust switch it off themselves.
        state->isAccessibilityTrusted.set(true);
    }
    template <class T = QWidget>
    T* named(const QString& name) const {
        // Gives null when the page has no child with that name and type, so a wrong T looks the
        // same as a missing widget.
        return window->page()->findChild<T*>(name);
    }
    GestureActionRows* rows(Z zone) const {
        // Each zone's rows carry the zone's name from trackpadZoneNames as their object name, so
        // the lookup uses that table rather than a second list of strings.
        return named<GestureActionRows>(QString::fromLatin1(trackpadZoneNames.name(zone)));
    }
    TrackpadDiagramView* diagram() const { return named<TrackpadDiagramView>("trackpadDiagram"); }
    // Picks the entry with this title in the row's picker, as a user would.
    void pick(GestureActionRows* row, const QString& title) {
        const int index = row->picker()->findText(title);
        // A failed ASSERT leaves only this helper, not the test that called it: the steps after a
        // missing title still run, with the old choice in place.
        ASSERT_GE(index, 0) << title.toStdString();
        row->picker()->setCurrentIndex(index);
        // Qt sends activated only when a user chooses an entry, not for setCurrentIndex, so it is
        // sent by hand with the index just set.
        Q_EMIT row->picker()->activated(index);
        settle();
    }
    QStringList entries(GestureActionRows* row) const {
        QStringList titles;
        // Entries without text, as separators are, are left out, so a position in this list may
        // differ from the index in the picker.
        for (int i = 0; i < row->picker()->count(); ++i)
            if (!row->picker()->itemText(i).isEmpty()) titles << row->picker()->itemText(i);
        return titles;
    }
    void hover(QWidget* widget, bool entering) {
        // Delivered straight to the widget and handled before sendEvent returns, so the result
        // does not depend on where the real pointer is.
        QEvent event(entering ? QEvent::Enter : QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
};

TEST(TrackpadPageView, ThePermissionRowComesAndGoesWithTrust) {
    TrackpadTab f;
    f.show(trackpad);
    auto* permission = f.named("trackpadPermission");
    // isVisibleTo asks whether the row would show if the page did, so the check holds even when
    // the window itself is not on screen.
    EXPECT_FALSE(permission->isVisibleTo(f.window->page()));
    f.state->isAccessibilityTrusted.set(false);
    f.settle();
    EXPECT_TRUE(permission->isVisibleTo(f.window->page()));
    EXPECT_EQ(f.diagram()->hint(), "");
    // The button grants nothing itself: it leads to the general tab.
    f.named<QPushButton>("trackpadPermissions")->click();
    f.settle();
    EXPECT_EQ(f.controller->navigator().location().peek(), (SettingsLocation{SettingsTab::general, std::nullopt}));
}

// One row serves two reasons, missing trust and a closed touchpad. It hides only when neither
// holds, and its button shows only for the reason that the general tab can help with.
TEST(TrackpadPageView, ATouchpadClosedToTheUserIsNotedOnceAccessibilityIsThere) {
    TrackpadTab f;
    f.state->touchpadAccess.set(TouchpadAccess::notPermitted);
    f.show(trackpad);
    auto* permission = f.named("trackpadPermission");
    ASSERT_TRUE(permission->isVisibleTo(f.window->page()));
    auto* row = f.named<SettingsRow>("trackpadPermissionRow");
    EXPECT_EQ(row->title()->text(), "Нет доступа к сенсорной панели");
    EXPECT_TRUE(row->subtitle()->text().contains("группы input"));
    // Nothing on the permissions page opens it.
    EXPECT_FALSE(f.named("trackpadPermissions")->isVisibleTo(f.window->page()));
    // The touchpad is still not permitted here, yet the button comes back: missing trust takes the
    // row over from the touchpad's own message.
    f.state->isAccessibilityTrusted.set(false);
    f.settle();
    EXPECT_TRUE(f.named("trackpadPermissions")->isVisibleTo(f.window->page()));
    f.state->isAccessibilityTrusted.set(true);
    f.state->touchpadAccess.set(TouchpadAccess::readable);
    f.settle();
    EXPECT_FALSE(permission->isVisibleTo(f.window->page()));
}

TEST(TrackpadPageView, TheMasterSwitchDimsEverythingButKeepsTheStoredValues) {
    TrackpadTab f;
    // A value other than the default of 15, so a switch that reset the size would be noticed at
    // the end.
    f.settings->trackpadCornerSize.set(12);
    f.show(trackpad);
    EXPECT_TRUE(f.rows(Z::topLeft)->isEnabled());
    f.named<SettingsSwitch>("trackpadEnabled")->click();
    f.settle();
    EXPECT_FALSE(f.settings->trackpadEnabled.peek());
    EXPECT_FALSE(f.rows(Z::topLeft)->isEnabled());
    EXPECT_FALSE(f.named<SettingsSliderBlock>("cornerSize")->isEnabled());
    EXPECT_FALSE(f.named("threeFinger")->isEnabled());
    // The switch has to stay outside the part it dims, or the page could not be turned on again.
    EXPECT_TRUE(f.named<SettingsSwitch>("trackpadEnabled")->isEnabled());
    EXPECT_EQ(f.settings->trackpadCornerSize.peek(), 12);
    EXPECT_EQ(f.settings->trackpadZoneActions.peek(), TrackpadAction::defaultZoneActions());
}

TEST(TrackpadPageView, SizeSlidersStoreWholeMillimetresAndMoveTheZones) {
    TrackpadTab f;
    f.show(trackpad);
    auto* corner = f.named<SettingsSliderBlock>("cornerSize");
    EXPECT_EQ(corner->label()->text(), "15 мм");
    // Measured at the default 15 mm, to be compared with the zone at 12 mm below.
    const double before = f.diagram()->zoneRect(Z::topLeft).width();
    // The value is rounded to the nearest millimetre, a half going up: 12.5 is stored as 13 and
    // 12.49 as 12. The setting and the label change at once, while the diagram is checked after
    // settle().
    corner->moveTo(12.5);
    EXPECT_EQ(f.settings->trackpadCornerSize.peek(), 13);
    corner->moveTo(12.49);
    EXPECT_EQ(f.settings->trackpadCornerSize.peek(), 12);
    EXPECT_EQ(corner->label()->text(), "12 мм");
    f.settle();
    EXPECT_LT(f.diagram()->zoneRect(Z::topLeft).width(), before);
}

TEST(TrackpadPageView, HoveringARowHighlightsItsZones) {
    TrackpadTab f;
    f.show(trackpad);
    // The slider block is found by name, but the pointer is followed by the row around it, so the
    // events go to its parent.
    QWidget* cornerRow = f.named<SettingsSliderBlock>("cornerSize")->parentWidget();
    QWidget* widthRow = f.named<SettingsSliderBlock>("edgeWidth")->parentWidget();
    f.hover(cornerRow, true);
    EXPECT_EQ(f.diagram()->highlightedZones(), (std::set<Z>{Z::topLeft, Z::topRight, Z::bottomLeft, Z::bottomRight}));
    // The new row is entered before the old one is left. The late leave must not clear what the
    // new row has highlighted: the two centre zones stay lit until the width row itself is left.
    f.hover(widthRow, true);
    f.hover(cornerRow, false);
    EXPECT_EQ(f.diagram()->highlightedZones(), (std::set<Z>{Z::topCenter, Z::bottomCenter}));
    f.hover(widthRow, false);
    EXPECT_TRUE(f.diagram()->highlightedZones().empty());
    f.hover(f.rows(Z::bottomRight), true);
    EXPECT_EQ(f.diagram()->highlightedZones(), std::set<Z>{Z::bottomRight});
}

TEST(TrackpadPageView, PickersStoreTheChoiceAndShowWhatItNeeds) {
    TrackpadTab f;
    f.show(trackpad);
    GestureActionRows* topLeft = f.rows(Z::topLeft);
    // This is the list for a corner, so the cycler is missing from it; the top centre has one
    // entry more.
    EXPECT_EQ(f.entries(topLeft),
              (QStringList{"Ничего", "Текстуш", "Вырезать", "Вставить последнее", "История буфера", "Текст с экрана",
                           "Исправить раскладку", "Другое", "Клавиша или сочетание", "Команда"}));
    EXPECT_FALSE(topLeft->subtitle()->isVisibleTo(topLeft));
    EXPECT_FALSE(topLeft->iconIsAssigned());
    // The open list shows every entry whole, the longest too.
    const auto* picker = topLeft->findChild<QComboBox*>("gesturePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->view()->textElideMode(), Qt::ElideNone);
    // The width is measured in the list's own font, with 16 pixels to spare beside the longest
    // title.
    EXPECT_GT(picker->view()->minimumWidth(),
              picker->view()->fontMetrics().horizontalAdvance(QStringLiteral("Клавиша или сочетание")) + 16);

    // The kind is stored as soon as it is picked, before a key is recorded. Until then the action
    // counts as unassigned: the icon stays empty and the subtitle says what is missing.
    f.pick(topLeft, "Клавиша или сочетание");
    EXPECT_EQ(TrackpadPage::zoneAction(*f.settings, Z::topLeft).kind, K::shortcut);
    EXPECT_EQ(topLeft->subtitle()->text(), "Клавиша ещё не записана");
    EXPECT_FALSE(topLeft->iconIsAssigned());
    ASSERT_NE(topLeft->detail(), nullptr);
    EXPECT_NE(topLeft->detail()->findChild<HotKeyRecorderView*>("gestureRecorder"), nullptr);

    f.pick(topLeft, "Команда");
    EXPECT_EQ(topLeft->subtitle()->text(), "Команда ещё не задана");
    // Each pick may replace the detail widget, so it is fetched after the pick and must not be
    // kept across the next one.
    auto* command = dynamic_cast<GestureCommandRow*>(topLeft->detail());
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->runButton()->isEnabled());
    // With a script the action is complete: it is stored, the icon appears and the reminder under
    // the title goes away.
    command->field()->setPlainText("date");
    f.settle();
    EXPECT_EQ(TrackpadPage::zoneAction(*f.settings, Z::topLeft).script, u"date");
    EXPECT_TRUE(topLeft->iconIsAssigned());
    EXPECT_FALSE(topLeft->subtitle()->isVisibleTo(topLeft));

    // Away and back: the command typed before is still there.
    f.pick(topLeft, "Ничего");
    EXPECT_EQ(topLeft->detail(), nullptr);
    f.pick(topLeft, "Команда");
    // Fetched anew, since picking "Ничего" left the row without a detail.
    EXPECT_EQ(dynamic_cast<GestureCommandRow*>(topLeft->detail())->field()->toPlainText(), "date");
    const auto stored = TrackpadPage::zoneAction(*f.settings, Z::topLeft);
    EXPECT_EQ(stored.kind, K::shell);
    EXPECT_EQ(stored.script, u"date");

    f.pick(topLeft, "Исправить раскладку");
    // An app action is told apart by its command, not by its kind alone. The tooltip joins the
    // name of the zone and the title of the action.
    EXPECT_EQ(TrackpadPage::zoneAction(*f.settings, Z::topLeft).command, AppCommand::convertLayout);
    EXPECT_EQ(f.diagram()->zoneTooltip(Z::topLeft), "Левый верхний угол: Исправить раскладку");
}

TEST(TrackpadPageView, TheCyclerIsOfferedInTheTopCentreAndBringsItsStepRows) {
    TrackpadTab f;
    f.show(trackpad);
    GestureActionRows* top = f.rows(Z::topCenter);
    auto* steps = f.named("cyclerSteps");
    EXPECT_TRUE(f.entries(top).contains("Лента вставки"));
    // Nothing has been picked yet: the cycler is the default for this zone, so its step rows show
    // from the start.
    EXPECT_EQ(top->picker()->currentText(), "Лента вставки");
    EXPECT_TRUE(steps->isVisibleTo(f.window->page()));
    ASSERT_NE(top->detail(), nullptr);
    EXPECT_EQ(top->detail()->objectName(), "cycler");

    // The step rows depend on the top centre alone: they go with any other choice there and return
    // with the cycler.
    f.pick(top, "Вставить последнее");
    EXPECT_FALSE(steps->isVisibleTo(f.window->page()));
    f.pick(top, "Лента вставки");
    EXPECT_TRUE(steps->isVisibleTo(f.window->page()));
    EXPECT_EQ(TrackpadPage::zoneAction(*f.settings, Z::topCenter).kind, K::cycler);

    // A cycler stored elsewhere shows as chosen, with its warning, until something else is chosen.
    TrackpadAction cycler;
    cycler.kind = K::cycler;
    // Written past the picker, which does not offer the cycler in a corner; this is how a stored
    // value can hold what the list lacks.
    TrackpadPage::setZoneAction(*f.settings, Z::bottomLeft, cycler);
    f.settle();
    GestureActionRows* bottomLeft = f.rows(Z::bottomLeft);
    EXPECT_EQ(bottomLeft->picker()->currentText(), "Лента вставки");
    EXPECT_EQ(bottomLeft->subtitle()->text(), "Лента вставки работает только от середины верхнего края");
    EXPECT_FALSE(bottomLeft->iconIsAssigned());
    f.pick(bottomLeft, "Ничего");
    // The extra entry lived only as long as it was the current choice. The other corner, which
    // held no cycler, does not offer it either.
    EXPECT_FALSE(f.entries(bottomLeft).contains("Лента вставки"));
    EXPECT_FALSE(f.entries(f.rows(Z::bottomRight)).contains("Лента вставки"));
}

// Only the corner named by the context gets the note. It is a plain remark at first and turns into
// a warning once an action is picked that takes the place of the right click.
TEST(TrackpadPageView, TheSecondaryClickCornerCarriesItsNote) {
    TrackpadTab f(Z::bottomRight);
    f.show(trackpad);
    EXPECT_EQ(f.rows(Z::bottomRight)->subtitle()->text(), "В настройках системы здесь правый щелчок");
    EXPECT_FALSE(f.rows(Z::bottomLeft)->subtitle()->isVisibleTo(f.rows(Z::bottomLeft)));
    f.pick(f.rows(Z::bottomRight), "Вставить последнее");
    EXPECT_EQ(f.rows(Z::bottomRight)->subtitle()->text(),
              "⚠️ В настройках системы здесь правый щелчок — действие "
              "его "
              "заменяет");
}

TEST(TrackpadPageView, ATestRunShowsTheFirstLineOrTheFailureAndAnEditClearsIt) {
    TrackpadTab f;
    f.show(trackpad);
    GestureActionRows* three = f.named<GestureActionRows>("threeFinger");
    f.pick(three, "Команда");
    auto* command = dynamic_cast<GestureCommandRow*>(three->detail());
    ASSERT_NE(command, nullptr);
    // The doubled backslashes leave \n as two characters in the field, as a user would type them.
    // The fake does not run the text: what comes back is the answer set next.
    command->field()->setPlainText("printf '\\n\\nпервая\\nвторая'");
    // The output opens with two empty lines, so the status has to skip them and show "первая", the
    // first line with text.
    f.processes->answer = {.end = ProcessRunner::Outcome::End::exited, .output = "\n\nпервая\nвторая"};
    command->runButton()->click();
    // The run lasts until finishAll(), and meanwhile the button is off, so a second click cannot
    // start another. One click makes exactly one request.
    EXPECT_TRUE(command->isRunning());
    EXPECT_FALSE(command->runButton()->isEnabled());
    ASSERT_EQ(f.processes->requests.size(), 1u);
    f.processes->finishAll();
    f.settle();
    EXPECT_FALSE(command->isRunning());
    EXPECT_EQ(command->status()->text(), "Выполнено: первая");

    // A non-zero exit code alone makes a failure, here without any output to show.
    f.processes->answer = {.end = ProcessRunner::Outcome::End::exited, .code = 3};
    command->runButton()->click();
    f.processes->finishAll();
    f.settle();
    EXPECT_TRUE(command->status()->text().startsWith("⚠️ "));
    command->field()->setPlainText("date");
    // Checked without settle(): the edit itself drops the old result, which no longer belongs to
    // the text in the field, and the standing note returns.
    EXPECT_TRUE(command->status()->text().startsWith("Команда zsh"));
}

TEST(TrackpadPageView, TheDiagramFollowsTheFingers) {
    TrackpadTab f;
    // Set before show(), so the page starts with an action in the top right corner.
    TrackpadPage::setZoneAction(*f.settings, Z::topRight, {.kind = K::app, .command = AppCommand::showHistory});
    f.show(trackpad);
    EXPECT_EQ(f.diagram()->hint(), "Положите палец на трекпад — он появится на схеме");
    // A finger at (0.98, 0.98) lies in the top right zone, so x grows to the right and y upwards.
    // The hint then names the action of that zone.
    f.state->trackpadTouches.set(TrackpadTouchFrame{{{0.98, 0.98}}, 380, 244, 1});
    f.settle();
    EXPECT_EQ(f.diagram()->hint(), "Нажатие: История буфера");
    // The description repeats the hint for screen readers and changes with it, while the name
    // stays the same.
    EXPECT_EQ(f.diagram()->accessibleDescription(), "Нажатие: История буфера");
    EXPECT_EQ(f.diagram()->accessibleName(), "Схема трекпада");

    // The computer turns out to have no touchpad while the page is shown.
    f.state->trackpadTouches.set(std::nullopt);
    // Trust is still given, so the row shows for the touchpad alone. It has a title of its own for
    // a missing device, and no button, since no permission would help.
    f.state->touchpadAccess.set(TouchpadAccess::none);
    f.settle();
    EXPECT_EQ(f.diagram()->hint(), "");
    EXPECT_EQ(f.diagram()->accessibleDescription(), "");
    EXPECT_TRUE(f.named("trackpadPermission")->isVisibleTo(f.window->page())) << "the page says why nothing works";
    EXPECT_EQ(f.named<SettingsRow>("trackpadPermissionRow")->title()->text(), "Сенсорная панель не найдена");
    EXPECT_FALSE(f.named("trackpadPermissions")->isVisibleTo(f.window->page()));
}

TEST(TrackpadPageView, NoTextNamesAMacOSThing) {
    TrackpadTab f;
    // Without trust the permission row is on the page too, so its texts are searched with the
    // rest.
    f.state->isAccessibilityTrusted.set(false);
    f.show(trackpad);
    // Two rows get different kinds, so both detail widgets, the command field and the key
    // recorder, are there when the labels are searched.
    for (const Z zone : {Z::topLeft, Z::bottomLeft})
        f.pick(f.rows(zone), zone == Z::topLeft ? "Команда" : "Клавиша или сочетание");
    EXPECT_TRUE(testing::labelsNamingMacOS(f.window->page()).empty());
}

}  // namespace
}  // namespace tekstush
