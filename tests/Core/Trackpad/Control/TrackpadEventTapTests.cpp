// The trackpad's taps: how they start, rebuild and stop, and what a press becomes on its way from the
// click tap to the main queue.

#include "Core/Trackpad/Control/TrackpadEventTap.h"

#include "Core/Foundation/Log.h"
#include "Platform/KeyPoster.h"
#include "TrackpadRig.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::TrackpadRig;
using T = InputEventType;
using Kind = TrackpadCyclerEvent::Kind;

class TrackpadEventTapTest : public ::testing::Test {
public:
    void SetUp() override {
        log = std::make_shared<CapturingLogSink>();
        setLogSink(log);
        tap = std::make_unique<TrackpadEventTap>(
            TrackpadEventTap::Dependencies{rig.taps, rig.touchpad, rig.main, rig.clock},
            TrackpadEventTap::Callbacks{
                .onClick = [this](const TrackpadClick& click) { clicks.push_back(click); },
                .onCycler = [this](const TrackpadCyclerEvent& event) { cycler.push_back(event.kind); },
                .onTouches = [this](const TrackpadTouchFrame& frame) { previews.push_back(frame); },
            });
        TrackpadEventTap::Configuration configuration;
        configuration.fingerCount = 3;
        configuration.zones = {TrackpadZone::bottomRight, TrackpadZone::topCenter};
        configuration.cyclerZones = {TrackpadZone::topCenter};
        tap->configure(configuration);
    }
    void TearDown() override {
        tap.reset();
        setLogSink(std::make_shared<StderrLogSink>());
    }
    std::size_t errorsLogged() const {
        std::size_t count = 0;
        for (const auto& entry : log->entries()) count += entry.level == LogLevel::error;
        return count;
    }

    TrackpadRig rig;
    std::shared_ptr<CapturingLogSink> log;
    std::unique_ptr<TrackpadEventTap> tap;
    std::vector<TrackpadClick> clicks;
    std::vector<Kind> cycler;
    std::vector<TrackpadTouchFrame> previews;
};

TEST_F(TrackpadEventTapTest, RunsInTheAskedModeAndRebuildsOnlyForAnother) {
    ASSERT_TRUE(tap->start(true));
    ASSERT_EQ(rig.taps->taps.size(), 1u);
    const auto& active = rig.clickTap().options;
    EXPECT_TRUE(active.active);
    EXPECT_EQ(active.threadName, std::optional<std::string>(TrackpadEventTap::clickThread));
    EXPECT_EQ(active.holds, (std::vector<TapHold>{{TapHold::Kind::button, 0, std::nullopt},
                                                  {TapHold::Kind::button, 1, std::nullopt},
                                                  {TapHold::Kind::button, 2, std::nullopt}}));
    EXPECT_TRUE(rig.clickTap().enabled);

    // The same mode again changes nothing.
    EXPECT_TRUE(tap->start(true));
    EXPECT_EQ(rig.taps->taps.size(), 1u);
    EXPECT_EQ(rig.touchpad->starts, 1);

    // A cycler press held while the taps are rebuilt for listening is cancelled.
    rig.touch({testing::topCenter});
    EXPECT_TRUE(rig.button(T::leftMouseDown));
    EXPECT_TRUE(tap->start(false));
    ASSERT_EQ(rig.taps->taps.size(), 2u);
    EXPECT_TRUE(rig.taps->taps[0]->invalidated);
    EXPECT_FALSE(rig.clickTap().options.active);
    EXPECT_TRUE(rig.clickTap().options.holds.empty());
    rig.main->runUntilIdle();
    EXPECT_EQ(cycler, (std::vector<Kind>{Kind::began, Kind::cancelled}));

    // Listening, a press in a zone is heard and never held.
    rig.touch({testing::bottomRight});
    EXPECT_FALSE(rig.button(T::leftMouseDown));
    rig.main->runUntilIdle();
    EXPECT_TRUE(clicks.empty());

    // Stopped: the touchpad is let go and its frame forgotten.
    tap->stop();
    EXPECT_FALSE(tap->isRunning());
    EXPECT_FALSE(rig.touchpad->isReading());
    EXPECT_TRUE(rig.clickTap().invalidated);
    ASSERT_TRUE(tap->start(true));
    EXPECT_FALSE(rig.button(T::leftMouseDown));  // no frame since the restart
}

