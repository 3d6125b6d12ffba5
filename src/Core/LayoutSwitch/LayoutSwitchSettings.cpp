/*
 * Gates the automatic correction: the switch overrides everything, and without an identifier the
 * exclusion list is not consulted.
 */
#include "Core/LayoutSwitch/LayoutSwitchSettings.h"

namespace tekstush {

bool correctsLayout(const AppSettings& settings, const std::optional<std::string>& bundleID) {
    if (!settings.layoutSwitchEnabled.get()) return false;
    return !bundleID || !settings.excludes(*bundleID, settings.layoutSwitchExcludedBundleIDs.get());
}

}  // namespace tekstush
