// The gesture controller with scripted touch frames and virtual time: which taps the preferences and
// the permission ask for, the actions of clicks, the cycler gesture and the live diagram's frames.

#include "Core/Trackpad/Control/TrackpadGestureController.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Log.h"
#include "Core/Panel/CustomActionRunner.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/KeyboardSimulator.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyPoster.h"
#include "Platform/Fake/FakeMousePoster.h"
#include "Platform/Fake/FakeProcessRunner.h"
#include "TrackpadRig.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::TrackpadRig;
using T = InputEventType;
using ActionKind = TrackpadAction::Kind;

TrackpadAction shell(std::u16string script) {
    return {.kind = ActionKind::shell, .script = std::move(script)};
}

class TrackpadGestureControllerTest : public ::testing::Test {
public:
    void SetUp() override {
        log = std::make_shared<CapturingLogSink>();
        setLogSink(log);
        state->isAccessibilityTrusted.set(true);
        controller = TrackpadGestureController::create({
            .settings = settings,
            .state = state,
            .taps = rig.taps,
            .touchpad = rig.touchpad,
            .keys = keys,
            .mouse = mouse,
            .commands = std::make_shared<const CustomActionRunner>(processes, "/usr/bin/zsh"),
            .beep = [this] { ++beeps; },
            .main = rig.main,
            .clock = rig.clock,
        });
        controller->setPerformCommand([this](AppCommand command) { commands.push_back(command); });
        controller->setCycler({
            .begin = [this] { cycler.push_back("begin"); },
            .place = [this](int source, int row) { cycler.push_back(fmt(source, row)); },
            .commit = [this] { cycler.push_back("commit"); },
            .cancel = [this] { cycler.push_back("cancel"); },
        });
    }
    void TearDown() override {
        controller.reset();
        setLogSink(std::make_shared<StderrLogSink>());
    }
    static std::string fmt(int source, int row) {
        return "place " + std::to_string(source) + " " + std::to_string(row);
    }
    // The mode of the click tap now running: "holding", "listening", or "stopped".
    std::string mode() {
        if (rig.taps->taps.empty() || rig.clickTap().invalidated) return "stopped";
        return rig.clickTap().options.active ? "holding" : "listening";
    }
    void assign(TrackpadZone zone, TrackpadAction action) {
        auto actions = settings->trackpadZoneActions.peek();
        actions[zone] = std::move(action);
        settings->trackpadZoneActions.set(actions);
    }

    TrackpadRig rig;
    std::shared_ptr<CapturingLogSink> log;
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<FakeKeyPoster> keys = std::make_shared<FakeKeyPoster>();
    std::shared_ptr<FakeMousePoster> mouse = std::make_shared<FakeMousePoster>();
    std::shared_ptr<FakeProcessRunner> processes = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<TrackpadGestureController> controller;
    std::vector<AppCommand> commands;
    std::vector<std::string> cycler;
    int beeps = 0;
};

TEST_F(TrackpadGestureControllerTest, TheTapsFollowThePreferencesAndThePermission) {
    EXPECT_EQ(mode(), "stopped");  // nothing before the start
    controller->start();
    // The default zone map holds the cycler in the top centre.
    EXPECT_EQ(mode(), "holding");
    EXPECT_EQ(state->touchpadAccess.peek(), TouchpadAccess::readable);

    // Gestures off while the settings page previews: listening, and the diagram follows the fingers.
    controller->setPreviewing(true);
    settings->trackpadEnabled.set(false);
    EXPECT_EQ(mode(), "holding");  // the reaction waits for the main queue
    rig.main->runUntilIdle();
    EXPECT_EQ(mode(), "listening");
    rig.touch({testing::bottomRight});
    rig.main->runUntilIdle();
    ASSERT_TRUE(state->trackpadTouches.peek());
    EXPECT_EQ(state->trackpadTouches.peek()->touches, std::vector<TouchPoint>{testing::bottomRight});
    EXPECT_FALSE(rig.button(T::leftMouseDown));

    // A frame that differs only in its time does not replace the one shown.
    const double shownTime = state->trackpadTouches.peek()->time;
    rig.clock->advance(0.1);
    rig.touch({testing::bottomRight});
    rig.main->runUntilIdle();
    EXPECT_EQ(state->trackpadTouches.peek()->time, shownTime);

    // The permission withdrawn: stopped, and no frame shown even while previewing.
    state->isAccessibilityTrusted.set(false);
    controller->refresh();
    EXPECT_EQ(mode(), "stopped");
    EXPECT_FALSE(state->trackpadTouches.peek());

    // Without the preview, the master switch off stops the taps too.
    state->isAccessibilityTrusted.set(true);
    controller->setPreviewing(false);
    settings->trackpadEnabled.set(true);
    rig.main->runUntilIdle();
    EXPECT_EQ(mode(), "holding");
    settings->isEnabled.set(false);
    rig.main->runUntilIdle();
    EXPECT_EQ(mode(), "stopped");

    // A touchpad closed to us is told to the permission rows; nothing else changes.
    settings->isEnabled.set(true);
    rig.touchpad->access = TouchpadAccess::notPermitted;
    rig.main->runUntilIdle();
    EXPECT_EQ(mode(), "stopped");
    EXPECT_EQ(state->touchpadAccess.peek(), TouchpadAccess::notPermitted);
    rig.touchpad->access = TouchpadAccess::readable;
    controller->refresh();  // the permission tick tries again
    EXPECT_EQ(mode(), "holding");

    controller->stop();
    EXPECT_EQ(mode(), "stopped");
    EXPECT_FALSE(rig.touchpad->isReading());
}

