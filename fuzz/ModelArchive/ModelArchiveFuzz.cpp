// A model archive is outside input: whatever the zip holds, extraction writes only folders and regular
// files, only inside the destination, and never anything beside it.

#include "FuzzSupport.h"
#include "Platform/Linux/LibarchiveExtractor.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

using namespace tekstush;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const fuzz::ScratchFolder folder;
    const fs::path archive = folder.path() / "model.zip";
    const fs::path destination = folder.path() / "unpacked";
    fuzz::writeBytes(archive, {reinterpret_cast<const char*>(bytes), size});
    fs::create_directory(destination);

    LibarchiveExtractor extractor;
    (void)extractor.extract(archive, destination);

    // Beside the destination: the archive only.
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path() != archive && entry.path() != destination) std::abort();
    if (fs::is_symlink(destination) || !fs::is_directory(destination)) std::abort();
    // Inside: folders and regular files, reached without a link.
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
        const auto status = entry.symlink_status();
        if (!fs::is_directory(status) && !fs::is_regular_file(status)) std::abort();
        const auto relative = entry.path().lexically_relative(destination);
        if (relative.empty() || *relative.begin() == "..") std::abort();
    }
    return 0;
}
