/*
 * Checks the trackpad settings from the stored action of a zone to the words shown about it.
 * TrackpadPage reads and writes zone actions and sizes, GestureAction changes one action and
 * describes it, and TrackpadDiagram turns a frame of touches into a zone and a hint. They share
 * one rule that many cases return to: an action counts only if it can run, so a blank command
 * line, a missing key or the cycler away from the top centre is treated as no action. Settings are
 * kept over fake defaults, and a fake keyboard layout supplies the names of keys.
 */
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/TrackpadPage.h"
#include "Core/Trackpad/TrackpadSettings.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyboardLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using K = TrackpadAction::Kind;
using Z = TrackpadZone;

// Like a settings store for other pages, with a keyboard layout added because the title of a
// shortcut depends on it. settings is built from defaults, so defaults must stay declared before
// it.
struct TrackpadStore {
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    AppSettings settings{defaults};
    FakeKeyboardLayout layout = FakeKeyboardLayout::usAndRussian();
};

// Sets the command whatever the kind is; for kinds other than app it is carried along without
// being run.
TrackpadAction action(K kind, AppCommand command = AppCommand::pasteLatest) {
    TrackpadAction a;
    a.kind = kind;
    a.command = command;
    return a;
}

TEST(TrackpadPage, ActionTitlesAndSymbols) {
    TrackpadStore s;
    TrackpadAction key = action(K::shortcut);
    struct Case {
        TrackpadAction action;
        std::u16string title;
        std::string_view symbol;
    };
    TrackpadAction withKey = key;
    // The layout turns key code 40 into K. The title puts Ctrl before Alt, whatever the order of
    // the flags here.
    withKey.shortcut = HotKey{40, {HotKeyModifiers::alt | HotKeyModifiers::ctrl}};
    TrackpadAction script = action(K::shell);
    script.script = u"echo hi";
    // An app action takes its title and symbol from its command. A shortcut without a key says so
    // but keeps the keyboard symbol, and a shell action has one title for any script.
    const Case cases[] = {
        {action(K::none), u"Ничего", "circle.slash"},
        {action(K::app, AppCommand::cut), u"Вырезать", "scissors"},
        {action(K::app, AppCommand::pasteLatest), u"Вставить последнее", "doc.on.clipboard"},
        {action(K::app, AppCommand::showHistory), u"История буфера", "clock.arrow.circlepath"},
        {action(K::app, AppCommand::recognizeScreenText), u"Текст с экрана", "text.viewfinder"},
        {action(K::app, AppCommand::convertLayout), u"Исправить раскладку", "globe"},
        {key, u"Клавиша не задана", "keyboard"},
        {withKey, u"Ctrl+Alt+K", "keyboard"},
        {script, u"Команда", "terminal"},
        {action(K::cycler), u"Лента вставки", "list.clipboard"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackpadPage::actionTitle(c.action, s.layout), c.title);
        EXPECT_EQ(TrackpadPage::actionSymbol(c.action), c.symbol);
    }
    EXPECT_EQ(TrackpadPage::zoneTitle(Z::bottomCenter), u"Середина нижнего края");
}

TEST(TrackpadPage, ZoneActionsReadTheDefaultAndWriteEveryEntryAtOnce) {
    TrackpadStore s;
    // Nothing has been stored yet, so these are the defaults: an empty action for this zone, and
    // the cycler for the top centre.
    EXPECT_EQ(TrackpadPage::zoneAction(s.settings, Z::topRight), TrackpadAction{});
    EXPECT_EQ(TrackpadPage::zoneAction(s.settings, Z::topCenter).kind, K::cycler);
    EXPECT_TRUE(TrackpadPage::showsCyclerSteps(s.settings));

    TrackpadAction command = action(K::app, AppCommand::convertLayout);
    TrackpadPage::setZoneAction(s.settings, Z::bottomLeft, command);
    // Back to nothing: the entry stays, with the command chosen before.
    TrackpadPage::setZoneAction(s.settings, Z::bottomLeft, GestureAction::choosing(command, {K::none}));
    TrackpadPage::setZoneAction(s.settings, Z::topCenter, action(K::none));
    // The cycler steps are shown while the top centre holds the cycler, so taking it away there
    // hides them.
    EXPECT_FALSE(TrackpadPage::showsCyclerSteps(s.settings));
    // Reads through a second AppSettings over the same defaults, which shows that the entries were
    // stored and not just held by the first object.
    const auto stored = AppSettings(s.defaults).trackpadZoneActions.peek();
    // Ends the test if the entry is gone, because at would throw below.
    ASSERT_TRUE(stored.contains(Z::bottomLeft));
    EXPECT_EQ(stored.at(Z::bottomLeft).kind, K::none);
    EXPECT_EQ(stored.at(Z::bottomLeft).command, AppCommand::convertLayout);
}

