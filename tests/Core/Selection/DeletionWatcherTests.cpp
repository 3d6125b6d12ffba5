/*
 * Drives SelectionDeletionWatcher through a whole watch: it observes a field, judges it again on
 * each notification, reports a deletion by its generation number and then lets its observer go. A
 * second group starts without a field and polls for one. Time and queued work move only when a
 * test says so, through one manual queue and a fake clock. The last test covers KeyboardEventTap,
 * which hands over one key per start and closes later on the main queue.
 */
#include "Core/Foundation/Log.h"
#include "Core/Selection/SelectionDeletionWatcher.h"
#include "Platform/Fake/FakeAccessibility.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

constexpr std::int32_t editorPid = 7;

// One application with a focused, editable field whose selection is 5 characters at 10 out of 100.
// The tests pass the same numbers to start(), so the field matches the watch until change() is
// called.
struct Watcher : ::testing::Test {
    Watcher() {
        app = ax->add("/app", {.pid = editorPid});
        FakeAccessibility::Node node{.pid = editorPid};
        node.selectedRange = AXRange{10, 5};
        node.characterCount = 100;
        node.selectedText = u"текст";
        node.editable = true;
        field = ax->add("/field", node);
        ax->setApplication(editorPid, app, field);
    }
    // The node is updated before the notification is posted, because the notification makes the
    // watcher read the field and it must find the new values.
    void change(std::int64_t location, std::int64_t length, std::int64_t count) {
        ax->update(field, [&](FakeAccessibility::Node& n) {
            n.selectedRange = AXRange{location, length};
            n.characterCount = count;
        });
        ax->post(field, AXNotification::valueChanged);
    }
    // Runs what is already queued, then moves time on by 0.1 s for delayed work. With 0 seconds,
    // work scheduled for later stays pending.
    void settle(double seconds = 0.1) {
        queue->runUntilIdle();
        queue->advance(seconds);
    }

    std::shared_ptr<FakeAccessibility> ax = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(clock.get());
    // Both queue arguments are the same queue, so a single settle() drives the background work and
    // the callbacks alike.
    std::shared_ptr<SelectionDeletionWatcher> watcher = SelectionDeletionWatcher::make(ax, queue, queue, clock);
    std::vector<std::uint64_t> reports;
    SelectionDeletionWatcher::OnDeletion onDeletion = [this](std::uint64_t g) { reports.push_back(g); };
    AXElement app, field;
};

TEST_F(Watcher, ReportsADeletionButNotTypingOver) {
    watcher->start({5, editorPid, 10, 5, 100}, onDeletion);
    settle();
    change(10, 5, 100);  // a notification that changes nothing keeps the watch
    settle();
    EXPECT_EQ(ax->observerCount(), 1u);
    // Five characters gone from 100 leaves 95 with the caret at 10. The report carries the 5 given
    // to start(), and the observer is released along with it.
    change(10, 0, 95);
    settle();
    EXPECT_EQ(reports, std::vector<std::uint64_t>{5});
    EXPECT_EQ(ax->observerCount(), 0u);

    // Restores the selection before the second watch starts; no observer is left at this point, so
    // the change goes unheard.
    change(10, 5, 100);
    watcher->start({6, editorPid, 10, 5, 100}, onDeletion);
    settle();
    // Five characters replaced by one: 100 - 5 + 1 = 96, with the caret after the new character at
    // 11.
    change(11, 0, 96);  // typed over
    settle();
    EXPECT_EQ(ax->observerCount(), 0u);
    // These are the numbers of a real deletion, but the typing has already ended the watch, so
    // nothing is added to the reports.
    change(10, 0, 95);
    settle();
    EXPECT_EQ(reports, std::vector<std::uint64_t>{5});
}

// The range and the count are two reads of the field: an edit landing between them gives a mix of before and
// after, which is no edit of its own; the edit's notification has the field judged again.
TEST_F(Watcher, AnEditBetweenTheTwoReadsIsJudgedOnceItIsWhole) {
    watcher->start({5, editorPid, 10, 5, 100}, onDeletion);
    settle();
    ASSERT_EQ(ax->observerCount(), 1u);
    int reads = 0;
    // The hook runs between the two reads, so the watcher holds the old range 10, 5 together with
    // the new count 95. It edits on the first read only; otherwise each new judgement would cause
    // another edit and notification.
    ax->afterRangeRead = [&] {
        if (++reads == 1) change(10, 0, 95);
    };
    ax->post(field, AXNotification::selectedTextChanged);
    settle();
    settle();
    ax->afterRangeRead = nullptr;
    EXPECT_EQ(reports, std::vector<std::uint64_t>{5});
    EXPECT_EQ(ax->observerCount(), 0u);
}

TEST_F(Watcher, ObservationEndsAfterItsLimitAndOnStop) {
    watcher->start({5, editorPid, 10, 5, 100}, onDeletion);
    settle();
    EXPECT_EQ(ax->observerCount(), 1u);
    queue->advance(SelectionDeletionWatcher::observationLimit);
    EXPECT_EQ(ax->observerCount(), 0u);

    watcher->start({6, editorPid, 10, 5, 100}, onDeletion);
    settle();
    watcher->stop();
    settle();
    EXPECT_EQ(ax->observerCount(), 0u);

    // A field that refuses observation ends the watch with neither an observer nor a report.
    ax->update(field, [](FakeAccessibility::Node& n) { n.observable = false; });
    watcher->start({7, editorPid, 10, 5, 100}, onDeletion);
    settle();
    EXPECT_EQ(ax->observerCount(), 0u);
    EXPECT_TRUE(reports.empty());
}

