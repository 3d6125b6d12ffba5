#pragma once
// The settings window's current place with a browser-like Back and Forward history. Nothing of it is
// stored across launches. Main thread only.

#include "Core/App/SettingsLocation.h"
#include "Core/Foundation/Observation.h"

#include <functional>
#include <vector>

namespace tekstush {

class SettingsNavigator {
public:
    // Observers hear of a real change only; `onLocationChange` hears of every assignment.
    const Observed<SettingsLocation>& location() const { return location_; }
    const Observed<std::vector<SettingsLocation>>& backStack() const { return backStack_; }
    const Observed<std::vector<SettingsLocation>>& forwardStack() const { return forwardStack_; }
    std::function<void(const SettingsLocation&)> onLocationChange;

    // To the current place this does nothing, not even empty the forward history.
    void go(const SettingsLocation& target);
    void goBack();
    void goForward();
    // Forgets the history; tells `onLocationChange` even when the place stays.
    void reset(const SettingsLocation& target);

private:
    void assign(const SettingsLocation& target);

    Observed<SettingsLocation> location_;
    Observed<std::vector<SettingsLocation>> backStack_;
    Observed<std::vector<SettingsLocation>> forwardStack_;
};

}  // namespace tekstush
