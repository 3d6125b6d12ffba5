/*
 * Follows a mouse gesture from raw event to selection read. MouseEventTap turns input events into
 * a few kinds and keeps its tap alive, classifySelectionGesture decides from press, release, click
 * count and modifiers whether text may have been selected, and scheduleSelectionRead runs the read
 * at once or after the double-click interval. Smaller tests cover the slot that holds the latest
 * selection and the recognition of text cursors by name.
 */
#include "Core/Foundation/Log.h"
#include "Core/Selection/CursorInspector.h"
#include "Core/Selection/MouseEventTap.h"
#include "Core/Selection/SelectionGesture.h"
#include "Platform/Fake/FakeCursorSource.h"
#include "Platform/Fake/FakeEventTaps.h"
#include "Platform/KeyPoster.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

using T = InputEventType;
using K = MouseEventInfo::Kind;

// Records what the tap delivers and what it logs. The tap is declared after the fake it refers to,
// so it is destroyed first.
struct TapFixture : ::testing::Test {
    void SetUp() override {
        log = std::make_shared<CapturingLogSink>();
        setLogSink(log);
        tap.onEvent = [this](const MouseEventInfo& info) { heard.push_back(info); };
    }
    // The sink is global and must be replaced here, or later tests would go on writing to this
    // fixture's log.
    void TearDown() override { setLogSink(std::make_shared<StderrLogSink>()); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& e : log->entries()) out.push_back(e.message);
        return out;
    }
    FakeEventTaps taps;
    MouseEventTap tap{taps};
    std::vector<MouseEventInfo> heard;
    std::shared_ptr<CapturingLogSink> log;
};

TEST_F(TapFixture, DeliversPressesReleasesOfTheLeftButtonAndScrollsOnly) {
    ASSERT_TRUE(tap.start());
    EXPECT_FALSE(taps.taps[0]->options.active);  // never holds or changes input
    EXPECT_EQ(taps.taps[0]->options.threadName, std::nullopt);
    // Presses of the right and the other buttons both become otherDown, while their releases,
    // moves, drags and keys are dropped. A scroll carries no click count, and Shift is passed on
    // with the press.
    struct Case {
        InputEvent event;
        std::optional<MouseEventInfo> expected;
    } cases[] = {
        {{T::leftMouseDown, 10, 20, 1, 0, 0, KeyEventFlags::shift},
         MouseEventInfo{K::leftDown, {10, 20}, 1, KeyEventFlags::shift}},
        {{T::leftMouseUp, 11, 21, 2}, MouseEventInfo{K::leftUp, {11, 21}, 2, 0}},
        {{T::rightMouseDown, 1, 2, 1, 1}, MouseEventInfo{K::otherDown, {1, 2}, 1, 0}},
        {{T::otherMouseDown, 3, 4, 1, 2}, MouseEventInfo{K::otherDown, {3, 4}, 1, 0}},
        {{T::scrollWheel, 5, 6}, MouseEventInfo{K::scroll, {5, 6}, 0, 0}},
        {{T::rightMouseUp, 1, 2, 1, 1}, std::nullopt},
        {{T::otherMouseUp, 1, 2, 1, 2}, std::nullopt},
        {{T::mouseMoved, 1, 2}, std::nullopt},
        {{T::leftMouseDragged, 1, 2}, std::nullopt},
        {{T::keyDown}, std::nullopt},
    };
    for (const auto& c : cases) {
        heard.clear();
        // Each event is passed on, whether or not it was heard, since the tap only listens.
        EXPECT_EQ(taps.send(c.event), TapDecision::pass);
        if (c.expected) {
            ASSERT_EQ(heard.size(), 1u) << static_cast<int>(c.event.type);
            EXPECT_EQ(heard[0], *c.expected);
        } else {
            EXPECT_TRUE(heard.empty()) << static_cast<int>(c.event.type);
        }
    }
}

// start() on a working tap succeeds without creating or logging anything. On a disabled one it
// tears the old tap down before building the next, which is why a stop line sits between the two
// start lines.
TEST_F(TapFixture, StartTwiceKeepsTheTapAndADisabledTapIsReplaced) {
    ASSERT_TRUE(tap.start());
    ASSERT_TRUE(tap.start());
    EXPECT_EQ(taps.taps.size(), 1u);
    EXPECT_EQ(lines(), std::vector<std::string>{"Event tap started"});

    // Disabled and never re-enabled (the report was lost): start builds a new tap.
    taps.taps[0]->enabled = false;
    ASSERT_TRUE(tap.start());
    EXPECT_EQ(taps.taps.size(), 2u);
    EXPECT_TRUE(taps.taps[0]->invalidated);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Event tap started", "Event tap stopped", "Event tap started"}));
}

