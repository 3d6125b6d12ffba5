/*
 * Derives from the preferences which zones are live, how large they are, how the taps should run
 * and what a click performs. trackpadReaderSetup combines the zone helpers into one value for the
 * controller's refresh, while trackpadClickAction is asked later, when a gesture click is
 * delivered. Both judge a zone's action by isSet(zone), so a zone that holds presses is also one
 * that performs something.
 */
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
    // Must stay a subset of assignedTrackpadZones, because a press is tested against the assigned
    // zones first.
    for (const auto& [zone, action] : settings.trackpadZoneActions.get())
        if (action.kind == TrackpadAction::Kind::cycler && zone == TrackpadZone::topCenter) zones.insert(zone);
    return zones;
}

TrackpadZoneLayout trackpadZoneLayout(const AppSettings& settings) {
    return {static_cast<double>(settings.trackpadCornerSize.get()),
            static_cast<double>(settings.trackpadEdgeZoneWidth.get()),
            static_cast<double>(settings.trackpadEdgeZoneHeight.get())};
}

TrackpadReaderSetup trackpadReaderSetup(const AppSettings& settings, bool started, bool trusted, bool previewing) {
    TrackpadReaderSetup setup;
    setup.layout = trackpadZoneLayout(settings);
    // If any of these is off, finger count and zones stay empty, and the mode below can no longer
    // become holding.
    if (started && trusted && settings.isEnabled.get() && settings.trackpadEnabled.get()) {
        // The cycler cannot sit under three fingers; an app command always does something.
        if (settings.threeFingerClickAction.get().isSet() ||
            settings.threeFingerClickAction.get().kind == TrackpadAction::Kind::cycler)
            setup.fingerCount = 3;
        setup.zones = assignedTrackpadZones(settings);
        setup.cyclerZones = trackpadCyclerZones(settings);
    }
    // The live diagram needs touches whatever the master switches say.
    setup.previews = started && trusted && previewing;
    // Holding comes before listening, and previews stays set beside it, so the diagram gets frames
    // in both modes. With the trackpad switched off but a preview open, the result is listening:
    // touches are read and clicks pass.
    if (setup.fingerCount || !setup.zones.empty())
        setup.mode = TrackpadReaderSetup::Mode::holding;
    else if (setup.previews)
        setup.mode = TrackpadReaderSetup::Mode::listening;
    return setup;
}

std::optional<TrackpadAction> trackpadClickAction(const AppSettings& settings, const TrackpadClick& click) {
    if (const auto* zone = std::get_if<TrackpadZone>(&click)) {
        const auto& actions = settings.trackpadZoneActions.get();
        const auto found = actions.find(*zone);
        // The entry may have changed since the press was held, so it is checked again.
        if (found == actions.end() || !found->second.isSet(*zone)) return std::nullopt;
        return found->second;
    }
    const TrackpadAction action = settings.threeFingerClickAction.get();
    return action.isSet() ? std::optional(action) : std::nullopt;
}

std::optional<TrackpadZone> secondaryClickZone(TrackpadSystemSettings& system) {
    const auto corner = system.secondaryClickCorner();
    if (!corner) return std::nullopt;
    // Every corner value other than bottomLeft is taken as the bottom right.
    return *corner == TrackpadSystemSettings::Corner::bottomLeft ? TrackpadZone::bottomLeft : TrackpadZone::bottomRight;
}

}  // namespace tekstush
