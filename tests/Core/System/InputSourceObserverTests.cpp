/*
 * Posts fake input source notifications and counts which observers hear them: an observer is
 * registered for one name as long as the object lives.
 */
#include "Core/System/InputSourceObserver.h"
#include "Platform/Fake/FakeInputSourceNotifications.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tekstush;

TEST(InputSourceObserver, EveryObserverOfANameHearsItUntilReleased) {
    FakeInputSourceNotifications notifications;
    int first = 0, second = 0, enabled = 0;
    // Held in an optional so that it can be destroyed in mid-test while the others stay
    // registered.
    std::optional<InputSourceObserver> a(std::in_place, notifications,
                                         InputSourceNotification::selectedKeyboardInputSourceChanged, [&] { ++first; });
    InputSourceObserver b(notifications, InputSourceNotification::selectedKeyboardInputSourceChanged,
                          [&] { ++second; });
    InputSourceObserver c(notifications, InputSourceNotification::enabledKeyboardInputSourcesChanged,
                          [&] { ++enabled; });
    notifications.post(InputSourceNotification::selectedKeyboardInputSourceChanged);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(enabled, 0);

    a.reset();
    notifications.post(InputSourceNotification::selectedKeyboardInputSourceChanged);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // The two left are b and c, so destroying a removed its registration and not just its
    // callback.
    EXPECT_EQ(notifications.observerCount(), 2u);
}
