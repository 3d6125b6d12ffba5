#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/AutoPairsPage.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ::testing::ElementsAre;
using Pairs = AutoPairGroup;

TEST(AutoPairsPage, GroupsAreStoredInDeclarationOrderOnceWhateverTheOrderOfFlips) {
    AppSettings settings(std::make_shared<FakeDefaults>());
    // Written by other means: out of order and twice.
    settings.autoPairGroups.set({Pairs::apostrophes, Pairs::brackets, Pairs::apostrophes});
    EXPECT_TRUE(AutoPairsPage::isOn(settings, Pairs::apostrophes));
    EXPECT_FALSE(AutoPairsPage::isOn(settings, Pairs::straightQuotes));
    AutoPairsPage::set(settings, Pairs::typographicQuotes, true);
    EXPECT_THAT(settings.autoPairGroups.peek(),
                ElementsAre(Pairs::brackets, Pairs::typographicQuotes, Pairs::apostrophes));
    AutoPairsPage::set(settings, Pairs::brackets, false);
    AutoPairsPage::set(settings, Pairs::straightQuotes, true);
    AutoPairsPage::set(settings, Pairs::straightQuotes, true);
    EXPECT_THAT(settings.autoPairGroups.peek(),
                ElementsAre(Pairs::straightQuotes, Pairs::typographicQuotes, Pairs::apostrophes));
    for (Pairs group : AutoPairsPage::groups) AutoPairsPage::set(settings, group, false);
    EXPECT_TRUE(settings.autoPairGroups.peek().empty());
}

TEST(AutoPairsPage, EveryGroupHasATitleAndItsPairsAsExample) {
    EXPECT_EQ(AutoPairGroups::example(Pairs::brackets), u"() [] {}");
    for (Pairs group : AutoPairsPage::groups) {
        EXPECT_FALSE(AutoPairsPage::title(group).empty());
        EXPECT_FALSE(AutoPairGroups::example(group).empty());
    }
}

}  // namespace
}  // namespace tekstush
