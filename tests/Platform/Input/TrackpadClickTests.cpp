// The trackpad's click tap on the X session: a press the touchpad's fingers make a gesture never
// reaches the window under the pointer, every other press reaches it unchanged, and the grab goes on
// every way out.

#include "Core/App/AppState.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Trackpad/Control/TrackpadEventTap.h"
#include "Core/Trackpad/Control/TrackpadGestureController.h"
#include "InputTarget.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeTouchpad.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XRecordEventTaps.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <thread>

namespace tekstush {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::InputTarget;

void runXdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    ASSERT_EQ(testing::run(arguments).status, 0);
}

constexpr TouchPoint bottomRight{0.97, 0.03}, middle{0.5, 0.5};

class TrackpadClickX11 : public ::testing::Test {
protected:
    void SetUp() override { TEKSTUSH_REQUIRE_X_SESSION(); }

    void touch(std::vector<TouchPoint> touches) { touchpad->touch({std::move(touches), 380, 244, clock->uptime()}); }
    template <class Condition>
    bool until(Condition condition) {
        return eventually([&] {
            main->runUntilIdle();
            return condition();
        });
    }
    // Nothing more arrives for a while.
    void settle() {
        std::this_thread::sleep_for(200ms);
        main->runUntilIdle();
    }

    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>();
    std::shared_ptr<XConnection> x = XConnection::open();
    std::shared_ptr<XRecordEventTaps> taps =
        std::make_shared<XRecordEventTaps>(std::make_shared<XTypingProtocol>(x), main);
    std::shared_ptr<FakeTouchpad> touchpad = std::make_shared<FakeTouchpad>();
    std::shared_ptr<Clock> clock = SystemClock::shared();
};

TEST_F(TrackpadClickX11, AGestureIsSwallowedAndEveryOtherClickReachesItsWindow) {
    InputTarget target;
    std::vector<TrackpadClick> clicks;
    TrackpadEventTap tap({taps, touchpad, main, clock},
                         {.onClick = [&](const TrackpadClick& click) { clicks.push_back(click); }});
    TrackpadEventTap::Configuration configuration;
    configuration.zones = {TrackpadZone::bottomRight};
    configuration.fingerCount = 3;
    tap.configure(configuration);
    ASSERT_TRUE(tap.start(true));
    runXdotool({"mousemove", "100", "100"});

    // A finger in the assigned corner: neither press nor release reaches the window, left or right.
    touch({bottomRight});
    runXdotool({"click", "1"});
    ASSERT_TRUE(until([&] { return clicks.size() == 1; }));
    touch({bottomRight});
    runXdotool({"click", "3"});
    ASSERT_TRUE(until([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks[0], TrackpadClick(TrackpadZone::bottomRight));
    settle();
    EXPECT_TRUE(target.buttons().empty());
    EXPECT_TRUE(target.releases().empty());

    // One finger elsewhere, a zone click with Shift held, a click long after the last touch: each
    // reaches the window, press and release.
    touch({middle});
    runXdotool({"click", "1"});
    ASSERT_TRUE(eventually([&] { return target.releases().size() == 1; }));
    touch({bottomRight});
    runXdotool({"keydown", "shift", "click", "1", "keyup", "shift"});
    ASSERT_TRUE(eventually([&] { return target.releases().size() == 2; }));
    touch({bottomRight});
    std::this_thread::sleep_for(1100ms);
    runXdotool({"click", "3"});
    ASSERT_TRUE(eventually([&] { return target.releases().size() == 3; }));
    EXPECT_EQ(target.buttons(), (std::vector<int>{1, 1, 3}));
    EXPECT_EQ(target.releases(), (std::vector<int>{1, 1, 3}));
    settle();
    EXPECT_EQ(clicks.size(), 2u);

    // Three fingers anywhere.
    touch({middle, middle, middle});
    runXdotool({"click", "1"});
    ASSERT_TRUE(until([&] { return clicks.size() == 3; }));
    settle();
    EXPECT_EQ(target.buttons().size(), 3u);
}

TEST_F(TrackpadClickX11, EveryWayOutGivesThePointerBack) {
    InputTarget target;
    auto settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    auto state = std::make_shared<AppState>();
    state->isAccessibilityTrusted.set(true);
    settings->trackpadZoneActions.set({{TrackpadZone::bottomRight, {.kind = TrackpadAction::Kind::app}}});
    auto controller = TrackpadGestureController::create(
        {.settings = settings, .state = state, .taps = taps, .touchpad = touchpad, .main = main, .clock = clock});
    controller->start();
    runXdotool({"mousemove", "100", "100"});
    // A click in the assigned corner reaches the window.
    const auto reaches = [&] {
        const std::size_t before = target.buttons().size();
        touch({bottomRight});
        runXdotool({"click", "1"});
        return eventually([&] { return target.buttons().size() == before + 1; });
    };

    // Stopped while a gesture press is held: the pointer is free at once, before the release.
    touch({bottomRight});
    runXdotool({"mousedown", "1"});
    settle();
    EXPECT_TRUE(target.buttons().empty());
    EXPECT_FALSE(target.pointerIsFree());
    controller->stop();
    EXPECT_TRUE(target.pointerIsFree());
    runXdotool({"mouseup", "1"});
    EXPECT_TRUE(reaches());

    // Gestures switched off.
    controller->start();
    touch({bottomRight});
    runXdotool({"click", "1"});
    settle();
    EXPECT_EQ(target.buttons().size(), 1u);  // held again
    settings->trackpadEnabled.set(false);
    main->runUntilIdle();
    EXPECT_TRUE(reaches());

    // The touchpad can no longer be read: no tap holds anything.
    settings->trackpadEnabled.set(true);
    main->runUntilIdle();
    touchpad->unplug();
    touchpad->access = TouchpadAccess::notPermitted;
    controller->refresh();
    EXPECT_EQ(state->touchpadAccess.peek(), TouchpadAccess::notPermitted);
    EXPECT_TRUE(reaches());
    EXPECT_TRUE(target.pointerIsFree());
}

}  // namespace
}  // namespace tekstush
