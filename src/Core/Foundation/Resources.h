#pragma once
// The data files shipped with the program (models, word lists, dictionaries).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tekstush {

// $TEKSTUSH_RESOURCES when set; else share/tekstush beside the installed program; else the
// source tree's resources/ folder, for runs from a build directory.
std::filesystem::path resourcesFolder();
std::filesystem::path resourceFile(std::string_view name);

class Logger;

// Reads a data file of at most `maxBytes`. When it is missing or unreadable, logs an error under
// `log` naming it `name` ("<name> is missing, <withoutIt>" or "<name> could not be read: …") and
// answers none: the program runs on without it.
std::optional<std::string> readResource(const std::filesystem::path& path, std::size_t maxBytes, const Logger& log,
                                        std::string_view name, std::string_view withoutIt);
// The same for a file that must be UTF-8 text.
std::optional<std::u16string> readResourceText(const std::filesystem::path& path, std::size_t maxBytes,
                                               const Logger& log, std::string_view name, std::string_view withoutIt);

// What was read from the data files for the whole run, never destroyed. Work on other threads may still
// read it while the process exits, when the static objects made after main() began are gone already
// (Qt ends the process with exit() when the X server goes away).
template <class T>
const T& keptForTheRun(T&& value) {
    return *new T(std::forward<T>(value));
}

}  // namespace tekstush
