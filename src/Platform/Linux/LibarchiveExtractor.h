#pragma once

#include "Platform/ArchiveExtractor.h"

namespace tekstush {

// Zip extraction with libarchive that writes every file itself (0600 files, 0700 folders, no links followed),
// so that no entry can reach outside the destination.
class LibarchiveExtractor final : public ArchiveExtractor {
public:
    Result<void> extract(const std::filesystem::path& archive, const std::filesystem::path& destination) override;
};

}  // namespace tekstush
