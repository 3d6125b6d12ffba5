#pragma once
// What the preferences make of the trackpad zones.

#include "Core/Settings/AppSettings.h"
#include "Core/Trackpad/Values/TrackpadZone.h"

#include <set>

namespace tekstush {

// The zones whose action does something; the cycler only in the top centre.
std::set<TrackpadZone> assignedTrackpadZones(const AppSettings& settings);
std::set<TrackpadZone> trackpadCyclerZones(const AppSettings& settings);
TrackpadZoneLayout trackpadZoneLayout(const AppSettings& settings);

}  // namespace tekstush
