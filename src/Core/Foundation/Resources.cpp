/*
 * Finds the folder of shipped data files and reads one of them, as bytes or as checked text. The
 * text reader takes its bytes from the byte reader, which logs its own failures, and adds only the
 * UTF-8 check. A failure comes back as an empty optional.
 */
#include "Core/Foundation/Resources.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <cstdlib>
#include <system_error>

namespace tekstush {

// An empty variable counts as unset, and a set one is taken without looking whether the folder
// exists.
std::filesystem::path resourcesFolder() {
    if (const char* explicitFolder = std::getenv("TEKSTUSH_RESOURCES"); explicitFolder && *explicitFolder)
        return explicitFolder;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // An executable in /usr/bin gives /usr/share/tekstush.
        const std::filesystem::path installed = executable.parent_path().parent_path() / "share" / "tekstush";
        if (std::filesystem::is_directory(installed, error)) return installed;
    }
    return TEKSTUSH_SOURCE_RESOURCES_DIR;
}

std::filesystem::path resourceFile(std::string_view name) {
    return resourcesFolder() / name;
}

std::optional<std::string> readResource(const std::filesystem::path& path, std::size_t maxBytes, const Logger& log,
                                        std::string_view name, std::string_view withoutIt) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        log.error("{} is missing, {}", name, withoutIt);
        return std::nullopt;
    }
    std::optional<std::string> data = readFile(path, maxBytes);
    if (!data) log.error("{} could not be read: {}", name, "unreadable or too large");
    return data;
}

std::optional<std::u16string> readResourceText(const std::filesystem::path& path, std::size_t maxBytes,
                                               const Logger& log, std::string_view name, std::string_view withoutIt) {
    const std::optional<std::string> data = readResource(path, maxBytes, log, name, withoutIt);
    if (!data) return std::nullopt;
    std::u16string text = utf16(*data);
    // Ill-formed bytes were replaced by U+FFFD, so they do not come back the same; a U+FFFD really
    // in the file does.
    if (utf8(text) != *data) {
        log.error("{} could not be read: {}", name, "not UTF-8 text");
        return std::nullopt;
    }
    return text;
}

}  // namespace tekstush
