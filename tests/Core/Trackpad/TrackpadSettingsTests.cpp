/*
 * Checks how stored trackpad settings become the zones, finger count, layout and reader mode that
 * the trackpad code runs on, and which action a click leads to. Each test writes to the settings
 * object of its fixture and then asks the free functions under test, passing that object in.
 * Writes within a test build on each other, so the order of the blocks matters: a later
 * expectation relies on the values left by earlier ones.
 */
#include "Core/Settings/SettingsGates.h"
#include "Core/Trackpad/TrackpadSettings.h"

#include <gtest/gtest.h>

using namespace tekstush;
using namespace tekstush::testing;

namespace {
using TrackpadSettings = SettingsTest;
}  // namespace

TEST_F(TrackpadSettings, TrackpadZones) {
    // Untouched settings already put a cycler in the top centre, and a cycler there counts as an
    // assigned zone too, so both sets hold it.
    EXPECT_EQ(assignedTrackpadZones(s), std::set{TrackpadZone::topCenter});
    EXPECT_EQ(trackpadCyclerZones(s), std::set{TrackpadZone::topCenter});
    using K = TrackpadAction::Kind;
    // Setting the map replaces it whole. Of these six entries only two count as assigned: the app
    // command and the script with text. The shortcut has no keys, the cycler sits in a corner, and
    // the script of bottomCenter is only whitespace.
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
    // Edits two entries in place and keeps the other four. Keys make the shortcut count, and a
    // cycler in the top centre counts where the one in bottomLeft still does not.
    s.trackpadZoneActions.modify([](auto& zones) {
        zones[TrackpadZone::topRight].shortcut = HotKey{7, {8}};
        zones[TrackpadZone::topCenter].kind = K::cycler;
    });
    EXPECT_EQ(assignedTrackpadZones(s), (std::set{TrackpadZone::topLeft, TrackpadZone::topCenter,
                                                  TrackpadZone::topRight, TrackpadZone::bottomRight}));
    EXPECT_EQ(trackpadCyclerZones(s), std::set{TrackpadZone::topCenter});

    EXPECT_EQ(trackpadZoneLayout(s), TrackpadZoneLayout{});
    // Three different numbers, so that a mix-up of corner size, edge width and edge height would
    // show in the comparison.
    s.trackpadCornerSize.set(9);
    s.trackpadEdgeZoneWidth.set(44);
    s.trackpadEdgeZoneHeight.set(5);
    EXPECT_EQ(trackpadZoneLayout(s), (TrackpadZoneLayout{9, 44, 5}));
}

TEST_F(TrackpadSettings, WhatTheReaderIsSetTo) {
    using K = TrackpadAction::Kind;
    using Mode = TrackpadReaderSetup::Mode;
    // Both switches must be on for the first cases; the last block turns off trackpadEnabled
    // alone.
    s.isEnabled.set(true);
    s.trackpadEnabled.set(true);
    s.trackpadCornerSize.set(9);
    const auto setup = [&](bool started, bool trusted, bool previewing) {
        return trackpadReaderSetup(s, started, trusted, previewing);
    };
    // By default the top centre holds the cycler and three fingers paste.
    s.threeFingerClickAction.set({K::app, AppCommand::pasteLatest});
    auto running = setup(true, true, false);
    EXPECT_EQ(running.mode, Mode::holding);
    EXPECT_EQ(running.fingerCount, 3);
    EXPECT_EQ(running.zones, std::set{TrackpadZone::topCenter});
    EXPECT_EQ(running.cyclerZones, std::set{TrackpadZone::topCenter});
    EXPECT_EQ(running.layout.cornerSize, 9);
    EXPECT_FALSE(running.previews);

    // Finger clicks are off for an action that does nothing; the cycler keeps them.
    struct Case {
        TrackpadAction action;
        std::optional<int> fingers;
    };
    const Case cases[] = {
        {{K::none}, std::nullopt},
        {{K::shortcut}, std::nullopt},
        {{K::shell, AppCommand::pasteLatest, std::nullopt, u" \n"}, std::nullopt},
        {{K::shell, AppCommand::pasteLatest, std::nullopt, u"date"}, 3},
        {{K::cycler}, 3},
    };
    for (const auto& c : cases) {
        s.threeFingerClickAction.set(c.action);
        EXPECT_EQ(setup(true, true, false).fingerCount, c.fingers) << int(c.action.kind);
    }

    // With nothing assigned only the live diagram keeps the reader listening; without it, or
    // without the permission, or switched off, it stops.
    s.threeFingerClickAction.set({K::none});
    // An explicit entry of kind none takes the place of the default cycler, so no zone is
    // assigned.
    s.trackpadZoneActions.set({{TrackpadZone::topCenter, {K::none}}});
    EXPECT_EQ(setup(true, true, false).mode, Mode::stopped);
    EXPECT_EQ(setup(true, true, true).mode, Mode::listening);
    EXPECT_EQ(setup(true, false, true).mode, Mode::stopped);
    EXPECT_EQ(setup(false, true, true).mode, Mode::stopped);
    // The three-finger action is assigned again, so the missing finger count below comes from the
    // switch and not from an empty action.
    s.threeFingerClickAction.set({K::app, AppCommand::cut});
    s.trackpadEnabled.set(false);
    const auto off = setup(true, true, true);
    EXPECT_EQ(off.mode, Mode::listening);
    EXPECT_EQ(off.fingerCount, std::nullopt);
    EXPECT_TRUE(off.zones.empty());
}

TEST_F(TrackpadSettings, TheActionOfAClick) {
    using K = TrackpadAction::Kind;
    s.threeFingerClickAction.set({K::app, AppCommand::cut});
    s.trackpadZoneActions.set(
        {{TrackpadZone::topLeft, {K::app, AppCommand::pasteLatest}}, {TrackpadZone::topRight, {K::shortcut}}});
    EXPECT_EQ(trackpadClickAction(s, TrackpadFingersClick{}), (TrackpadAction{K::app, AppCommand::cut}));
    EXPECT_EQ(trackpadClickAction(s, TrackpadZone::topLeft), (TrackpadAction{K::app, AppCommand::pasteLatest}));
    EXPECT_EQ(trackpadClickAction(s, TrackpadZone::topRight), std::nullopt);    // a shortcut without keys
    // The map set above has no entry for this zone.
    EXPECT_EQ(trackpadClickAction(s, TrackpadZone::bottomLeft), std::nullopt);  // the entry is gone
    // A three-finger cycler yields no click action here, although the reader setup still asks for
    // three fingers for it.
    s.threeFingerClickAction.set({K::cycler});
    EXPECT_EQ(trackpadClickAction(s, TrackpadFingersClick{}), std::nullopt);
}
