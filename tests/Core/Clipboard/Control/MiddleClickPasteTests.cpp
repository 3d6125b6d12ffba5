/*
 * Feeds made-up mouse events to the middle click paste controller and checks what it swallows,
 * clicks, pastes and logs. Events go in through a fake event tap, which hands back the
 * controller's decision. Posted left clicks land in the fake mouse, and pastes land in the
 * fixture's list once the manual queue's clock reaches them. A test arranges the fakes, calls
 * start(), sends a press and release, then moves the queue on, since neither a delayed paste nor a
 * settings change takes effect until the queue runs.
 */
#include "Core/Clipboard/Control/MiddleClickPasteController.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Log.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeCursorSource.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeEventTaps.h"
#include "Platform/Fake/FakeMousePoster.h"
#include "Platform/Fake/FakeOwnWindows.h"
#include "Platform/Fake/FakeScreens.h"
#include "Platform/Fake/FakeWorkspace.h"
#include "Platform/KeyPoster.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Type = InputEventType;
// Not one of the modifiers that stop a click, yet it stays in the logged flags: 1048576 + 65536
// gives the 1114112 expected further down.
constexpr std::uint64_t capsLock = 0x10000;

// An ordinary application in which a middle click over text qualifies. The excluded application
// case relies on its id.
const RunningApplication focusedEditor{1234, "org.gnome.TextEditor", u"Text Editor", ""};

// Starts from a state where every condition for a paste holds, so a test changes just the one it
// is about.
class MiddleClickPasteTest : public ::testing::Test {
public:
    void SetUp() override { fresh(); }
    // Everything made anew, as at the start of a test.
    void fresh() {
        log = std::make_shared<CapturingLogSink>();
        settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
        state = std::make_shared<AppState>();
        taps = std::make_shared<FakeEventTaps>();
        mouse = std::make_shared<FakeMousePoster>();
        cursor = std::make_shared<FakeCursorSource>();
        workspace = std::make_shared<FakeWorkspace>();
        windows = std::make_shared<FakeOwnWindows>();
        // The callbacks read these members through `this`, so values left by an earlier table row
        // would leak into the next one.
        secureInput = false;
        pastes.clear();
        // The sink is global, so it is installed before the controller is made and gets whatever
        // the controller logs.
        setLogSink(log);
        settings->isEnabled.set(true);
        settings->middleClickPaste.set(true);
        state->isAccessibilityTrusted.set(true);
        workspace->setFrontmost(focusedEditor);
        cursor->name = "xterm";
        // The height of 1080 matters: panel frames are measured from the bottom of the screen and
        // the pointer from the top.
        screens->all = {{"primary", {0, 0, 1920, 1080}, {0, 0, 1920, 1050}}};
        // Made last, because it is given the objects created above. To change a condition later,
        // alter the contents of a fake; putting a new object in the member would leave the
        // controller with the earlier one.
        controller = MiddleClickPasteController::create({
            .settings = settings,
            .state = state,
            .pasteNewest = [this](double delay) { pastes.push_back(delay); },
            .offerNewestOnPrimary =
                [this] {
                    ++offers;
                    return hasItem;
                },
            .taps = taps,
            .mouse = mouse,
            .cursor = cursor,
            .workspace = workspace,
            .screens = screens,
            .windows = windows,
            .secureInput = [this] { return secureInput; },
            .main = queue,
        });
    }
    // Later tests in the same program would otherwise go on logging into this test's sink.
    void TearDown() override { setLogSink(std::make_shared<StderrLogSink>()); }

    TapDecision send(Type type, double x, double y, std::uint64_t flags = 0, std::int64_t button = 2) {
        InputEvent event;
        event.type = type;
        event.x = x;
        event.y = y;
        event.flags = flags;
        event.buttonNumber = button;
        return taps->send(event);
    }
    // A press and release of the button; whether each was swallowed.
    std::pair<TapDecision, TapDecision> click(Point down, Point up, std::uint64_t flags = 0, std::int64_t button = 2) {
        const auto first = send(Type::otherMouseDown, down.x, down.y, flags, button);
        const auto second = send(Type::otherMouseUp, up.x, up.y, flags, button);
        return {first, second};
    }
    // The fake keeps invalidated taps in its list, so the size of that list tells how many were
    // ever made and this tells how many still run.
    std::size_t liveTaps() const {
        std::size_t count = 0;
        for (const auto& tap : taps->taps) count += !tap->invalidated;
        return count;
    }
    // Compares the whole message. A prefix match would confuse "Middle click paste" with "Middle
    // click paste skipped: ...".
    bool logged(LogLevel level, std::string_view category, std::string_view message) const {
        for (const auto& entry : log->entries())
            if (entry.level == level && entry.category == category && entry.message == message) return true;
        return false;
    }

