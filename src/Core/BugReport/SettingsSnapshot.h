#pragma once
// The user's stored preferences as a report can carry them: key to a short display text, the system's
// own keys left out, and private values shown only as a count of their entries.

#include "Core/BugReport/BugReport.h"
#include "Platform/Defaults.h"

#include <map>
#include <set>
#include <string>

namespace tekstush::SettingsSnapshot {

// Addresses the user typed in: they may hold a token or a private host, so they count as private too.
inline const std::set<std::string> typedAddressKeys{"searchURLTemplate", "updateFeedURL", "bugReportURL",
                                                    "languageModelURL"};

// Every stored value; keys never written do not appear.
SettingsSnapshotMap current(const Defaults& defaults, const std::set<std::string>& personalKeys);
SettingsSnapshotMap make(const std::map<std::string, DefaultsValue>& stored, const std::set<std::string>& personalKeys);
// "key = value" lines in ascending code-point order of the keys, joined by line feeds.
std::u16string lines(const SettingsSnapshotMap& snapshot);

}  // namespace tekstush::SettingsSnapshot
