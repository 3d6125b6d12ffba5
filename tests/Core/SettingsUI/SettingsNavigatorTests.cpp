/*
 * Checks the history of the settings window, which works like that of a browser, and the tables
 * that name and group its places. A SettingsNavigator holds the current location and two stacks:
 * go pushes the place being left, goBack and goForward move places between the stacks, and reset
 * empties both. Moves are reported in two ways, through the onLocationChange callback and through
 * observation of the location, and the tests show where the two differ. The last tests check that
 * the tables of tabs and subpages agree with the full lists of both.
 */
#include "Core/SettingsUI/SettingsNavigator.h"
#include "Core/SettingsUI/SettingsPlaces.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace tekstush {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A place is a tab with an optional subpage; without one it is the page of the tab itself.
// clipboard and history therefore share a tab and are still two places.
const SettingsLocation general{SettingsTab::general, std::nullopt};
const SettingsLocation clipboard{SettingsTab::clipboard, std::nullopt};
const SettingsLocation history{SettingsTab::clipboard, SettingsSubpage::history};
const SettingsLocation layout{SettingsTab::layout, std::nullopt};
const SettingsLocation suggestions{SettingsTab::layout, SettingsSubpage::suggestions};

// Records the reported locations in order. The callback captures this, so a Recorded must stay
// where it was built: a copy would go on writing into the first one's list.
struct Recorded {
    SettingsNavigator navigator;
    std::vector<SettingsLocation> changes;
    Recorded() {
        navigator.onLocationChange = [this](const SettingsLocation& location) { changes.push_back(location); };
    }
};

TEST(SettingsNavigator, StartsOnTheGeneralTabWithoutHistory) {
    SettingsNavigator navigator;
    EXPECT_EQ(navigator.location().peek(), general);
    EXPECT_THAT(navigator.backStack().peek(), IsEmpty());
    EXPECT_THAT(navigator.forwardStack().peek(), IsEmpty());
}

TEST(SettingsNavigator, BackAndForwardWalkTheHistory) {
    Recorded r;
    r.navigator.go(clipboard);
    r.navigator.go(history);
    // The stack holds the places left behind, oldest first, and not the current one.
    EXPECT_THAT(r.navigator.backStack().peek(), ElementsAre(general, clipboard));

    r.navigator.goBack();
    EXPECT_EQ(r.navigator.location().peek(), clipboard);
    EXPECT_THAT(r.navigator.forwardStack().peek(), ElementsAre(history));
    r.navigator.goBack();
    EXPECT_EQ(r.navigator.location().peek(), general);
    // The end of the list is the next step: after going back twice, clipboard comes before history
    // on the way forward.
    EXPECT_THAT(r.navigator.forwardStack().peek(), ElementsAre(history, clipboard));
    r.navigator.goForward();
    EXPECT_EQ(r.navigator.location().peek(), clipboard);
    EXPECT_THAT(r.navigator.backStack().peek(), ElementsAre(general));
    EXPECT_THAT(r.navigator.forwardStack().peek(), ElementsAre(history));
    // Five moves give five reports, steps through the history included.
    EXPECT_THAT(r.changes, ElementsAre(clipboard, history, clipboard, general, clipboard));

    // A new place after going back forgets the way forward.
    r.navigator.go(layout);
    EXPECT_THAT(r.navigator.forwardStack().peek(), IsEmpty());
    // clipboard was current when layout was opened, so it joins the way back, while history is
    // gone.
    EXPECT_THAT(r.navigator.backStack().peek(), ElementsAre(general, clipboard));
}

TEST(SettingsNavigator, GoingWhereItIsChangesNothing) {
    Recorded r;
    r.navigator.go(clipboard);
    r.navigator.goBack();
    // Drops the reports of the setup, so that the check below sees those of go(general) alone.
    r.changes.clear();
    r.navigator.go(general);
    EXPECT_THAT(r.navigator.backStack().peek(), IsEmpty());
    // Going to the current place is no new visit, so the way forward survives it.
    EXPECT_THAT(r.navigator.forwardStack().peek(), ElementsAre(clipboard));
    EXPECT_THAT(r.changes, IsEmpty());
}