    std::shared_ptr<CapturingLogSink> log;
    // Made once per test and not by fresh(), as are `screens`, `offers` and `hasItem`. Tests that
    // count offers set them back to 0 themselves.
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<AppSettings> settings;
    std::shared_ptr<AppState> state;
    std::shared_ptr<FakeEventTaps> taps;
    std::shared_ptr<FakeMousePoster> mouse;
    std::shared_ptr<FakeCursorSource> cursor;
    std::shared_ptr<FakeWorkspace> workspace;
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FakeOwnWindows> windows;
    // Read at the moment the controller asks, so a test can change it between the click and the
    // paste.
    bool secureInput = false;
    // One entry per paste, holding the delay that was passed to pasteNewest.
    std::vector<double> pastes;
    int offers = 0;
    // What the offer callback returns: whether there was an item to put on the primary selection.
    bool hasItem = true;
    std::shared_ptr<MiddleClickPasteController> controller;
};

TEST_F(MiddleClickPasteTest, TheTapHoldsTheMiddleButtonOnlyAndIsEnabled) {
    controller->start();
    // An ASSERT, since the next line indexes the list.
    ASSERT_EQ(taps->taps.size(), 1u);
    const auto& options = taps->taps[0]->options;
    EXPECT_TRUE(options.active);
    // An exact comparison, so listening to one more kind of event fails the test as surely as
    // missing one of the three.
    EXPECT_EQ(options.events, (1ull << 25) | (1ull << 26) | (1ull << 27));
    EXPECT_EQ(options.holds, (std::vector<TapHold>{{TapHold::Kind::button, 2, std::nullopt}}));
    EXPECT_TRUE(taps->taps[0]->enabled);
    EXPECT_TRUE(logged(LogLevel::info, "event-tap", "Middle click tap started"));
    controller->start();
    EXPECT_EQ(taps->taps.size(), 1u) << "a second start does nothing";
}

TEST_F(MiddleClickPasteTest, AClickOverTextBecomesALeftClickAndAPaste) {
    controller->start();
    const auto [down, up] = click({300, 200}, {306, 208});  // 10 points apart
    EXPECT_EQ(down, TapDecision::swallow);
    EXPECT_EQ(up, TapDecision::swallow);
    // The left click goes to where the button was pressed, not to (306, 208) where it was
    // released.
    EXPECT_EQ(mouse->clicks, (std::vector<Point>{{300, 200}}));
    EXPECT_FALSE(controller->heldGesture());
    // The wait is 0.05 seconds: nothing at 0.049, and the paste at 0.049 + 0.001. The controller
    // does the waiting itself, so pasteNewest gets a delay of 0.
    queue->advance(0.049);
    EXPECT_TRUE(pastes.empty()) << "the field takes the click first";
    queue->advance(0.001);
    EXPECT_EQ(pastes, (std::vector<double>{0}));
    EXPECT_TRUE(logged(LogLevel::debug, "clipboard", "Middle click paste"));
}

// The press saw another field focused; the left click then focused a password field under the pointer.
TEST_F(MiddleClickPasteTest, NothingIsPastedIntoAPasswordFieldTheClickFocused) {
    controller->start();
    const auto [down, up] = click({300, 200}, {300, 200});
    EXPECT_EQ(up, TapDecision::swallow);
    EXPECT_EQ(mouse->clicks.size(), 1u);
    // Set after the release and before the wait ends. Set before the press, it would make the
    // click pass through instead, so this shows that secure input is checked a second time when
    // the paste falls due.
    secureInput = true;
    queue->advance(0.05);
    EXPECT_TRUE(pastes.empty());
    EXPECT_TRUE(logged(LogLevel::debug, "clipboard", "Middle click paste skipped: the click focused a password field"));
    EXPECT_FALSE(logged(LogLevel::debug, "clipboard", "Middle click paste"));
}

