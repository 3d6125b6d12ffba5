#pragma once
// Writes a fixed set of files in place of unpacking, or fails; records what it was asked to unpack.

#include "Platform/ArchiveExtractor.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class FakeArchiveExtractor final : public ArchiveExtractor {
public:
    // Relative path → contents; a path ending in "/" is a folder.
    std::map<std::string, std::string> files;
    std::optional<Error> failure;
    std::vector<std::filesystem::path> extracted;

    Result<void> extract(const std::filesystem::path& archive, const std::filesystem::path& destination) override;
};

}  // namespace tekstush
