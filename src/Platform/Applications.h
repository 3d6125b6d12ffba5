#pragma once
// The applications installed for the user, known by their desktop-file ids: what the settings show of an
// application in a list and what the chooser offers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

struct InstalledApplication {
    std::string bundleIdentifier;  // desktop-file id
    std::u16string name;           // the entry's name in the user's language where it has one
    std::string iconName;          // an icon theme's name, or an absolute path to an image; may be empty

    bool operator==(const InstalledApplication&) const = default;
};

class ApplicationDirectory {
public:
    virtual ~ApplicationDirectory() = default;
    // The installed application with this id, looked up afresh; none when it is not installed.
    virtual std::optional<InstalledApplication> application(std::string_view bundleIdentifier) = 0;
    // The applications a user can start from the desktop's menus, by name.
    virtual std::vector<InstalledApplication> installedApplications() = 0;
};

}  // namespace tekstush