// A swallowed middle click is a terminal's own paste lost, and Ctrl+V pastes nothing there.
TEST_F(MiddleClickPasteTest, TerminalsKeepTheirOwnClickWithTheItemOnThePrimarySelection) {
    // The first entry leaves the last field at its default, as the text editor does, so it is
    // recognised by its other fields. The second has that field set to true.
    const RunningApplication terminals[] = {{77, "debian-xterm", u"XTerm", ""},
                                            {78, "myterm", u"My terminal", "", true}};
    controller->start();
    for (const auto& terminal : terminals) {
        workspace->setFrontmost(terminal);
        // The click passes whether or not there was an item to offer, so the terminal's own paste
        // does not depend on the callback's result.
        for (bool item : {true, false}) {
            hasItem = item;
            offers = 0;
            const auto [down, up] = click({300, 200}, {300, 200});
            EXPECT_EQ(down, TapDecision::pass) << terminal.bundleIdentifier;
            EXPECT_EQ(up, TapDecision::pass) << terminal.bundleIdentifier;
            // One offer for a press and release together, not one for each event.
            EXPECT_EQ(offers, 1) << terminal.bundleIdentifier;
        }
        // Its whole window is text, whatever the pointer.
        cursor->name = "left_ptr";
        offers = 0;
        EXPECT_EQ(send(Type::otherMouseDown, 300, 200), TapDecision::pass);
        EXPECT_EQ(send(Type::otherMouseUp, 300, 200), TapDecision::pass);
        EXPECT_EQ(offers, 1);
        // Put back for the drag and for the next terminal, which would otherwise start with the
        // arrow.
        cursor->name = "xterm";
        // A middle drag is the terminal's as well.
        EXPECT_EQ(send(Type::otherMouseDown, 300, 200), TapDecision::pass);
        // 100 points from the press, a distance that over text elsewhere is swallowed as a drag.
        EXPECT_EQ(send(Type::otherMouseDragged, 400, 200), TapDecision::pass);
        EXPECT_EQ(send(Type::otherMouseUp, 400, 200), TapDecision::pass);
    }
    EXPECT_TRUE(mouse->clicks.empty());
    EXPECT_TRUE(pastes.empty());
}

// What counts is the farthest distance from the press, with 12 points still a click. "Out and
// back" ends where it began but reached 30, so it is a drag. "Small wobble" gets no farther than
// about 7.1 points, at (305, 205), and pastes although its path adds up to about 13.8.
TEST_F(MiddleClickPasteTest, TravelDecidesBetweenClickAndDrag) {
    const struct {
        const char* name;
        std::vector<Point> drags;
        Point up;
        bool pastes;
    } cases[] = {
        {"twelve points", {}, {312, 200}, true},
        {"twelve and a half", {}, {312.5, 200}, false},
        {"out and back", {{330, 200}}, {300, 200}, false},
        {"small wobble", {{305, 205}, {303, 201}}, {301, 200}, true},
    };
    controller->start();
    for (const auto& c : cases) {
        // All rows share one controller and one set of fakes, so the records are emptied to count
        // this row alone.
        mouse->clicks.clear();
        pastes.clear();
        EXPECT_EQ(send(Type::otherMouseDown, 300, 200), TapDecision::swallow) << c.name;
        for (const Point& drag : c.drags)
            EXPECT_EQ(send(Type::otherMouseDragged, drag.x, drag.y), TapDecision::swallow) << c.name;
        // The release is swallowed for a drag too: the application got no press, so it must not
        // see a release on its own.
        EXPECT_EQ(send(Type::otherMouseUp, c.up.x, c.up.y), TapDecision::swallow) << c.name;
        // The full wait passes before counting, so an empty list means the paste was refused and
        // not merely still pending.
        queue->advance(MiddleClickPasteController::pasteDelay);
        EXPECT_EQ(pastes.size(), c.pastes ? 1u : 0u) << c.name;
        EXPECT_EQ(mouse->clicks.size(), c.pastes ? 1u : 0u) << c.name;
    }
    EXPECT_TRUE(logged(LogLevel::debug, "event-tap", "Middle button drag over text, paste skipped"));
}

