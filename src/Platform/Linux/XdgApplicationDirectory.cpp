#include "Platform/Linux/XdgApplicationDirectory.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"
#include "Platform/Linux/EwmhWorkspace.h"

#include <algorithm>

namespace tekstush {

namespace {

InstalledApplication installed(const EwmhWorkspace::DesktopEntry& entry) {
    const std::string& name = !entry.localizedName.empty() ? entry.localizedName
                              : !entry.name.empty()        ? entry.name
                                                           : entry.id;
    // An icon is a theme's name or an absolute path to an image; anything else is not looked up.
    std::string icon = entry.icon;
    if (icon.find('/') != std::string::npos &&
        (!icon.starts_with('/') || icon.find("/../") != std::string::npos ||
         !(icon.ends_with(".png") || icon.ends_with(".svg") || icon.ends_with(".xpm"))))
        icon.clear();
    return {entry.id, utf16(name), std::move(icon)};
}

}  // namespace

std::optional<InstalledApplication> XdgApplicationDirectory::application(std::string_view bundleIdentifier) {
    // An id names a file in the folders, never a path.
    if (bundleIdentifier.empty() || bundleIdentifier.size() > 255 || bundleIdentifier.front() == '.' ||
        bundleIdentifier.find('/') != std::string_view::npos || bundleIdentifier.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string id(bundleIdentifier);
    for (const auto& folder : EwmhWorkspace::desktopEntryFolders()) {
        const auto text = readFile(folder + "/" + id + ".desktop", 64 * 1024);
        if (!text) continue;
        // A hidden entry in the user's folder hides the system's entry too.
        const auto entry = EwmhWorkspace::parseDesktopEntry(id, *text);
        if (!entry) return std::nullopt;
        return installed(*entry);
    }
    return std::nullopt;
}

std::vector<InstalledApplication> XdgApplicationDirectory::installedApplications() {
    std::vector<InstalledApplication> applications;
    for (const auto& entry : EwmhWorkspace::readDesktopEntries())
        if (!entry.noDisplay) applications.push_back(installed(entry));
    std::stable_sort(applications.begin(), applications.end(),
                     [](const auto& a, const auto& b) { return lowercased(a.name) < lowercased(b.name); });
    return applications;
}

}  // namespace tekstush
