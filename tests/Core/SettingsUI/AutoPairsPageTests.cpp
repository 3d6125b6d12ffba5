#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/AutoPairsPage.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ::testing::ElementsAre;
using G = AutoPairGroup;

TEST(AutoPairsPage, GroupsAreStoredInDeclarationOrderOnceWhateverTheOrderOfFlips) {
    AppSettings settings(std::make_shared<FakeDefaults>());
    // Written by other means: out of order and twice.
    settings.autoPairGroups.set({G::apostrophes, G::brackets, G::apostrophes});
    EXPECT_TRUE(AutoPairsPage::isOn(settings, G::apostrophes));
    EXPECT_FALSE(AutoPairsPage::isOn(settings, G::straightQuotes));
    AutoPairsPage::set(settings, G::typographicQuotes, true);
    EXPECT_THAT(settings.autoPairGroups.peek(), ElementsAre(G::brackets, G::typographicQuotes, G::apostrophes));
    AutoPairsPage::set(settings, G::brackets, false);
    AutoPairsPage::set(settings, G::straightQuotes, true);
    AutoPairsPage::set(settings, G::straightQuotes, true);
    EXPECT_THAT(settings.autoPairGroups.peek(), ElementsAre(G::straightQuotes, G::typographicQuotes, G::apostrophes));
    for (G group : AutoPairsPage::groups) AutoPairsPage::set(settings, group, false);
    EXPECT_TRUE(settings.autoPairGroups.peek().empty());
}

TEST(AutoPairsPage, EveryGroupHasATitleAndItsPairsAsExample) {
    EXPECT_EQ(AutoPairGroups::example(G::brackets), u"() [] {}");
    for (G group : AutoPairsPage::groups) {
        EXPECT_FALSE(AutoPairsPage::title(group).empty());
        EXPECT_FALSE(AutoPairGroups::example(group).empty());
    }
}

}  // namespace
}  // namespace tekstush
