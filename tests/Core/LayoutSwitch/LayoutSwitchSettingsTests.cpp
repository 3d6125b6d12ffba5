#include "Core/LayoutSwitch/LayoutSwitchSettings.h"
#include "Core/Settings/SettingsGates.h"

#include <gtest/gtest.h>

using namespace tekstush;
using namespace tekstush::testing;

namespace {
using LayoutSwitchSettings = SettingsTest;
}  // namespace

TEST_F(LayoutSwitchSettings, OnWithEmptyDefaults) {
    expectGate(s, &correctsLayout,
               {{none, true},
                {"com.apple.TextEdit", true},
                {"org.gnome.TextEditor", true},
                {"com.apple.Terminal", false},
                {"org.gnome.Terminal", false},
                {"org.kde.konsole", false},
                {"com.apple.terminal", true},  // the list is compared exactly
                {"com.1password.1password", false},
                {"org.keepassxc.KeePassXC", false},
                {"com.microsoft.VSCode", true}},
               "layout");
}

TEST_F(LayoutSwitchSettings, NoCodeEditorTest) {
    expectGate(s, &correctsLayout, defaultExclusions, "layout");
    s.layoutSwitchEnabled.set(false);
    expectGate(s, &correctsLayout, {{none, false}, {"firefox", false}}, "layout off");
}

TEST_F(LayoutSwitchSettings, GatesAreToldOnlyOfWhatTheyRead) {
    s.layoutSwitchEnabled.set(false);
    int changes = 0;
    withObservationTracking([&] { correctsLayout(s, "kitty"); }, [&] { ++changes; });
    s.excludedBundleIDs.set({});
    s.layoutSwitchExcludedBundleIDs.set({});
    EXPECT_EQ(changes, 0);
    s.layoutSwitchEnabled.set(true);
    EXPECT_EQ(changes, 1);
    withObservationTracking([&] { correctsLayout(s, "kitty"); }, [&] { ++changes; });
    s.layoutSwitchExcludedBundleIDs.set({"kitty"});
    EXPECT_EQ(changes, 2);
}
