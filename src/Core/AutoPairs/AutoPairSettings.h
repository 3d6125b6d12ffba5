#pragma once
// What the preferences make of auto-pairing.

#include "Core/Settings/AppSettings.h"

#include <optional>
#include <set>
#include <string>

namespace tekstush {

// Whether auto-pairing acts in the application with this identifier (none: the caller knows no
// application). Identifiers are compared exactly; only the code-editor test ignores case.
bool autoPairs(const AppSettings& settings, const std::optional<std::string>& bundleID);
// The characters that open a pair, whether or not auto-pairing is on.
std::set<char16_t> autoPairOpeners(const AppSettings& settings);

}  // namespace tekstush
