#include "Core/Foundation/Resources.h"

#include <cstdlib>
#include <system_error>

namespace tekstush {

std::filesystem::path resourcesFolder() {
    if (const char* explicitFolder = std::getenv("TEKSTUSH_RESOURCES"); explicitFolder && *explicitFolder)
        return explicitFolder;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path installed = executable.parent_path().parent_path() / "share" / "tekstush";
        if (std::filesystem::is_directory(installed, error)) return installed;
    }
    return TEKSTUSH_SOURCE_RESOURCES_DIR;
}

std::filesystem::path resourceFile(std::string_view name) { return resourcesFolder() / name; }

}  // namespace tekstush