// Each row spoils one condition of a click that would otherwise paste, and names the log message
// that gives the reason. An empty `arrange` means the flags alone spoil it.
TEST_F(MiddleClickPasteTest, ClicksThatDoNotQualifyPassUntouched) {
    const struct {
        const char* name;
        std::function<void(MiddleClickPasteTest&)> arrange;
        std::uint64_t flags;
        const char* message;
    } cases[] = {
        {"shift", {}, KeyEventFlags::shift, "Middle click passed through: modifiers 131072"},
        {"control", {}, KeyEventFlags::super, "Middle click passed through: modifiers 262144"},
        {"option", {}, KeyEventFlags::alt, "Middle click passed through: modifiers 524288"},
        {"command with caps lock",
         {},
         KeyEventFlags::ctrl | capsLock,
         "Middle click passed through: modifiers 1114112"},
        {"secure input", [](auto& t) { t.secureInput = true; }, 0,
         "Middle click passed through: secure input, excluded or own app"},
        {"no frontmost application", [](auto& t) { t.workspace->setFrontmost(std::nullopt); }, 0,
         "Middle click passed through: secure input, excluded or own app"},
        {"own process frontmost",
         [](auto& t) {
             // The application id is empty, so this row does not rest on the id that the next one
             // tests.
             t.workspace->setFrontmost(RunningApplication{4242, "", u"Tekstush", ""});
         },
         0, "Middle click passed through: secure input, excluded or own app"},
        {"own application id",
         [](auto& t) {
             // With another process id and an empty name, the application id is all that can
             // match.
             t.workspace->setFrontmost(RunningApplication{99, "ru.tekstush.app", u"", ""});
         },
         0, "Middle click passed through: secure input, excluded or own app"},
        {"excluded application",
         [](auto& t) {
             // The focused editor is second in the list, so a check of the first entry alone would
             // fail.
             t.settings->excludedBundleIDs.set({"org.keepassxc.KeePassXC", "org.gnome.TextEditor"});
         },
         0, "Middle click passed through: secure input, excluded or own app"},
        // The panel spans y 880...1000 from the bottom: 80...200 from the top.
        {"over an own panel",
         [](auto& t) {
             t.windows->frames = {{250, 880, 200, 120}};
         },
         0, "Middle click passed through: over a Tekstush panel"},
        {"arrow cursor", [](auto& t) { t.cursor->name = "left_ptr"; }, 0, "Middle click passed through: not over text"},
        {"unknown cursor", [](auto& t) { t.cursor->name = std::nullopt; }, 0,
         "Middle click passed through: not over text"},
    };
    for (const auto& c : cases) {
        // Several rows expect the same message, so each needs a new log or an earlier row's entry
        // would satisfy it. It has to come before `arrange`, which changes the objects made here.
        fresh();
        if (c.arrange) c.arrange(*this);
        controller->start();
        // The point lies inside the panel of the panel row: x 300 is within 250 to 450, and y 150
        // within 80 to 200 from the top. Other rows have no panels, so the same point serves them
        // all.
        const auto [down, up] = click({300, 150}, {300, 150}, c.flags);
        EXPECT_EQ(down, TapDecision::pass) << c.name;
        EXPECT_EQ(up, TapDecision::pass) << c.name;
        EXPECT_TRUE(mouse->clicks.empty()) << c.name;
        EXPECT_TRUE(pastes.empty()) << c.name;
        EXPECT_TRUE(logged(LogLevel::debug, "event-tap", c.message)) << c.name;
    }
}

TEST_F(MiddleClickPasteTest, CapsLockAndPanelsElsewhereDoNotStopAClick) {
    windows->frames = {{250, 880, 200, 120}};
    controller->start();
    // The panel covers 80 to 200 from the top, so a click at 500 misses it. Caps lock is set as
    // well, and neither stops the click.
    EXPECT_EQ(click({300, 500}, {300, 500}, capsLock).first, TapDecision::swallow);
    queue->advance(MiddleClickPasteController::pasteDelay);
    EXPECT_EQ(pastes.size(), 1u);
}

TEST_F(MiddleClickPasteTest, OtherButtonsAndStrayEventsPass) {
    controller->start();
    for (std::int64_t button : {1, 3, 4}) {
        const auto [down, up] = click({300, 200}, {300, 200}, 0, button);
        EXPECT_EQ(down, TapDecision::pass) << button;
        EXPECT_EQ(up, TapDecision::pass) << button;
    }
    // A release or drag without a press the tap took.
    EXPECT_EQ(send(Type::otherMouseDragged, 300, 200), TapDecision::pass);
    EXPECT_EQ(send(Type::otherMouseUp, 300, 200), TapDecision::pass);
    EXPECT_TRUE(pastes.empty());

    // A press whose release never came is forgotten at the next press.
    send(Type::otherMouseDown, 10, 10);
    // The press at (10, 10) was swallowed and is still held. The arrow cursor then makes the next
    // press one that does not qualify, so dropping the old press cannot be mistaken for replacing
    // it with a new one.
    ASSERT_TRUE(controller->heldGesture());
    cursor->name = "left_ptr";
    EXPECT_EQ(send(Type::otherMouseDown, 300, 200), TapDecision::pass);
    EXPECT_FALSE(controller->heldGesture());
    // Had the old press been kept, this release would be taken as its end and swallowed, leaving
    // the application with a press and no release.
    EXPECT_EQ(send(Type::otherMouseUp, 300, 200), TapDecision::pass);
    EXPECT_TRUE(pastes.empty());
}