TEST(TrackpadPage, MillimetreSlidersRoundClampAndWriteOnlyChanges) {
    TrackpadStore s;
    struct Case {
        double slider;
        int stored;
    };
    // Values are rounded first and then held between 8 and 15: 12.5 gives 13, 15.4 gives 15, and 7
    // and 40 land on the ends. The last case must stay last or keep its result, because the check
    // after the loop relies on 9 being stored.
    const Case cases[] = {{12.5, 13}, {12.49, 12}, {7, 8}, {15.4, 15}, {40, 15}, {8.5, 9}};
    for (const Case& c : cases) {
        TrackpadPage::setMillimeters(s.settings.trackpadCornerSize, c.slider, TrackpadPage::cornerRange);
        EXPECT_EQ(s.settings.trackpadCornerSize.peek(), c.stored) << c.slider;
    }
    const auto writes = s.defaults->writes.size();
    // 9.2 rounds to the stored 9, so the call returns false and the number of writes does not
    // move.
    EXPECT_FALSE(TrackpadPage::setMillimeters(s.settings.trackpadCornerSize, 9.2, TrackpadPage::cornerRange));
    EXPECT_EQ(s.defaults->writes.size(), writes);
    EXPECT_EQ(TrackpadPage::millimeterLabel(15), u"15 мм");
}

// Moving from one row to the next may report the new row before the old one is left. A leave
// therefore clears the highlight only if it still belongs to the row being left; otherwise the
// edges would go dark here.
TEST(TrackpadPage, HoverKeepsTheHighlightOfARowEnteredBeforeTheLastLeft) {
    TrackpadPage::Hover hover;
    hover.highlight(TrackpadPage::corners, true);
    hover.highlight(TrackpadPage::edges, true);
    hover.highlight(TrackpadPage::corners, false);
    EXPECT_EQ(hover.zones(), TrackpadPage::edges);
    hover.highlight(TrackpadPage::edges, false);
    EXPECT_TRUE(hover.zones().empty());
}

TEST(TrackpadPage, TheSecondaryClickNoteWarnsOnlyWhereAnActionReplacesIt) {
    TrackpadStore s;
    // zone is the row being described and corner the place where the system has its secondary
    // click, or none if it has no such corner.
    const auto note = [&](Z zone, std::optional<Z> corner) { return TrackpadPage::note(s.settings, zone, corner); };
    EXPECT_EQ(note(Z::bottomRight, std::nullopt), std::nullopt);
    // The secondary click is in another corner, so this row has nothing to say.
    EXPECT_EQ(note(Z::bottomLeft, Z::bottomRight), std::nullopt);
    const std::u16string plain = u"В настройках системы здесь правый щелчок";
    EXPECT_EQ(note(Z::bottomRight, Z::bottomRight), plain);
    TrackpadAction blank = action(K::shell);
    blank.script = u"  \n ";
    // None of these can run in this corner: no key is recorded, the script is blank, and the
    // cycler needs the top centre. The system's click stays in force and the note carries no
    // warning.
    for (const TrackpadAction& nothing : {action(K::shortcut), blank, action(K::cycler)}) {
        TrackpadPage::setZoneAction(s.settings, Z::bottomRight, nothing);
        EXPECT_EQ(note(Z::bottomRight, Z::bottomRight), plain);
    }
    // The first action here that does run; the note now warns that it takes the place of the
    // secondary click.
    TrackpadPage::setZoneAction(s.settings, Z::bottomRight, action(K::app));
    EXPECT_EQ(note(Z::bottomRight, Z::bottomRight), u"⚠️ " + plain + u" — действие его заменяет");
}

