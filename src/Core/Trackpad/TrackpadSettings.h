#pragma once
// What the preferences make of the trackpad zones.

#include "Core/Settings/AppSettings.h"
#include "Core/Trackpad/TrackpadClicks.h"
#include "Core/Trackpad/Values/TrackpadZone.h"
#include "Platform/TrackpadSystemSettings.h"

#include <optional>
#include <set>

namespace tekstush {

// The zones whose action does something; the cycler only in the top centre.
std::set<TrackpadZone> assignedTrackpadZones(const AppSettings& settings);
std::set<TrackpadZone> trackpadCyclerZones(const AppSettings& settings);
TrackpadZoneLayout trackpadZoneLayout(const AppSettings& settings);

// What the trackpad reader is set to for the preferences and the program's state.
struct TrackpadReaderSetup {
    enum class Mode { stopped, listening, holding };
    Mode mode = Mode::stopped;
    std::optional<int> fingerCount;  // none: finger clicks off
    std::set<TrackpadZone> zones, cyclerZones;
    TrackpadZoneLayout layout;
    bool previews = false;  // every frame goes to the live diagram
    bool operator==(const TrackpadReaderSetup&) const = default;
};
TrackpadReaderSetup trackpadReaderSetup(const AppSettings& settings, bool started, bool trusted, bool previewing);

// The action a gesture click performs; none when its entry is gone or does nothing.
std::optional<TrackpadAction> trackpadClickAction(const AppSettings& settings, const TrackpadClick& click);

// The zone where the desktop makes a press the secondary click; none when it has no such corner.
std::optional<TrackpadZone> secondaryClickZone(TrackpadSystemSettings& system);

}  // namespace tekstush
