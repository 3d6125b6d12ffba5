#include "Core/Clipboard/ClipImageStore.h"

namespace tekstush {

namespace fs = std::filesystem;

fs::path ClipImageStore::previewURL(const ClipImage& image) const {
    if (image.pixelWidth > previewThreshold || image.pixelHeight > previewThreshold) return previewFile(image.hash);
    return mainFile(image.hash);
}

void ClipImageStore::remove(const ClipImage& image) const {
    // A hash that is not ours could name a path outside the folder.
    if (!ClipImage::isValidHash(image.hash)) return;
    std::error_code ignored;
    fs::remove(mainFile(image.hash), ignored);
    fs::remove(thumbnailFile(image.hash), ignored);
    fs::remove(previewFile(image.hash), ignored);
}

void ClipImageStore::removeOrphans(const std::unordered_set<std::string>& keeping) const {
    std::error_code error;
    fs::directory_iterator entries(directory_, error);
    if (error) return;
    std::vector<fs::path> orphans;
    for (const auto& entry : entries) {
        const fs::path& path = entry.path();
        if (path.extension() != ".png") continue;
        std::string key = path.stem().string();
        if (const auto dash = key.find('-'); dash != std::string::npos) key.resize(dash);
        if (!keeping.contains(key)) orphans.push_back(path);
    }
    for (const auto& path : orphans) fs::remove(path, error);
}

}  // namespace tekstush