TEST_F(MiddleClickPasteTest, NoPasteWithoutTheLeftClick) {
    mouse->available = false;
    controller->start();
    // The press was already swallowed by the time the left click turns out to be impossible, so
    // the release is swallowed as well.
    EXPECT_EQ(click({300, 200}, {300, 200}).second, TapDecision::swallow);
    EXPECT_TRUE(pastes.empty());
}

TEST_F(MiddleClickPasteTest, TheTapFollowsThePreferencesAndThePermission) {
    state->isAccessibilityTrusted.set(false);
    controller->start();
    EXPECT_EQ(liveTaps(), 0u) << "no permission";
    state->isAccessibilityTrusted.set(true);
    queue->runUntilIdle();
    EXPECT_EQ(liveTaps(), 0u) << "the permission is not followed: the delegate's timer refreshes";
    controller->refresh();
    EXPECT_EQ(liveTaps(), 1u);

    // Leaves a press held while the preference is turned off, to show that stopping the tap also
    // forgets the gesture.
    send(Type::otherMouseDown, 300, 200);
    settings->middleClickPaste.set(false);
    // Preference changes reach the controller through the queue, so the tap count is read after it
    // has run.
    queue->runUntilIdle();
    EXPECT_EQ(liveTaps(), 0u);
    EXPECT_FALSE(controller->heldGesture());
    EXPECT_TRUE(logged(LogLevel::info, "event-tap", "Middle click tap stopped"));
    settings->middleClickPaste.set(true);
    queue->runUntilIdle();
    EXPECT_EQ(liveTaps(), 1u);
    settings->isEnabled.set(false);
    queue->runUntilIdle();
    EXPECT_EQ(liveTaps(), 0u);
    settings->isEnabled.set(true);
    queue->runUntilIdle();
    EXPECT_EQ(liveTaps(), 1u);

    controller->refresh();
    // Three in all: one from refresh() and one after each of the two preferences came back on. The
    // refresh just above added none.
    EXPECT_EQ(taps->taps.size(), 3u) << "a running tap is kept";
    controller->stop();
    EXPECT_EQ(liveTaps(), 0u);
    // Ends with the preference on, where a controller still listening would start a tap again.
    settings->middleClickPaste.set(false);
    settings->middleClickPaste.set(true);
    queue->runUntilIdle();
    EXPECT_EQ(liveTaps(), 0u) << "stopped";
}

TEST_F(MiddleClickPasteTest, ARefusedTapIsTriedAgainAndADisabledOneReenabled) {
    taps->refusesTaps = true;
    controller->start();
    EXPECT_FALSE(controller->hasTap());
    EXPECT_TRUE(logged(LogLevel::error, "event-tap",
                       "Middle click tap could not be created — Accessibility permission missing?"));
    taps->refusesTaps = false;
    // A refusal is not final: refresh() tries again, and no new start() is needed.
    controller->refresh();
    ASSERT_TRUE(controller->hasTap());

    // Here the controller is told of the disabling and turns the same tap back on, so the list
    // still holds one.
    taps->disableByTimeout(0);
    EXPECT_TRUE(taps->taps[0]->enabled);
    EXPECT_TRUE(
        logged(LogLevel::notice, "event-tap", "Middle click tap re-enabled after being disabled by the system"));
    EXPECT_EQ(taps->taps.size(), 1u);
}

TEST_F(MiddleClickPasteTest, ADisabledTapIsReplacedAtTheNextRefresh) {
    controller->start();
    // Switched off directly, with no event to tell the controller, so it is refresh() that finds
    // it. The old tap is invalidated and a new one made, unlike the timeout case, where the tap is
    // kept.
    taps->taps[0]->enabled = false;
    controller->refresh();
    ASSERT_EQ(taps->taps.size(), 2u);
    EXPECT_TRUE(taps->taps[0]->invalidated);
    EXPECT_TRUE(taps->taps[1]->enabled);
}

}  // namespace
}  // namespace tekstush
