/*
 * Serves application lookups from a plain list the test fills directly. A lookup returns a copy of
 * the first entry whose identifier matches, so the earlier of two duplicates wins, and no match
 * gives none.
 */
#pragma once

#include "Platform/Applications.h"

#include <algorithm>

namespace tekstush {

// A fixed set of installed applications.
class FakeApplicationDirectory final : public ApplicationDirectory {
public:
    std::vector<InstalledApplication> installed;

    std::optional<InstalledApplication> application(std::string_view bundleIdentifier) override {
        const auto found = std::find_if(installed.begin(), installed.end(),
                                        [&](const auto& app) { return app.bundleIdentifier == bundleIdentifier; });
        if (found == installed.end()) return std::nullopt;
        return *found;
    }
    std::vector<InstalledApplication> installedApplications() override { return installed; }
};

}  // namespace tekstush