TEST(TrackpadPage, ThePermissionNoteNamesWhatKeepsGesturesFromWorking) {
    const std::u16string_view accessibility = u"Нужно разрешение «Специальные возможности»",
                              touchpad = u"Нет доступа к сенсорной панели", noTouchpad = u"Сенсорная панель не найдена";
    struct Case {
        bool trusted;
        TouchpadAccess access;
        std::optional<std::u16string_view> title;
    };
    // Missing accessibility comes first, whatever is known about the touchpad. With it granted, an
    // unknown state gives no note, so the page does not report a fault before the touchpad has
    // been looked at.
    for (const Case& c :
         {Case{false, TouchpadAccess::unknown, accessibility}, Case{false, TouchpadAccess::notPermitted, accessibility},
          Case{true, TouchpadAccess::notPermitted, touchpad}, Case{true, TouchpadAccess::unknown, {}},
          Case{true, TouchpadAccess::readable, {}}, Case{true, TouchpadAccess::none, noTouchpad},
          Case{false, TouchpadAccess::none, accessibility}}) {
        const auto note = TrackpadPage::permissionNote(c.trusted, c.access);
        // Compares titles as optionals, so a missing note and a wrong title both fail in the same
        // check.
        EXPECT_EQ(note ? std::optional(note->title) : std::nullopt, c.title) << c.trusted << int(c.access);
    }
}

TEST(GestureAction, ChoosingChangesTheKindAndKeepsTheKeyAndTheCommandLine) {
    TrackpadAction a = action(K::shortcut);
    // Key, command and script lie side by side in an action. The choices below change the kind,
    // and the command where an app action is chosen, so a user who returns to an earlier kind
    // finds its value again.
    a.shortcut = HotKey{40, {HotKeyModifiers::ctrl}};
    a.script = u"date";
    a = GestureAction::choosing(a, {K::app, AppCommand::showHistory});
    EXPECT_EQ(a.kind, K::app);
    EXPECT_EQ(a.command, AppCommand::showHistory);
    a = GestureAction::choosing(a, {K::shell});
    EXPECT_EQ(a.script, u"date");
    // Even choosing nothing keeps the key, which the next choice brings back into use.
    a = GestureAction::choosing(a, {K::none});
    a = GestureAction::choosing(a, {K::shortcut});
    EXPECT_EQ(a.shortcut, (HotKey{40, {HotKeyModifiers::ctrl}}));
    EXPECT_EQ(a.command, AppCommand::showHistory);
    // The action still carries showHistory, yet its choice equals one naming cut: outside the app
    // kind the command does not tell two choices apart. For app it does, as the next check shows.
    EXPECT_EQ(GestureAction::choice(a), (GestureAction::Choice{K::shortcut, AppCommand::cut}));
    EXPECT_FALSE(
        (GestureAction::Choice{K::app, AppCommand::cut} == GestureAction::Choice{K::app, AppCommand::pasteLatest}));
}

TEST(GestureAction, TheMenuOffersTheCyclerOnlyWhereItRunsOrIsStored) {
    // Flattens the menu into titles and marks section headings with a hash, so one comparison
    // covers the order, the grouping and the entries.
    const auto titles = [](bool allowsCycler, K current) {
        std::vector<std::u16string> out;
        for (const auto& entry : GestureAction::menu(allowsCycler, action(current)))
            out.push_back((entry.role == GestureAction::MenuEntry::Role::section ? u"# " : u"") +
                          std::u16string(entry.title));
        return out;
    };
    const std::vector<std::u16string> withoutCycler{
        u"Ничего",         u"# Текстуш",           u"Вырезать", u"Вставить последнее",    u"История буфера",
        u"Текст с экрана", u"Исправить раскладку", u"# Другое", u"Клавиша или сочетание", u"Команда"};
    EXPECT_EQ(titles(false, K::none), withoutCycler);
    auto withCycler = withoutCycler;
    // Position 7 is just before the second heading, which makes the cycler the last entry of the
    // first section. A change to the list above may require a new index.
    withCycler.insert(withCycler.begin() + 7, u"Лента вставки");
    EXPECT_EQ(titles(true, K::none), withCycler);
    // The cycler cannot run in this place but is the stored choice, so the menu has to offer it or
    // it could not show what is selected.
    EXPECT_EQ(titles(false, K::cycler), withCycler);
}

