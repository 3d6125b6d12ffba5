#pragma once
// The image folder beside the history file: one PNG per image, named by a content hash, with a thumbnail
// and, for large images, a screen-sized preview. Keeps no mutable state, so any thread may use it.

#include "Core/Clipboard/ClipboardItem.h"
#include "Platform/ImageCodec.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tekstush {

// The first half of the SHA-256 digest as lower-case hexadecimal: the names of stored files.
std::optional<std::string> contentHash(std::string_view data);

class ClipImageStore {
public:
    // Without a codec nothing can be imported; the files of stored images are still found and removed.
    explicit ClipImageStore(std::filesystem::path directory, std::shared_ptr<const ImageCodec> codec = nullptr)
        : directory_(std::move(directory)), codec_(std::move(codec)) {}

    static constexpr std::size_t maximumDataBytes = 62'914'560;

    // Stores copied image data as "<hash>.png" with its renditions; nothing for data that is empty, over
    // 60 MiB, no image or that cannot be written. An image stored before is not written again.
    std::optional<ClipImage> importImage(std::string_view data) const;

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
    std::shared_ptr<const ImageCodec> codec_;
};

}  // namespace tekstush
