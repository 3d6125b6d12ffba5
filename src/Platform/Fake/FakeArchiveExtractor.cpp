/*
 * Writes the test's files under the destination without opening the archive. The archive's path is
 * recorded before the failure check, so failed attempts are listed too.
 */
#include "Platform/Fake/FakeArchiveExtractor.h"

#include <fstream>

namespace tekstush {

Result<void> FakeArchiveExtractor::extract(const std::filesystem::path& archive,
                                           const std::filesystem::path& destination) {
    extracted.push_back(archive);
    if (failure) return std::unexpected(*failure);
    for (const auto& [name, contents] : files) {
        const auto path = destination / name;
        if (name.ends_with('/')) {
            std::filesystem::create_directories(path);
            continue;
        }
        // A file may be listed without its folder, and ofstream creates none.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
    }
    return {};
}

}  // namespace tekstush
