#pragma once
// Unpacks a zip archive into a folder. Only regular files and folders are written, all inside the folder:
// an entry with an absolute path, a ".." component, a link or a device makes the whole extraction fail.

#include "Core/Foundation/Error.h"

#include <filesystem>

namespace tekstush {

class ArchiveExtractor {
public:
    virtual ~ArchiveExtractor() = default;
    // `destination` exists and is empty. Fails with an English description.
    virtual Result<void> extract(const std::filesystem::path& archive, const std::filesystem::path& destination) = 0;
};

}  // namespace tekstush