// Three calls queue work that has not run when the watcher is released. The weak pointer must
// expire at once, before the queue runs, and the leftover work must then do nothing.
TEST_F(Watcher, AWatcherLetGoWithItsWorkStillQueuedIsFreed) {
    watcher->start({5, editorPid, 10, 5, 100}, onDeletion);
    watcher->startWhenFieldAppears({5, editorPid, u" текст "}, onDeletion);
    watcher->deleteKeyPressed();
    watcher->stop();
    const std::weak_ptr<SelectionDeletionWatcher> weak = watcher;
    watcher.reset();
    // The queue it owns holds its work: that work must not hold it in turn.
    EXPECT_TRUE(weak.expired());
    settle();
    EXPECT_EQ(ax->observerCount(), 0u);
}

TEST_F(Watcher, PendingField) {
    // The log sink is global, so the test puts the standard one back at its end; later tests would
    // otherwise write into this capture.
    auto log = std::make_shared<CapturingLogSink>();
    setLogSink(log);
    // Nothing focused for 3 s: one debug line.
    ax->setApplication(editorPid, app, std::nullopt);
    watcher->startWhenFieldAppears({5, editorPid, u" текст "}, onDeletion);
    // Forty rounds of 0.1 s make 4 s, enough to pass the limit and to show that the line is not
    // repeated afterwards.
    for (int i = 0; i < 40; ++i) settle();
    int lines = 0;
    for (const auto& e : log->entries()) lines += e.message.find("never appeared") != std::string::npos;
    EXPECT_EQ(lines, 1);

    // The field appears with the same selection: it is observed, and a deletion is reported.
    watcher->startWhenFieldAppears({6, editorPid, u" текст "}, onDeletion);
    // Lets a first look find no focus, so the field really appears while the watcher is waiting.
    settle();
    ax->setApplication(editorPid, app, field);
    settle();
    EXPECT_EQ(ax->observerCount(), 1u);
    // The selection and the character before it: 100 - 5 - 1 = 94 with the caret at 9, which still
    // counts as a deletion.
    change(9, 0, 94);
    settle();
    EXPECT_EQ(reports, std::vector<std::uint64_t>{6});

    // Delete pressed: an empty selection afterwards is a deletion.
    ax->setApplication(editorPid, app, std::nullopt);
    watcher->startWhenFieldAppears({7, editorPid, u"текст"}, onDeletion);
    settle();
    // The key is pressed before the field can be read, so there is no earlier range to compare
    // with. The empty selection found later decides, without a notification.
    watcher->deleteKeyPressed();
    ax->update(field, [](FakeAccessibility::Node& n) { n.selectedRange = AXRange{10, 0}; });
    ax->setApplication(editorPid, app, field);
    settle();
    settle();
    EXPECT_EQ(reports, (std::vector<std::uint64_t>{6, 7}));

    // stop() during polling: the scheduled poll does nothing.
    ax->setApplication(editorPid, app, std::nullopt);
    watcher->startWhenFieldAppears({8, editorPid, u"текст"}, onDeletion);
    // No time passes, so the next poll is still pending when stop() is called.
    settle(0);
    watcher->stop();
    // A key press after stop() must not bring the ended watch back, even though the field now
    // appears with an empty selection.
    watcher->deleteKeyPressed();
    ax->setApplication(editorPid, app, field);
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_EQ(reports, (std::vector<std::uint64_t>{6, 7}));
    setLogSink(std::make_shared<StderrLogSink>());
}

}  // namespace

#include "Core/Selection/KeyboardEventTap.h"
#include "Platform/Fake/FakeEventTaps.h"

namespace {

TEST(KeyboardEventTap, DeliversOneKeyPerSession) {
    FakeEventTaps taps;
    auto main = std::make_shared<ManualQueue>();
    bool granted = false;
    // The permission is asked for through a reference to granted, so changing the variable changes
    // the answer at the next start().
    auto tap = std::make_shared<KeyboardEventTap>(taps, main, [&] { return granted; });
    std::vector<std::uint16_t> keys;
    tap->onKeyDown = [&](std::uint16_t key) { keys.push_back(key); };
    InputEvent backspace{InputEventType::keyDown};
    backspace.keyCode = 51;
    InputEvent letter{InputEventType::keyDown};
    letter.keyCode = 0;

    tap->start();  // input monitoring denied: only counts the session
    EXPECT_FALSE(tap->isOpen());
    EXPECT_TRUE(taps.taps.empty());

    granted = true;
    tap->start();
    ASSERT_TRUE(tap->isOpen());
    EXPECT_FALSE(taps.taps[0]->options.active);
    taps.send(backspace);
    taps.send(letter);  // same session: not delivered
    EXPECT_EQ(keys, std::vector<std::uint16_t>{51});
    // The first key has queued a close on the main queue. A new start() before that close runs
    // opens a new session on the same tap, and the old close must not end it.
    tap->start();  // before the close: the tap stays and the next key is delivered
    main->runUntilIdle();
    ASSERT_TRUE(tap->isOpen());
    EXPECT_EQ(taps.taps.size(), 1u);
    taps.send(letter);
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{51, 0}));
    // No start() came after the second key, so this time the queued close takes effect and
    // invalidates the tap.
    main->runUntilIdle();
    EXPECT_FALSE(tap->isOpen());
    EXPECT_TRUE(taps.taps[0]->invalidated);

    // When the system refuses the tap, start() returns with nothing open, although permission is
    // granted.
    taps.refusesTaps = true;
    tap->start();
    EXPECT_FALSE(tap->isOpen());
}

}  // namespace
