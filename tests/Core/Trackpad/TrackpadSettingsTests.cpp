#include "Core/Settings/SettingsGates.h"
#include "Core/Trackpad/TrackpadSettings.h"

#include <gtest/gtest.h>

using namespace tekstush;
using namespace tekstush::testing;

namespace {
using TrackpadSettings = SettingsTest;
}  // namespace

TEST_F(TrackpadSettings, TrackpadZones) {
    EXPECT_EQ(assignedTrackpadZones(s), std::set{TrackpadZone::topCenter});
    EXPECT_EQ(trackpadCyclerZones(s), std::set{TrackpadZone::topCenter});
    using K = TrackpadAction::Kind;
    s.trackpadZoneActions.set({
        {TrackpadZone::topLeft, {K::app, AppCommand::cut}},
        {TrackpadZone::topCenter, {K::none}},
        {TrackpadZone::topRight, {K::shortcut, AppCommand::pasteLatest, std::nullopt}},
        {TrackpadZone::bottomLeft, {K::cycler}},
        {TrackpadZone::bottomCenter, {K::shell, AppCommand::pasteLatest, std::nullopt, u" \n\t"}},
        {TrackpadZone::bottomRight, {K::shell, AppCommand::pasteLatest, std::nullopt, u"date"}},
    });
    EXPECT_EQ(assignedTrackpadZones(s), (std::set{TrackpadZone::topLeft, TrackpadZone::bottomRight}));
    EXPECT_TRUE(trackpadCyclerZones(s).empty());
    s.trackpadZoneActions.modify([](auto& zones) {
        zones[TrackpadZone::topRight].shortcut = HotKey{7, {8}};
        zones[TrackpadZone::topCenter].kind = K::cycler;
    });
    EXPECT_EQ(assignedTrackpadZones(s), (std::set{TrackpadZone::topLeft, TrackpadZone::topCenter,
                                                  TrackpadZone::topRight, TrackpadZone::bottomRight}));
    EXPECT_EQ(trackpadCyclerZones(s), std::set{TrackpadZone::topCenter});

    EXPECT_EQ(trackpadZoneLayout(s), TrackpadZoneLayout{});
    s.trackpadCornerSize.set(9);
    s.trackpadEdgeZoneWidth.set(44);
    s.trackpadEdgeZoneHeight.set(5);
    EXPECT_EQ(trackpadZoneLayout(s), (TrackpadZoneLayout{9, 44, 5}));
}