TEST(GestureAction, TheSubtitleSaysWhatKeepsTheActionFromWorking) {
    TrackpadAction blank = action(K::shell);
    blank.script = u" \n\t";
    TrackpadAction script = blank;
    script.script = u"date";
    TrackpadAction key = action(K::shortcut);
    TrackpadAction recorded = key;
    // A key without modifiers is enough for a recorded shortcut.
    recorded.shortcut = HotKey{40, {}};
    struct Case {
        TrackpadAction action;
        bool allowsCycler;
        std::optional<std::u16string> subtitle;
        bool assigned;
    };
    // The two results go together: an action with a complaint does not count as assigned, and one
    // without a complaint does. The kind none is the exception, with nothing to complain about and
    // nothing assigned.
    const Case cases[] = {
        {action(K::none), false, std::nullopt, false},
        {action(K::app), false, std::nullopt, true},
        {action(K::cycler), false, u"Лента вставки работает только от середины верхнего края", false},
        {action(K::cycler), true, std::nullopt, true},
        {blank, false, u"Команда ещё не задана", false},
        {script, false, std::nullopt, true},
        {key, false, u"Клавиша ещё не записана", false},
        {recorded, false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GestureAction::subtitle(c.action, std::nullopt, c.allowsCycler), c.subtitle);
        EXPECT_EQ(GestureAction::isAssigned(c.action, c.allowsCycler), c.assigned);
    }
    // A note passed in replaces the action's own complaint, here the one about the blank command.
    EXPECT_EQ(GestureAction::subtitle(blank, u"заметка", false), u"заметка");
}

TEST(GestureAction, TheCommandStatusShowsTheFirstLineOrTheFailure) {
    using R = CustomActionRunner::Result;
    struct Case {
        std::optional<R> result;
        std::optional<GestureAction::CommandStatus> status;
    };
    // No result yet means no status. Otherwise the first line with text in it is shown: the
    // leading breaks, the carriage return among them, are skipped and the second line is dropped.
    // Output of empty lines reads like no output, and the flag is true for the failure alone.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {R(u""), GestureAction::CommandStatus{u"Выполнено", false}},
        {R(u"\n\n"), GestureAction::CommandStatus{u"Выполнено", false}},
        {R(u"\n\r\nпервая\nвторая\n"), GestureAction::CommandStatus{u"Выполнено: первая", false}},
        {R(std::unexpected(CustomActionRunner::Failure{u"Код завершения 2"})),
         GestureAction::CommandStatus{u"⚠️ Код завершения 2", true}},
    };
    for (const Case& c : cases) EXPECT_EQ(GestureAction::commandStatus(c.result), c.status);
    // Blanks are no command, the same rule that leaves a blank script unassigned.
    EXPECT_FALSE(GestureAction::canRun(u" \n"));
    EXPECT_TRUE(GestureAction::canRun(u"date"));
}

TEST(TrackpadDiagram, TheTouchedZoneNeedsExactlyOneFinger) {
    const TrackpadZoneLayout layout;
    const auto frame = [](std::vector<TouchPoint> touches) {
        return std::optional(TrackpadTouchFrame{std::move(touches), 380, 244, 0});
    };
    EXPECT_EQ(TrackpadDiagram::touchedZone(std::nullopt, layout), std::nullopt);
    EXPECT_EQ(TrackpadDiagram::touchedZone(frame({}), layout), std::nullopt);
    // Positions run from 0 to 1, and the second one grows upwards: 0.98 is near the top edge and
    // 0.01 near the bottom.
    EXPECT_EQ(TrackpadDiagram::touchedZone(frame({{0.02, 0.98}}), layout), Z::topLeft);
    EXPECT_EQ(TrackpadDiagram::touchedZone(frame({{0.5, 0.01}}), layout), Z::bottomCenter);
    // The first finger alone would give the top left corner; a second one anywhere leaves no zone,
    // as a click would no longer belong to one place.
    EXPECT_EQ(TrackpadDiagram::touchedZone(frame({{0.02, 0.98}, {0.5, 0.5}}), layout), std::nullopt);
    // One finger in the middle is outside the zones.
    EXPECT_EQ(TrackpadDiagram::touchedZone(frame({{0.5, 0.5}}), layout), std::nullopt);
}

