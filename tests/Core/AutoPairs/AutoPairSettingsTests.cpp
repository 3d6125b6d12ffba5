/*
 * Checks the two questions the settings answer about pairs: whether pairing applies in a given
 * application, and which characters open a pair. Both depend on the chosen groups and on the code
 * fence switch, while the application lists matter to the first alone.
 */
#include "Core/AutoPairs/AutoPairSettings.h"
#include "Core/Settings/SettingsGates.h"

#include <gtest/gtest.h>

using namespace tekstush;
using namespace tekstush::testing;

namespace {
using AutoPairSettings = SettingsTest;
}  // namespace

TEST_F(AutoPairSettings, OffWithEmptyDefaults) {
    expectGate(s, &autoPairs, offEverywhere, "off");
}

TEST_F(AutoPairSettings, AutoPairs) {
    s.autoPairsEnabled.set(true);
    expectGate(s, &autoPairs,
               {{none, true},
                {"org.gnome.TextEditor", true},
                {"com.apple.Terminal", false},  // a code application, not an excluded one
                {"org.gnome.Terminal", false},
                {"com.microsoft.VSCode", false},
                {"com.1password.1password", false}},
               "pairs");
    // With the code test off, the terminal and the editor pass; the own list still matches by
    // exact case, so "firefox" is refused and "Firefox" is not.
    s.autoPairsSkipsCodeApps.set(false);
    s.autoPairsExcludedBundleIDs.set({"firefox"});
    expectGate(s, &autoPairs,
               {{"com.apple.Terminal", true}, {"com.microsoft.VSCode", true}, {"firefox", false}, {"Firefox", true}},
               "no code test");

    // Nothing to pair: no groups and no code fence.
    s.autoPairGroups.set({});
    s.autoPairsCodeFence.set(false);
    expectGate(s, &autoPairs, {{none, false}, {"org.gnome.TextEditor", false}}, "nothing");
    EXPECT_TRUE(autoPairOpeners(s).empty());
    s.autoPairsCodeFence.set(true);
    expectGate(s, &autoPairs, {{none, true}}, "fence");
    EXPECT_EQ(autoPairOpeners(s), std::set<char16_t>{u'`'});
}

TEST_F(AutoPairSettings, PairOpeners) {
    // The openers come back although pairing is off by default, so a caller has to ask the gate
    // separately.
    EXPECT_EQ(autoPairOpeners(s), (std::set<char16_t>{u'(', u'[', u'{', u'"', u'«', u'„', u'“', u'‘', u'\'', u'`'}));
    s.autoPairGroups.set({AutoPairGroup::brackets});
    // The backtick stays without its group because the code fence needs it; turning the fence off
    // removes it.
    EXPECT_EQ(autoPairOpeners(s), (std::set<char16_t>{u'(', u'[', u'{', u'`'}));
    s.autoPairsCodeFence.set(false);
    EXPECT_EQ(autoPairOpeners(s), (std::set<char16_t>{u'(', u'[', u'{'}));
}
