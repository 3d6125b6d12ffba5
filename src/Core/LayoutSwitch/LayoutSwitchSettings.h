#pragma once
// What the preferences make of the layout correction.

#include "Core/Settings/AppSettings.h"

#include <optional>
#include <string>

namespace tekstush {

// Whether the automatic correction acts in the application with this identifier (none: the caller
// knows no application).
bool correctsLayout(const AppSettings& settings, const std::optional<std::string>& bundleID);

}  // namespace tekstush