TEST_F(TapFixture, ReenablesItselfWhenTheSystemDisablesIt) {
    ASSERT_TRUE(tap.start());
    // Switching off by the system reaches the tap as a report, and it switches itself on again
    // without a new start(). The press sent next proves that delivery goes on.
    taps.disableByTimeout(0);
    EXPECT_TRUE(tap.isEnabled());
    EXPECT_TRUE(log->contains("re-enabled"));
    taps.send({T::leftMouseDown, 1, 1, 1});
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(TapFixture, RefusalAndStop) {
    EXPECT_FALSE(tap.isRunning());
    tap.stop();  // logs even without a tap
    EXPECT_EQ(lines(), std::vector<std::string>{"Event tap stopped"});

    // A refusal makes start() return false and logs an error, but it does not stick: once taps are
    // allowed again, the same object starts normally.
    taps.refusesTaps = true;
    EXPECT_FALSE(tap.start());
    EXPECT_FALSE(tap.isRunning());
    EXPECT_EQ(log->entries().back().level, LogLevel::error);

    taps.refusesTaps = false;
    ASSERT_TRUE(tap.start());
    tap.stop();
    EXPECT_TRUE(taps.taps[0]->invalidated);
    EXPECT_FALSE(tap.isRunning());
}

// The callback may still be called after its owner has gone. It must then pass the event on and
// never reach onEvent, whose captured state may no longer exist.
TEST(MouseEventTap, ATapOutlivingItsOwnerPassesEventsUntouched) {
    FakeEventTaps taps;
    int heard = 0;
    {
        MouseEventTap tap{taps};
        tap.onEvent = [&](const MouseEventInfo&) { ++heard; };
        ASSERT_TRUE(tap.start());
        taps.taps[0]->invalidated = false;  // as if the port were still installed
    }
    // Switched on after the scope has ended, so that the event has an enabled tap to arrive at
    // while no MouseEventTap exists.
    taps.taps[0]->enabled = true;
    EXPECT_EQ(taps.send({T::leftMouseDown}), TapDecision::pass);
    EXPECT_EQ(heard, 0);
}

// Click count is looked at first, then distance, then Shift: 80 points with two clicks is still
// multiClick(2), and 50 points with Shift is a drag. The limit of 5 points is inclusive, as (103,
// 104) lies exactly 5 from (100, 100). Without a known press there is no distance, so a single
// click far away is no drag.
TEST(SelectionGesture, Classification) {
    const auto shift = KeyEventFlags::shift;
    const Point origin{100, 100};
    struct Case {
        const char* name;
        Point up;
        std::optional<Point> down;
        std::int64_t clicks;
        std::uint64_t flags;
        std::optional<SelectionTrigger> expected;
    } cases[] = {
        {"exactly 5 points is a drag", {103, 104}, origin, 1, 0, SelectionTrigger::drag()},
        {"4.99 points is a plain click", {104.99, 100}, origin, 1, 0, std::nullopt},
        {"4.99 points with Shift", {104.99, 100}, origin, 1, shift, SelectionTrigger::shiftClick()},
        {"a drag with Shift is a drag", {150, 100}, origin, 1, shift, SelectionTrigger::drag()},
        {"double click", {100, 100}, origin, 2, 0, SelectionTrigger::multiClick(2)},
        {"triple click", {100, 100}, origin, 3, 0, SelectionTrigger::multiClick(3)},
        {"seven clicks cap at three", {100, 100}, origin, 7, 0, SelectionTrigger::multiClick(3)},
        {"drag after a double click", {180, 100}, origin, 2, 0, SelectionTrigger::multiClick(2)},
        {"unseen press, far away", {900, 900}, std::nullopt, 1, 0, std::nullopt},
        {"unseen press with Shift", {900, 900}, std::nullopt, 1, shift, SelectionTrigger::shiftClick()},
        {"unseen press, double click", {900, 900}, std::nullopt, 2, 0, SelectionTrigger::multiClick(2)},
        {"other modifiers are not Shift", {100, 100}, origin, 1, KeyEventFlags::ctrl, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifySelectionGesture(c.up, c.down, c.clicks, c.flags), c.expected) << c.name;

    EXPECT_TRUE(SelectionTrigger::drag().isDragFamily());
    // A shift-click belongs with drags although it needs no movement; multiple clicks do not.
    EXPECT_TRUE(SelectionTrigger::shiftClick().isDragFamily());
    EXPECT_FALSE(SelectionTrigger::multiClick(2).isDragFamily());
}

// Only a double click waits, because a third click may follow and make it a triple one. The other
// triggers have nothing to wait for and read on the next turn.
TEST(SelectionGesture, DoubleClickWaitsAndAThirdClickSupersedesIt) {
    struct Case {
        const char* name;
        SelectionTrigger trigger;
        std::int64_t clicks;
        double interval;
        std::optional<double> pressAfter;  // a new left press this long after the release
        std::optional<double> readAt;      // when the read ran; none: never
    } cases[] = {
        {"drag reads at once", SelectionTrigger::drag(), 1, 0.5, std::nullopt, 0},
        {"shift-click reads at once", SelectionTrigger::shiftClick(), 1, 0.5, std::nullopt, 0},
        {"triple click reads at once", SelectionTrigger::multiClick(3), 3, 0.5, std::nullopt, 0},
        {"double click waits the interval", SelectionTrigger::multiClick(2), 2, 0.5, std::nullopt, 0.5},
        {"a third click supersedes it", SelectionTrigger::multiClick(2), 2, 0.5, 0.3, std::nullopt},
        {"a press after the wait is too late", SelectionTrigger::multiClick(2), 2, 0.5, 0.6, 0.5},
        {"a non-positive interval reads on the next turn", SelectionTrigger::multiClick(2), 2, -1, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        ManualQueue main;
        std::uint64_t generation = 7;
        double now = 0;
        std::optional<double> readAt;
        // The read gets the generation valid at the release and a way to ask for the current one.
        // A press raises it from 7 to 8, so a waiting read finds a mismatch and is dropped.
        scheduleSelectionRead(
            main, c.trigger, c.clicks, c.interval, generation, [&] { return generation; }, [&] { readAt = now; });
        if (c.pressAfter) main.postAfter(*c.pressAfter, [&] { ++generation; });
        // A hundred steps of 0.01 s cover one second, longer than any wait or press in the table.
        // The queue has no clock here, so now is counted by hand and may lag by a step; the
        // tolerance of 0.015 allows for that.
        for (int step = 0; step < 100; ++step) {
            main.runUntilIdle();
            main.advance(0.01);
            now += 0.01;
            if (readAt && *readAt > 0) break;
        }
        if (!c.readAt) {
            EXPECT_FALSE(readAt) << c.name;
        } else {
            ASSERT_TRUE(readAt) << c.name;
            EXPECT_NEAR(*readAt, *c.readAt, 0.015) << c.name;
        }
    }
}

// live() and remembered() part ways after withdraw(): the first becomes empty, the second keeps
// the text with its white space. A later delivery makes the slot live again.
TEST(LiveSelection, APressWithdrawsItButTheTextIsRemembered) {
    LiveSelectionSlot slot;
    EXPECT_EQ(slot.live(), std::nullopt);
    slot.deliver({42, u" текст "});
    EXPECT_EQ(slot.live(), (LiveSelection{42, u" текст "}));
    slot.withdraw();
    EXPECT_EQ(slot.live(), std::nullopt);
    ASSERT_TRUE(slot.remembered());
    EXPECT_EQ(slot.remembered()->text, u" текст ");
    slot.deliver({43, u"new"});
    EXPECT_EQ(slot.live(), (LiveSelection{43, u"new"}));
}

// Names are compared exactly, letter case included, so XTERM does not count. An empty or absent
// name is not a text cursor either.
TEST(CursorInspector, TextCursorsAreIBeams) {
    FakeCursorSource cursor;
    struct Case {
        std::optional<std::string> name;
        bool ibeam;
    } cases[] = {{"xterm", true},    {"text", true},   {"ibeam", true}, {"vertical-text", true}, {"left_ptr", false},
                 {"default", false}, {"hand2", false}, {"", false},     {std::nullopt, false},   {"XTERM", false}};
    for (const auto& c : cases) {
        cursor.name = c.name;
        EXPECT_EQ(CursorInspector::isIBeam(cursor), c.ibeam) << c.name.value_or("<none>");
    }
}

}  // namespace