TEST_F(TrackpadEventTapTest, WhatKeepsTheTapsFromRunning) {
    // A touchpad closed to us: no click tap is made, and the failure is logged once while it lasts.
    rig.touchpad->access = TouchpadAccess::notPermitted;
    EXPECT_FALSE(tap->start(true));
    EXPECT_FALSE(tap->start(true));
    EXPECT_EQ(tap->touchpadAccess(), TouchpadAccess::notPermitted);
    EXPECT_TRUE(rig.taps->taps.empty());
    EXPECT_EQ(errorsLogged(), 1u);
    EXPECT_TRUE(log->contains("input group"));
    rig.touchpad->access = TouchpadAccess::none;
    EXPECT_FALSE(tap->start(true));
    EXPECT_TRUE(log->contains("no touchpad"));
    EXPECT_EQ(errorsLogged(), 1u);  // most computers have none

    // The click tap refused: the touchpad is not left reading.
    rig.touchpad->access = TouchpadAccess::readable;
    rig.taps->refusesTaps = true;
    EXPECT_FALSE(tap->start(true));
    EXPECT_FALSE(rig.touchpad->isReading());
    EXPECT_FALSE(tap->isRunning());

    rig.taps->refusesTaps = false;
    EXPECT_TRUE(tap->start(true));
    EXPECT_EQ(tap->touchpadAccess(), TouchpadAccess::readable);

    // The touchpad went away: the next start builds both taps again.
    rig.touchpad->unplug();
    const int starts = rig.touchpad->starts;
    tap->start(true);
    EXPECT_EQ(rig.touchpad->starts, starts + 1);
    EXPECT_EQ(rig.taps->taps.size(), 2u);

    // Disabled by the system for a slow answer, it turns itself back on.
    rig.taps->disableByTimeout(1);
    EXPECT_TRUE(rig.clickTap().enabled);
    EXPECT_TRUE(log->contains("re-enabled"));
}

TEST_F(TrackpadEventTapTest, APressOnItsWayToTheMainQueue) {
    ASSERT_TRUE(tap->start(true));
    struct Case {
        const char* name;
        std::vector<TouchPoint> touches;
        double age;           // seconds between the frame and the press
        std::uint64_t flags;  // of the press
        int dragX;            // pointer travel before the release
        bool swallowed;
        std::size_t clicks;
    };
    const Case cases[] = {
        {"a frame of a second", {testing::bottomRight}, 1.0, 0, 0, false, 0},
        {"zone click", {testing::bottomRight}, 0.2, 0, 0, true, 1},
        {"caps lock counts for nothing", {testing::bottomRight}, 0.2, KeyEventFlags::capsLock, 0, true, 1},
        {"control held", {testing::bottomRight}, 0.2, KeyEventFlags::super, 0, false, 0},
        {"a frame of 0.999 s", {testing::bottomRight}, 0.999, 0, 0, true, 1},
        {"three fingers", {testing::middle, testing::middle, testing::middle}, 0.2, 0, 0, true, 1},
        {"one finger outside the zones", {testing::middle}, 0.2, 0, 0, false, 0},
        {"12 points of travel", {testing::bottomRight}, 0.2, 0, 12, true, 1},
        {"13 points of travel", {testing::bottomRight}, 0.2, 0, 13, true, 0},
    };
    // First: on the clock's whole seconds the age of a second is exact.
    for (const auto& c : cases) {
        clicks.clear();
        rig.touch(c.touches);
        rig.clock->advance(c.age);
        EXPECT_EQ(rig.button(T::leftMouseDown, 100, 100, c.flags), c.swallowed) << c.name;
        if (c.dragX) {
            EXPECT_EQ(rig.button(T::leftMouseDragged, 100 + c.dragX, 100), c.swallowed) << c.name;
        }
        EXPECT_EQ(rig.button(T::leftMouseUp, 100 + c.dragX, 100), c.swallowed) << c.name;
        rig.main->runUntilIdle();
        EXPECT_EQ(clicks.size(), c.clicks) << c.name;
    }

    // A touchpad that clicks by finger count presses the middle button for three fingers: the fingers decide.
    clicks.clear();
    rig.touch({testing::middle, testing::middle, testing::middle});
    rig.clock->advance(0.2);
    EXPECT_TRUE(rig.button(T::otherMouseDown));
    EXPECT_TRUE(rig.button(T::otherMouseUp));
    rig.main->runUntilIdle();
    EXPECT_EQ(clicks.size(), 1u);
    // Scrolling with three fingers is no click.
    InputEvent scroll;
    scroll.type = T::otherMouseDown;
    scroll.buttonNumber = -1;
    EXPECT_EQ(rig.taps->send(scroll), TapDecision::pass);
    rig.main->runUntilIdle();
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(TrackpadEventTapTest, TheCyclerPressAndTheFramesWhileItIsHeld) {
    TrackpadEventTap::Configuration configuration;
    configuration.zones = {TrackpadZone::topCenter};
    configuration.cyclerZones = {TrackpadZone::topCenter};
    configuration.previewsTouches = true;
    tap->configure(configuration);
    ASSERT_TRUE(tap->start(true));

    rig.touch({testing::topCenter});
    EXPECT_TRUE(rig.button(T::leftMouseDown, 640, 20));
    rig.touch({{0.5, 0.8}});
    // A right release does not end a left press.
    EXPECT_FALSE(rig.button(T::rightMouseUp, 700, 300));
    EXPECT_TRUE(rig.button(T::leftMouseDragged, 700, 300));
    EXPECT_TRUE(rig.button(T::leftMouseUp, 700, 300));
    rig.touch({});
    rig.main->runUntilIdle();
    EXPECT_EQ(cycler, (std::vector<Kind>{Kind::began, Kind::moved, Kind::ended}));
    EXPECT_TRUE(clicks.empty());
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_TRUE(previews.back().touches.empty());
}

}  // namespace
}  // namespace tekstush
