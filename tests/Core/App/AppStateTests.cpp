/*
 * Checks that command names convert to text and back, and that the observable application state
 * starts with known values and reports a write only when the value differs. The state tests read
 * through `peek` to look at a value, and through `get` inside a tracking to watch it.
 */
#include "Core/App/AppCommand.h"
#include "Core/App/AppState.h"

#include <gtest/gtest.h>

using namespace tekstush;

TEST(AppCommand, RawValuesRoundTripAndAreCaseSensitive) {
    for (AppCommand c : appCommandNames.all()) EXPECT_EQ(appCommand(rawValue(c)), c);
    EXPECT_EQ(rawValue(AppCommand::recognizeScreenText), "recognizeScreenText");
    EXPECT_FALSE(appCommand("PasteLatest"));
    EXPECT_FALSE(appCommand(""));
}

TEST(AppState, InitialValues) {
    AppState state;
    EXPECT_FALSE(state.isAccessibilityTrusted.peek());
    EXPECT_TRUE(state.automaticallyChecksForUpdates.peek());
    EXPECT_TRUE(state.hotKeyErrors.peek().empty());
    EXPECT_FALSE(state.trackpadTouches.peek());
}

TEST(AppState, WritesNotifyOnlyOnRealChange) {
    AppState state;
    int changes = 0;
    auto arm = [&] {
        withObservationTracking(
            [&] {
                state.hotKeyErrors.get();
                state.trackpadTouches.get();
                state.automaticallyChecksForUpdates.get();
            },
            [&] { ++changes; });
    };
    arm();
    state.hotKeyErrors.set({});
    state.automaticallyChecksForUpdates.set(true);  // the updater agreeing with the initial value
    EXPECT_EQ(changes, 0);

    TrackpadTouchFrame frame{{{0.5, 0.5}}, 100, 80, 1.0};
    state.trackpadTouches.set(frame);
    EXPECT_EQ(changes, 1);
    // Armed anew before the equal frame is written: a count that stays at 1 then shows the write
    // was dropped, not that nothing was watching.
    arm();
    state.trackpadTouches.set(frame);
    EXPECT_EQ(changes, 1);
    frame.time = 2.0;  // same points, another time: a different value
    state.trackpadTouches.set(frame);
    EXPECT_EQ(changes, 2);
}