TEST(SettingsNavigator, StepsWithoutHistoryDoNothing) {
    Recorded r;
    r.navigator.goBack();
    r.navigator.goForward();
    EXPECT_EQ(r.navigator.location().peek(), general);
    EXPECT_THAT(r.changes, IsEmpty());
}

TEST(SettingsNavigator, ATabAndItsSubpageAreDifferentPlaces) {
    Recorded r;
    r.navigator.go(layout);
    r.navigator.go(suggestions);
    EXPECT_THAT(r.navigator.backStack().peek(), ElementsAre(general, layout));
}

TEST(SettingsNavigator, ResetForgetsTheHistoryAndAlwaysTells) {
    Recorded r;
    r.navigator.go(clipboard);
    r.navigator.go(layout);
    // Leaves general behind, layout ahead and clipboard current. The reset below thus has both
    // stacks to empty and goes to the place already shown, which go would not report.
    r.navigator.goBack();
    r.changes.clear();
    r.navigator.reset(clipboard);
    EXPECT_THAT(r.navigator.backStack().peek(), IsEmpty());
    EXPECT_THAT(r.navigator.forwardStack().peek(), IsEmpty());
    EXPECT_THAT(r.changes, ElementsAre(clipboard));
}

TEST(SettingsNavigator, ObserversHearOnlyOfARealChange) {
    SettingsNavigator navigator;
    int heard = 0;
    withObservationTracking([&] { (void)navigator.location().get(); }, [&] { ++heard; });
    // The location is set to the value it had. Observers stay silent here, although the test above
    // shows that onLocationChange is called in such a case.
    navigator.reset(general);
    EXPECT_EQ(heard, 0);
    navigator.go(clipboard);
    EXPECT_EQ(heard, 1);
}

TEST(SettingsPlaces, TitlesOfPlaces) {
    EXPECT_EQ(title({SettingsTab::layout, SettingsSubpage::autoPairs}), u"Скобки и кавычки");
    EXPECT_EQ(title(general), u"Текстуш");
    EXPECT_EQ(title(history), u"История буфера");
}

TEST(SettingsPlaces, EveryTabIsInOneSidebarGroupAndOwnsItsSubpages) {
    // A multiset, so that a tab listed in two groups makes the comparison fail; a plain set would
    // hide the repeat.
    std::multiset<SettingsTab> listed;
    for (const auto& group : SettingsTabs::sidebarGroups()) listed.insert(group.begin(), group.end());
    EXPECT_EQ(listed, std::multiset<SettingsTab>(allSettingsTabs.begin(), allSettingsTabs.end()));
    EXPECT_EQ(SettingsTabs::sidebarGroups().front(), std::vector{SettingsTab::general});

    for (SettingsTab tab : allSettingsTabs) {
        EXPECT_EQ(SettingsTabs::fromRawValue(SettingsTabs::rawValue(tab)), tab);
        // Only the general tab has neither a summary nor a tile of its own.
        EXPECT_EQ(SettingsTabs::summary(tab).has_value(), tab != SettingsTab::general);
        EXPECT_EQ(SettingsTabs::symbol(tab).has_value(), tab != SettingsTab::general);
    }
    // Raw values are matched by case, and an unknown one gives no tab.
    EXPECT_EQ(SettingsTabs::fromRawValue("General"), std::nullopt);

    // Just these three tabs own subpages; a subpage placed under another tab has to be added to
    // the expected set.
    std::set<SettingsTab> owners;
    for (SettingsSubpage subpage : allSettingsSubpages) owners.insert(SettingsSubpages::tab(subpage));
    EXPECT_EQ(owners, (std::set{SettingsTab::clipboard, SettingsTab::panel, SettingsTab::layout}));
    EXPECT_EQ(SettingsSubpages::rawValue(SettingsSubpage::cannedTexts), "cannedTexts");
}

}  // namespace
}  // namespace tekstush
