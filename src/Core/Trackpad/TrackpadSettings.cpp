#include "Core/Trackpad/TrackpadSettings.h"

namespace tekstush {

std::set<TrackpadZone> assignedTrackpadZones(const AppSettings& settings) {
    std::set<TrackpadZone> zones;
    for (const auto& [zone, action] : settings.trackpadZoneActions.get())
        if (action.isSet(zone)) zones.insert(zone);
    return zones;
}

std::set<TrackpadZone> trackpadCyclerZones(const AppSettings& settings) {
    std::set<TrackpadZone> zones;
    for (const auto& [zone, action] : settings.trackpadZoneActions.get())
        if (action.kind == TrackpadAction::Kind::cycler && zone == TrackpadZone::topCenter) zones.insert(zone);
    return zones;
}

TrackpadZoneLayout trackpadZoneLayout(const AppSettings& settings) {
    return {static_cast<double>(settings.trackpadCornerSize.get()),
            static_cast<double>(settings.trackpadEdgeZoneWidth.get()),
            static_cast<double>(settings.trackpadEdgeZoneHeight.get())};
}

}  // namespace tekstush
