#include "Core/Settings/AppSettings.h"
#include "Core/Settings/SettingsGates.h"

#include <gtest/gtest.h>

using namespace tekstush;
using namespace tekstush::testing;

namespace {
using Queries = SettingsTest;
}  // namespace

TEST_F(Queries, CustomActionByID) {
    const CustomAction a{first, u"A", "globe", CustomAction::Kind::openURL, u"https://example.org/?q={query}"};
    const CustomAction b{second, u"B", "terminal", CustomAction::Kind::shellScript, u"wc -w"};
    const CustomAction again{second, u"B2", "terminal", CustomAction::Kind::shellScript, u"wc -c"};
    s.customActions.set({a, b, again});
    EXPECT_EQ(s.customAction(second), b);
    EXPECT_EQ(s.customAction(first), a);
    EXPECT_EQ(s.customAction(third), std::nullopt);
}

TEST(PersonalKeys, TheTenPrivateKeys) {
    EXPECT_EQ(AppSettings::personalKeys(),
              (std::set<std::string>{"cannedTexts", "textReplacements", "suggestionPhrases", "suggestionsBlockedWords",
                                     "customActions", "layoutSwitchIgnoredWords", "autocorrectIgnoredWords",
                                     "trackpadCornerActions", "threeFingerClickAction", "ignoreRules"}));
}
