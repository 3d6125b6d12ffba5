#pragma once
// What the preferences make of the autocorrection.

#include "Core/Autocorrect/AutocorrectRules.h"
#include "Core/Settings/AppSettings.h"

#include <optional>
#include <string>

namespace tekstush {

// Whether autocorrection acts in the application with this identifier (none: the caller knows no
// application).
bool autocorrects(const AppSettings& settings, const std::optional<std::string>& bundleID);
// Autocorrection has a rule switched on that needs the language model, and may use it.
bool autocorrectUsesNeuralRules(const AppSettings& settings);
AutocorrectRules autocorrectRules(const AppSettings& settings);

}  // namespace tekstush
