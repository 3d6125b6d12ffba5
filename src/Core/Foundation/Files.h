#pragma once
// Files are written atomically and privately: 0600 files, 0700 folders.

#include "Core/Foundation/Error.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

// $XDG_DATA_HOME/Tekstush (else ~/.local/share/Tekstush): history, vocabulary, images, models.
std::filesystem::path dataFolder();
// $XDG_CONFIG_HOME/Tekstush (else ~/.config/Tekstush): preferences.
std::filesystem::path configFolder();

// Creates the folder and any missing parents with mode 0700; existing folders are left as they are.
Result<void> ensureFolder(const std::filesystem::path& folder);

// Writes to a 0600 temporary file beside `path`, syncs it and renames it over `path`.
// On any failure the old file stays untouched and the temporary file is removed.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The whole file, or nothing when it is missing, unreadable or larger than `maxBytes`.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace tekstush
