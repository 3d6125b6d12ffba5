#pragma once
// Installed applications from the desktop entries of the XDG data folders. Entries are only read, never
// run: nothing of their Exec line is used.

#include "Platform/Applications.h"

namespace tekstush {

class XdgApplicationDirectory final : public ApplicationDirectory {
public:
    std::optional<InstalledApplication> application(std::string_view bundleIdentifier) override;
    std::vector<InstalledApplication> installedApplications() override;
};

}  // namespace tekstush
