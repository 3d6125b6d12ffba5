#include "Platform/Linux/IdleThreadPriority.h"
#include "Platform/Linux/NiceThreadPriority.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace tekstush {
namespace {

int ownNiceness() {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

// Each case runs in a thread of its own: a raised nice value cannot be taken back.
TEST(NiceThreadPriority, LowersOnlyTheCallingThreadAndNeverRaisesOne) {
    const int before = ownNiceness();
    const struct {
        const char* name;
        int already, expected;
    } cases[] = {
        {"at the process's own", before, std::max(before, 10)},
        {"lower already", std::max(before, 15), std::max(before, 15)},
    };
    for (const auto& c : cases) {
        int after = -100;
        bool lowered = false;
        std::thread([&] {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), c.already);
            lowered = NiceThreadPriority(10).lowerCurrentThread();
            after = ownNiceness();
        }).join();
        EXPECT_TRUE(lowered) << c.name;
        EXPECT_EQ(after, c.expected) << c.name;
    }
    EXPECT_EQ(ownNiceness(), before);
}

TEST(IdleThreadPriority, PutsOnlyTheCallingThreadUnderTheIdlePolicy) {
    const int before = ::sched_getscheduler(0);
    int policy = -1;
    bool lowered = false;
    std::thread([&] {
        // Twice is as once.
        lowered = IdleThreadPriority().lowerCurrentThread() && IdleThreadPriority().lowerCurrentThread();
        policy = ::sched_getscheduler(0);
    }).join();
    EXPECT_TRUE(lowered);
    EXPECT_EQ(policy, SCHED_IDLE);
    EXPECT_EQ(::sched_getscheduler(0), before);
}

}  // namespace
}  // namespace tekstush