// A zone size changed on the settings page reaches the click tap without waiting for the permission tick.
TEST_F(TrackpadGestureControllerTest, ZoneSizesAreFollowed) {
    struct Case {
        const char* name;
        Preference<int>& size;
        int smaller;
        TrackpadZone zone;
        TouchPoint point;  // inside the zone at the default size only
    };
    const Case cases[] = {
        {"corner", settings->trackpadCornerSize, 8, TrackpadZone::bottomRight, {0.9, 0.1}},
        {"edge width", settings->trackpadEdgeZoneWidth, 10, TrackpadZone::topCenter, {0.4, 0.97}},
        {"edge height", settings->trackpadEdgeZoneHeight, 3, TrackpadZone::topCenter, {0.5, 0.9}},
    };
    assign(TrackpadZone::bottomRight, {.kind = ActionKind::app, .command = AppCommand::showHistory});
    controller->start();
    for (const Case& c : cases) {
        const int standard = c.size.peek();
        rig.touch({c.point});
        EXPECT_TRUE(rig.button(T::leftMouseDown)) << c.name;
        rig.button(T::leftMouseUp);
        c.size.set(c.smaller);
        rig.main->runUntilIdle();
        rig.touch({c.point});
        EXPECT_FALSE(rig.button(T::leftMouseDown)) << c.name;
        rig.button(T::leftMouseUp);
        c.size.set(standard);
        rig.main->runUntilIdle();
    }
}