TEST(TrackpadDiagram, TheHintSaysWhatAClickWouldDo) {
    TrackpadStore s;
    TrackpadPage::setZoneAction(s.settings, Z::topRight, action(K::app, AppCommand::convertLayout));
    // Stored on purpose in a zone where the cycler does not run, for the check on the bottom left
    // corner below.
    TrackpadPage::setZoneAction(s.settings, Z::bottomLeft, action(K::cycler));
    const auto frame = [](std::vector<TouchPoint> touches) {
        return std::optional(TrackpadTouchFrame{std::move(touches), 0, 0, 0});
    };
    // Works out the touched zone from the same frame and settings that the hint receives, so the
    // two cannot disagree. The default access spares the cases that are about fingers from naming
    // it.
    const auto hint = [&](bool trusted, const std::optional<TrackpadTouchFrame>& f,
                          TouchpadAccess access = TouchpadAccess::readable) {
        return TrackpadDiagram::hint(s.settings, trusted, access, f,
                                     TrackpadDiagram::touchedZone(f, trackpadZoneLayout(s.settings)), s.layout);
    };
    const TouchPoint topRight{0.98, 0.98}, bottomLeft{0.02, 0.02}, middle{0.5, 0.5}, bottomRight{0.98, 0.02};
    // Without accessibility there is no hint, even with a finger on a zone that has an action.
    EXPECT_EQ(hint(false, frame({topRight})), u"");
    // No finger can be seen: nobody is asked to put one down.
    EXPECT_EQ(hint(true, std::nullopt, TouchpadAccess::none), u"");
    EXPECT_EQ(hint(true, std::nullopt, TouchpadAccess::notPermitted), u"");
    // An unknown state still invites a finger, unlike a touchpad that is missing or not permitted.
    EXPECT_EQ(hint(true, std::nullopt, TouchpadAccess::unknown), u"Положите палец на трекпад — он появится на схеме");
    EXPECT_EQ(hint(true, std::nullopt), u"Положите палец на трекпад — он появится на схеме");
    EXPECT_EQ(hint(true, frame({})), u"Положите палец на трекпад — он появится на схеме");
    EXPECT_EQ(hint(true, frame({topRight})), u"Нажатие: Исправить раскладку");
    EXPECT_EQ(hint(true, frame({bottomRight})), u"У этой зоны нет действия");
    // The cycler runs only from the top centre.
    EXPECT_EQ(hint(true, frame({bottomLeft})), u"У этой зоны нет действия");
    // Nothing was stored for the top centre in this test, so its default, the cycler, answers.
    EXPECT_EQ(hint(true, frame({{0.5, 0.99}})), u"Нажатие: Лента вставки");
    // Outside the zones a click stays ordinary for one finger, for two, and for three as long as
    // no action is set for three.
    EXPECT_EQ(hint(true, frame({middle})), u"Нажатие будет обычным");
    EXPECT_EQ(hint(true, frame({middle, middle})), u"Нажатие будет обычным");
    EXPECT_EQ(hint(true, frame({middle, middle, middle})), u"Нажатие будет обычным");
    s.settings.threeFingerClickAction.set(action(K::app, AppCommand::showHistory));
    EXPECT_EQ(hint(true, frame({middle, middle, middle})), u"Нажатие: История буфера");
    // The action for three fingers needs exactly three; a fourth makes the click ordinary again.
    EXPECT_EQ(hint(true, frame({middle, middle, middle, middle})), u"Нажатие будет обычным");

    // The four combinations have four different strengths. The first flag weighs more: alone it
    // gives 0.20, the second alone 0.14.
    EXPECT_EQ(TrackpadDiagram::fillOpacity(true, true), 0.42);
    EXPECT_EQ(TrackpadDiagram::fillOpacity(true, false), 0.20);
    EXPECT_EQ(TrackpadDiagram::fillOpacity(false, true), 0.14);
    EXPECT_EQ(TrackpadDiagram::fillOpacity(false, false), 0.04);
}

}  // namespace
}  // namespace tekstush
