/*
 * Checks the auto-pairs subpage against the settings behind it. The fixture opens the window on
 * that page before each test. The tests then set values or click switches found by name, and call
 * settle where the page has to catch up. Locking a section must leave its stored groups and the
 * state of its switches as they were.
 */
#include "UI/Settings/SettingsWindowFixture.h"

#include "UI/Settings/SettingsForm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::SettingsWindowFixture;
using ::testing::ElementsAre;

struct AutoPairsPageView : SettingsWindowFixture, ::testing::Test {
    AutoPairsPageView() { show({SettingsTab::layout, SettingsSubpage::autoPairs}); }
    QWidget* named(const char* name) const { return window->page()->findChild<QWidget*>(name); }
    // Null when the name is missing or the widget is not a SettingsSwitch.
    SettingsSwitch* toggle(const char* name) const { return dynamic_cast<SettingsSwitch*>(named(name)); }
};

TEST_F(AutoPairsPageView, TheMasterSwitchLocksTheOtherSectionsWithoutChangingThem) {
    settings->autoPairGroups.set({AutoPairGroup::brackets});
    settle();
    // The test depends on the master switch being off at the start, as its click below has to turn
    // it on.
    ASSERT_FALSE(settings->autoPairsEnabled.peek());
    EXPECT_FALSE(named("autoPairGroups")->isEnabled());
    EXPECT_FALSE(named("autoPairApps")->isEnabled());
    EXPECT_TRUE(toggle("brackets")->isChecked());
    EXPECT_FALSE(toggle("brackets")->isEnabled());

    toggle("autoPairsEnabled")->click();
    settle();
    EXPECT_TRUE(settings->autoPairsEnabled.peek());
    EXPECT_TRUE(named("autoPairGroups")->isEnabled());
    EXPECT_TRUE(named("autoPairApps")->isEnabled());
    EXPECT_THAT(settings->autoPairGroups.peek(), ElementsAre(AutoPairGroup::brackets));
}

TEST_F(AutoPairsPageView, GroupSwitchesStoreTheGroupsInTheirOrder) {
    settings->autoPairsEnabled.set(true);
    settings->autoPairGroups.set({});
    settle();
    // Clicked in the reverse of the expected order: the groups are stored in their own fixed
    // order, not in that of the clicks.
    toggle("apostrophes")->click();
    toggle("straightQuotes")->click();
    settle();
    EXPECT_THAT(settings->autoPairGroups.peek(),
                ElementsAre(AutoPairGroup::straightQuotes, AutoPairGroup::apostrophes));
    EXPECT_TRUE(toggle("straightQuotes")->isChecked());
    // The starting value is read instead of assumed, so the test holds for either default.
    const bool before = settings->autoPairsCodeFence.peek();
    toggle("autoPairsCodeFence")->click();
    EXPECT_EQ(settings->autoPairsCodeFence.peek(), !before);
}

}  // namespace
}  // namespace tekstush
