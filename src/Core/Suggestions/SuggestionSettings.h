#pragma once
// What the preferences make of the suggestions.

#include "Core/Settings/AppSettings.h"
#include "Core/Suggestions/LanguageEvidence.h"
#include "Core/Suggestions/SuggestionSources.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

// Whether suggestions show in the application with this identifier (none: the caller knows no
// application). Identifiers are compared exactly; only the code-editor test ignores case.
bool suggests(const AppSettings& settings, const std::optional<std::string>& bundleID);
// The trimmed texts of the canned texts offered as suggestions, templates left out.
std::vector<std::u16string> usableSuggestionPhrases(const AppSettings& settings);
// Adds the word lower-cased, or removes every entry equal to it with ё read as е and case ignored.
void setSuggestionBlocked(AppSettings& settings, std::u16string_view word, bool blocked);
// What the completions and next words may propose, as the preferences set it.
SuggestionOptions suggestionOptions(const AppSettings& settings);
// What the language model is asked about a typed fragment; its phrase probability also serves the next words.
LanguageEvidence::Options languageEvidenceOptions(const AppSettings& settings);

}  // namespace tekstush
