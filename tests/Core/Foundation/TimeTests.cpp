#include "Core/Foundation/Time.h"

#include "Core/Foundation/Queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tekstush;

TEST(Time, ReferenceDateIs2001InUtc) {
    EXPECT_EQ(formatDate(Date{0}, u"yyyy-MM-dd HH:mm", "ru_RU", u"UTC"), u"2001-01-01 00:00");
    EXPECT_DOUBLE_EQ(Date::fromUnix(978307200.0).secondsSinceReferenceDate, 0);
}

TEST(Time, FormatsInRussianAndInTheGivenZone) {
    const Date date = Date::fromUnix(1700000000);  // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(formatDate(date, u"d MMMM yyyy", "ru_RU", u"UTC"), u"14 ноября 2023");
    EXPECT_EQ(formatDate(date, u"d MMMM, HH:mm", "ru_RU", u"Europe/Moscow"), u"15 ноября, 01:13");
}

TEST(Time, FakeClockMovesBothClocks) {
    FakeClock clock(Date{100}, 5);
    clock.advance(2.5);
    EXPECT_DOUBLE_EQ(clock.now().secondsSinceReferenceDate, 102.5);
    EXPECT_DOUBLE_EQ(clock.uptime(), 7.5);
}

// The code under test reads the clock on threads of its own while a manual queue moves it.
TEST(Time, FakeClockIsReadOnOtherThreadsWhileItMoves) {
    FakeClock clock(Date{0}, 0);
    ManualQueue queue(&clock);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        double last = 0;
        while (!done) {
            const double now = clock.uptime();
            EXPECT_GE(now, last);
            last = now;
        }
    });
    for (int i = 0; i < 1000; ++i) queue.advance(0.001);
    done = true;
    reader.join();
    EXPECT_NEAR(clock.uptime(), 1, 1e-9);
}
