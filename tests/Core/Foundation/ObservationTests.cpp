/*
 * Drives observed values through both ways of watching them: a one-shot tracking call, and a
 * continuous subscription tied to an owner. The values read inside the tracked closure are the
 * ones watched. In the continuous tests a write only schedules work on a ManualQueue, so no
 * reaction is seen until runUntilIdle() is called, which lets a test count reactions exactly.
 */
#include "Core/Foundation/Observation.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace tekstush;

namespace {

struct Store {
    Observed<bool> enabled{false};
    Observed<int> limit{10};
    Observed<bool> extra{false};
    Observed<int> extraValue{0};
    Observed<std::map<int, std::string>> errors;
};

struct Owner {
    int reactions = 0;
    std::vector<bool> seen;
};

}  // namespace

TEST(Observation, SameValueNotifiesNobody) {
    Store store;
    int changes = 0;
    withObservationTracking(
        [&] {
            store.errors.get();
            store.enabled.get();
        },
        [&] { ++changes; });
    // set() returns whether the value changed. An empty map equals the initial one, so this write
    // must leave the arming unspent for the real change below.
    EXPECT_FALSE(store.errors.set({}));
    EXPECT_FALSE(store.enabled.set(false));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(store.enabled.set(true));
    EXPECT_TRUE(store.enabled.set(false));
    EXPECT_EQ(changes, 1);  // one-shot: fires once per arming
}

TEST(Observation, HandlerRunsBeforeTheNewValueIsStored) {
    Store store;
    int seenInHandler = -1;
    // peek() reads without get(), and the handler sees 10 while 20 is being set. A handler that
    // needs the new value therefore has to read it later.
    withObservationTracking([&] { store.limit.get(); }, [&] { seenInHandler = store.limit.peek(); });
    store.limit.set(20);
    EXPECT_EQ(seenInHandler, 10);
    EXPECT_EQ(store.limit.peek(), 20);
}

TEST(Observation, ContinuousObservationReactsOncePerBurstWithTheFinalValue) {
    auto queue = std::make_shared<ManualQueue>();
    Store store;
    auto owner = std::make_shared<Owner>();
    observeContinuously<Owner>(
        queue, owner, [&](Owner&) { store.enabled.get(); },
        [&](Owner& o) {
            ++o.reactions;
            o.seen.push_back(store.enabled.get());
        });
    // Three real changes, yet only the first finds a live arming, so one reaction is queued and it
    // reads the final true.
    store.enabled.set(true);
    store.enabled.set(false);
    store.enabled.set(true);
    EXPECT_EQ(owner->reactions, 0);  // never inside the writer's call
    queue->runUntilIdle();
    EXPECT_EQ(owner->reactions, 1);
    EXPECT_EQ(owner->seen, std::vector<bool>{true});
    store.enabled.set(false);  // re-armed after the reaction
    queue->runUntilIdle();
    EXPECT_EQ(owner->reactions, 2);
}

TEST(Observation, WatchedSetFollowsConditionalReads) {
    auto queue = std::make_shared<ManualQueue>();
    Store store;
    auto owner = std::make_shared<Owner>();
    observeContinuously<Owner>(
        queue, owner,
        [&](Owner&) {
            // extraValue joins the watched set only when this closure runs with extra on. Turning
            // extra on causes a reaction, and the closure is then evaluated again, which is why
            // the later write of 2 is noticed.
            if (store.extra.get()) store.extraValue.get();
        },
        [](Owner& o) { ++o.reactions; });
    store.extraValue.set(1);
    queue->runUntilIdle();
    EXPECT_EQ(owner->reactions, 0);  // not read while extra is off
    store.extra.set(true);
    queue->runUntilIdle();
    EXPECT_EQ(owner->reactions, 1);
    store.extraValue.set(2);
    queue->runUntilIdle();
    EXPECT_EQ(owner->reactions, 2);
}

TEST(Observation, ReactionWritingItsOwnWatchedValueDoesNotLoop) {
    auto queue = std::make_shared<ManualQueue>();
    Store store;
    auto owner = std::make_shared<Owner>();
    observeContinuously<Owner>(
        queue, owner, [&](Owner&) { store.limit.get(); },
        [&](Owner& o) {
            ++o.reactions;
            // With 500 stored, this writes min(500, 100) = 100, a real change to the very value
            // being watched. The single reaction and the empty queue below show that it schedules
            // no second pass.
            store.limit.set(std::min(store.limit.get(), 100));  // clamps
        });
    store.limit.set(500);
    queue->runUntilIdle();
    EXPECT_EQ(store.limit.peek(), 100);
    EXPECT_EQ(owner->reactions, 1);
    EXPECT_EQ(queue->pendingCount(), 0u);
}

TEST(Observation, ReleasedOwnerEndsTheSubscription) {
    auto queue = std::make_shared<ManualQueue>();
    Store store;
    int reactions = 0;
    auto owner = std::make_shared<Owner>();
    observeContinuously<Owner>(
        queue, owner, [&](Owner&) { store.enabled.get(); }, [&](Owner&) { ++reactions; });
    // The subscription must not keep its owner alive: this drops the only reference held here, and
    // later writes neither react nor leave tasks behind.
    owner.reset();
    store.enabled.set(true);
    queue->runUntilIdle();
    store.enabled.set(false);
    queue->runUntilIdle();
    EXPECT_EQ(reactions, 0);
    EXPECT_EQ(queue->pendingCount(), 0u);
}

TEST(Observation, QuietValuesDoNotPileUpArmings) {
    auto queue = std::make_shared<ManualQueue>();
    Store store;
    auto owner = std::make_shared<Owner>();
    observeContinuously<Owner>(
        queue, owner,
        [&](Owner&) {
            store.enabled.get();
            store.limit.get();
        },
        [](Owner& o) { ++o.reactions; });
    for (int i = 0; i < 1000; ++i) {
        // Starts at 11 because limit is initially 10, so each of the 1000 writes is a real change
        // and earns its own reaction.
        store.limit.set(i + 11);
        queue->runUntilIdle();
    }
    EXPECT_EQ(owner->reactions, 1000);
    store.enabled.set(true);  // the quiet value still holds a live arming
    queue->runUntilIdle();
    EXPECT_EQ(owner->reactions, 1001);
}