TEST_F(TrackpadGestureControllerTest, ClicksPerformTheirActions) {
    HotKey copy{8, {HotKeyModifiers::ctrl}};
    assign(TrackpadZone::bottomRight, {.kind = ActionKind::app, .command = AppCommand::showHistory});
    assign(TrackpadZone::bottomLeft, {.kind = ActionKind::shortcut, .shortcut = copy});
    assign(TrackpadZone::topLeft, shell(u"notify-send 'готово'"));
    assign(TrackpadZone::topRight, shell(u"  \n"));
    settings->threeFingerClickAction.set({.kind = ActionKind::app, .command = AppCommand::pasteLatest});
    controller->start();

    const std::pair<bool, bool> swallowed{true, true}, passed{false, false};
    rig.touch({testing::bottomRight});
    EXPECT_EQ(rig.click(), swallowed);
    rig.touch({{0.03, 0.03}});
    EXPECT_EQ(rig.click(), swallowed);
    rig.touch({{0.03, 0.97}});
    EXPECT_EQ(rig.click(), swallowed);
    // A blank command assigns nothing: the click reaches the application.
    rig.touch({{0.97, 0.97}});
    EXPECT_EQ(rig.click(), passed);
    rig.touch({testing::middle, testing::middle, testing::middle});
    EXPECT_EQ(rig.click(), swallowed);
    rig.main->runUntilIdle();

    EXPECT_EQ(commands, (std::vector<AppCommand>{AppCommand::showHistory, AppCommand::pasteLatest}));
    ASSERT_EQ(keys->posted().size(), 1u);
    EXPECT_EQ(keys->posted()[0], KeyboardSimulator::shortcutEvents(copy));
    ASSERT_EQ(processes->requests.size(), 1u);
    EXPECT_EQ(processes->requests[0].arguments, (std::vector<std::string>{"zsh", "-c", "notify-send 'готово'"}));
    EXPECT_EQ(processes->requests[0].timeout, std::chrono::milliseconds(60'000));
    EXPECT_EQ(processes->requests[0].input, "");

    // A failed command is logged and beeps.
    processes->answer = {.end = ProcessRunner::Outcome::End::exited, .code = 1, .errors = "нет такой команды\n"};
    processes->finishAll();
    rig.main->runUntilIdle();
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(log->contains("Trackpad gesture command failed: нет такой команды"));
    EXPECT_EQ(controller->runningCommands(), 0);

    // A zone whose entry vanished meanwhile: the click was swallowed and nothing happens.
    rig.touch({testing::bottomRight});
    EXPECT_TRUE(rig.button(T::leftMouseDown));
    settings->trackpadZoneActions.set({});
    EXPECT_TRUE(rig.button(T::leftMouseUp));
    rig.main->runUntilIdle();
    EXPECT_EQ(commands.size(), 2u);
}

TEST_F(TrackpadGestureControllerTest, ShellCommandsRunAtOnceUpToALimit) {
    assign(TrackpadZone::topLeft, shell(u"sleep 30"));
    controller->start();
    for (int i = 0; i <= TrackpadGestureController::maximumRunningCommands; ++i) {
        rig.touch({{0.03, 0.97}});
        rig.click();
        rig.main->runUntilIdle();
    }
    EXPECT_EQ(processes->requests.size(), std::size_t(TrackpadGestureController::maximumRunningCommands));
    EXPECT_EQ(beeps, 1);
    processes->finishAll();
    rig.main->runUntilIdle();
    EXPECT_EQ(controller->runningCommands(), 0);
    rig.touch({{0.03, 0.97}});
    rig.click();
    rig.main->runUntilIdle();
    EXPECT_EQ(processes->requests.size(), std::size_t(TrackpadGestureController::maximumRunningCommands + 1));
}

TEST_F(TrackpadGestureControllerTest, TheCyclerGestureStepsPastesAndPutsThePointerBack) {
    settings->trackpadCyclerRowStep.set(5);
    settings->trackpadCyclerSourceStep.set(10);
    controller->start();
    // 244 points are 86.08 mm: 0.05 of the height is 4.3 mm, past 3.5 mm of the first row.
    rig.touch({testing::topCenter});
    EXPECT_TRUE(rig.button(T::leftMouseDown, 640, 20));
    rig.main->runUntilIdle();
    rig.touch({{0.5, 0.92}});
    rig.touch({{0.5, 0.915}});  // within the margin: no step
    rig.touch({{0.58, 0.80}});  // 10.7 mm right, 14.6 mm down
    rig.main->runUntilIdle();
    EXPECT_EQ(controller->cyclerGesture()->row, 3);
    EXPECT_TRUE(rig.button(T::leftMouseDragged, 900, 400));
    EXPECT_TRUE(rig.button(T::leftMouseUp, 900, 400));
    rig.main->runUntilIdle();
    EXPECT_EQ(cycler, (std::vector<std::string>{"begin", fmt(0, 1), fmt(1, 3), "commit"}));
    EXPECT_EQ(mouse->moves, (std::vector<Point>{{640, 20}}));
    EXPECT_FALSE(controller->cyclerGesture());

    // Stopped while the press is held: the cycler ends without pasting.
    cycler.clear();
    rig.touch({testing::topCenter});
    EXPECT_TRUE(rig.button(T::leftMouseDown, 10, 10));
    rig.main->runUntilIdle();
    controller->stop();
    rig.main->runUntilIdle();
    EXPECT_EQ(cycler, (std::vector<std::string>{"begin", "cancel"}));
    EXPECT_EQ(mouse->moves.back(), (Point{10, 10}));

    // A cycler stored for a corner is no gesture there; frames without a gesture are ignored.
    cycler.clear();
    assign(TrackpadZone::topLeft, {.kind = ActionKind::cycler});
    controller->start();
    rig.touch({{0.03, 0.97}});
    EXPECT_EQ(rig.click(), (std::pair<bool, bool>{false, false}));
    rig.main->runUntilIdle();
    EXPECT_TRUE(cycler.empty());
}

TEST_F(TrackpadGestureControllerTest, ThreeFingersWithTheCyclerAreSwallowedAndDoNothing) {
    settings->trackpadZoneActions.set({});
    settings->threeFingerClickAction.set({.kind = ActionKind::cycler});
    controller->start();
    EXPECT_EQ(mode(), "holding");
    rig.touch({testing::middle, testing::middle, testing::middle});
    EXPECT_EQ(rig.click(), (std::pair<bool, bool>{true, true}));
    rig.main->runUntilIdle();
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(cycler.empty());
    // Nothing assigned at all: no tap.
    settings->threeFingerClickAction.set({});
    rig.main->runUntilIdle();
    EXPECT_EQ(mode(), "stopped");
}

}  // namespace
}  // namespace tekstush
