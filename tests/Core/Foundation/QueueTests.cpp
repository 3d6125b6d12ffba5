#include "Core/Foundation/Queue.h"
#include "Core/Foundation/ThreadSafety.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

using namespace tekstush;

TEST(ManualQueue, DelayedTasksRunInDeadlineOrderThenPostingOrder) {
    FakeClock clock;
    ManualQueue queue(&clock);
    std::vector<std::string> order;
    queue.postAfter(2, [&] { order.push_back("b@2"); });
    queue.postAfter(1, [&] { order.push_back("a@1"); });
    queue.postAfter(2, [&] { order.push_back("c@2"); });
    queue.post([&] { order.push_back("now"); });
    EXPECT_EQ(queue.runUntilIdle(), 1u);
    EXPECT_EQ(order, (std::vector<std::string>{"now"}));
    const double before = clock.uptime();
    EXPECT_EQ(queue.advance(1.5), 1u);
    EXPECT_DOUBLE_EQ(clock.uptime() - before, 1.5);
    queue.advance(10);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "a@1", "b@2", "c@2"}));
}

TEST(ManualQueue, TasksSeeTheirOwnDeadlineAsNow) {
    ManualQueue queue;
    std::vector<double> seen;
    queue.postAfter(1, [&] {
        seen.push_back(queue.now());
        queue.postAfter(0.5, [&] { seen.push_back(queue.now()); });  // chained within the same advance
    });
    queue.advance(180);
    EXPECT_EQ(seen, (std::vector<double>{1, 1.5}));
    EXPECT_DOUBLE_EQ(queue.now(), 180);
}

TEST(ManualQueue, CancelledTasksNeverRun) {
    ManualQueue queue;
    bool ran = false;
    TaskID id = queue.postAfter(1, [&] { ran = true; });
    queue.cancel(id);
    queue.cancel(id);  // twice is harmless
    queue.advance(5);
    EXPECT_FALSE(ran);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(SerialQueue, RunsInOrderOnItsOwnThread) {
    SerialQueue queue("ru.tekstush.test");
    std::vector<int> order;
    std::atomic<bool> onQueue{true};
    for (int i = 0; i < 100; ++i)
        queue.post([&, i] {
            order.push_back(i);
            onQueue = onQueue && queue.isCurrent();
        });
    queue.sync([] {});
    EXPECT_EQ(order.size(), 100u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncFromTheQueueItselfDoesNotDeadlock) {
    SerialQueue queue("ru.tekstush.test");
    int value = 0;
    queue.sync([&] { queue.sync([&] { value = 7; }); });
    EXPECT_EQ(value, 7);
}

TEST(SerialQueue, DelayedAndCancelledTasks) {
    SerialQueue queue("ru.tekstush.test");
    std::promise<void> fired;
    std::atomic<bool> cancelledRan{false};
    TaskID id = queue.postAfter(0.05, [&] { cancelledRan = true; });
    queue.cancel(id);
    queue.postAfter(0.02, [&] { fired.set_value(); });
    EXPECT_EQ(fired.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    queue.postAfter(0.1, [] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_FALSE(cancelledRan);
}

// Going away, a queue asks the work it runs to stop and still runs what was posted behind it: a long job
// that checks the token ends at once, a save queued after it is not lost.
TEST(SerialQueue, GoingAwayStopsLongWorkAndStillRunsTheTasksDue) {
    std::promise<void> running;
    std::atomic<bool> stopped{false}, saved{false};
    {
        SerialQueue queue("ru.tekstush.test");
        EXPECT_FALSE(queue.stopToken().stop_requested());
        queue.post([&, stop = queue.stopToken()] {
            running.set_value();
            // Bounded, so that a queue that never asks fails the test instead of hanging it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = stop.stop_requested();
        });
        queue.post([&] { saved = true; });
        running.get_future().wait();
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(saved);

    ManualQueue manual;
    const std::stop_token token = manual.stopToken();
    EXPECT_FALSE(token.stop_requested());
    manual.requestStop();
    EXPECT_TRUE(token.stop_requested());
}

// The last owner of a queue can let go inside one of its tasks (a task that holds the queue to post more).
// The queue is gone then, and its memory may be reused at once; its thread must still run what was due.
TEST(SerialQueue, ReleasedByItsOwnTaskFinishesTheTasksDueWithoutTouchingItsMemory) {
    alignas(SerialQueue) static std::byte memory[sizeof(SerialQueue)];
    std::shared_ptr<SerialQueue> queue(new (memory) SerialQueue("ru.tekstush.test"), [](SerialQueue* q) {
        q->~SerialQueue();
        std::memset(memory, 0xff, sizeof memory);  // what a reuse might leave there
    });
    std::promise<void> released, ranAfter;
    queue->post([queue, go = released.get_future().share()] { go.wait(); });
    queue->post([&] { ranAfter.set_value(); });
    queue.reset();
    released.set_value();
    EXPECT_EQ(ranAfter.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

#ifndef NDEBUG
// A method bound to its queue ends the program, naming itself, when it runs anywhere else.
TEST(QueueAffinity, AMethodRunOffItsQueueEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SerialQueue queue("ru.tekstush.test-affinity");
    bool ranOnIt = false;
    queue.sync([&] {
        expectOnQueue(queue);
        ranOnIt = true;
    });
    EXPECT_TRUE(ranOnIt);
    EXPECT_DEATH(expectOnQueue(queue), "ran off its thread");
}
#endif
