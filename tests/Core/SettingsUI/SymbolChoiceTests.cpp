/*
 * Checks the table of symbols offered for a custom action, the height estimated for its grid, and
 * the search over it. The search returns groups again, cut down to the symbols that match, so a
 * result has the same shape as the full table.
 */
#include "Core/SettingsUI/SymbolChoice.h"

#include <gtest/gtest.h>

#include <set>

namespace tekstush {
namespace {

TEST(SymbolChoice, TheOfferedGroupsHoldEveryNameOnce) {
    std::set<std::string_view> names;
    // Counts names with repeats, while the set drops them. The two agree only if no name occurs
    // twice, within a group or across groups.
    std::size_t total = 0;
    for (const auto& group : CustomAction::symbolGroups()) {
        total += group.symbols.size();
        names.insert(group.symbols.begin(), group.symbols.end());
    }
    EXPECT_EQ(CustomAction::symbolGroups().size(), 9u);
    EXPECT_EQ(total, 162u);
    EXPECT_EQ(names.size(), total);
}

TEST(SymbolChoice, EstimatesTheGridBeforeItIsMeasured) {
    EXPECT_EQ(SymbolChoice::width, 272);
    // The expected heights agree with 20 for the whole, 22 for a title and 32 for a row: seven
    // titled names give 20 + 22 + 32 = 74, and nine untitled ones need two rows, 20 + 64.
    EXPECT_EQ(SymbolChoice::estimatedHeight(CustomAction::symbolGroups()), 954);
    const std::vector<CustomAction::SymbolGroup> places{
        {u"Места", {"map", "mappin", "location", "airplane", "car", "house", "building.2"}}};
    EXPECT_EQ(SymbolChoice::estimatedHeight(places), 74);
    const std::vector<CustomAction::SymbolGroup> untitled{{u"", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}}};
    EXPECT_EQ(SymbolChoice::estimatedHeight(untitled), 20 + 64);
    EXPECT_EQ(SymbolChoice::estimatedHeight({}), 20);
}

TEST(SymbolChoice, SearchesNamesAndGroupTitles) {
    const auto& groups = CustomAction::symbolGroups();
    const auto names = [](const std::vector<CustomAction::SymbolGroup>& found) {
        std::vector<std::string_view> out;
        for (const auto& group : found) out.insert(out.end(), group.symbols.begin(), group.symbols.end());
        return out;
    };
    EXPECT_EQ(SymbolChoice::filtered(groups, u"").size(), groups.size());
    // A query of blanks filters nothing, just like an empty one.
    EXPECT_EQ(SymbolChoice::filtered(groups, u"   ").size(), groups.size());
    EXPECT_EQ(names(SymbolChoice::filtered(groups, u"TERMINAL")),
              (std::vector<std::string_view>{"terminal", "apple.terminal"}));
    // The words are looked for separately; the name contains both but not the query as typed.
    EXPECT_EQ(names(SymbolChoice::filtered(groups, u"doc magnifying")),
              (std::vector<std::string_view>{"doc.text.magnifyingglass"}));
    // A group's title brings all of it.
    const auto places = SymbolChoice::filtered(groups, u"места");
    // Matched regardless of case, and all seven symbols come although their names do not contain
    // the word.
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places.front().symbols.size(), 7u);
    EXPECT_TRUE(SymbolChoice::filtered(groups, u"нет-такого").empty());
}

}  // namespace
}  // namespace tekstush
