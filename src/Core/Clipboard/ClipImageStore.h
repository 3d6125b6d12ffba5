#pragma once
// The image folder beside the history file: one PNG per image, named by a content hash, with a thumbnail
// and, for large images, a screen-sized preview. Keeps no mutable state, so any thread may use it.

#include "Core/Clipboard/ClipboardItem.h"

#include <filesystem>
#include <string>
#include <unordered_set>

namespace tekstush {

class ClipImageStore {
public:
    explicit ClipImageStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

    const std::filesystem::path& directory() const { return directory_; }

    std::filesystem::path mainFile(const std::string& hash) const { return directory_ / (hash + ".png"); }
    std::filesystem::path thumbnailFile(const std::string& hash) const { return directory_ / (hash + "-thumb.png"); }
    std::filesystem::path previewFile(const std::string& hash) const { return directory_ / (hash + "-preview.png"); }
    // The file that shows the image at full size: the preview once either side exceeds 1600 pixels.
    std::filesystem::path previewURL(const ClipImage& image) const;

    // Removes the image's main file, thumbnail and preview; failures (a missing file included) are ignored.
    void remove(const ClipImage& image) const;
    // Removes every lower-case ".png" file whose hash (the name up to the first "-") is not kept.
    void removeOrphans(const std::unordered_set<std::string>& keeping) const;

    static constexpr std::int64_t previewThreshold = 1600;
    static constexpr std::int64_t thumbnailSide = 320;

private:
    std::filesystem::path directory_;
};

}  // namespace tekstush
