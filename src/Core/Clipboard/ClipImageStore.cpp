/*
 * Writes copied images into a folder under the hash of their bytes and removes them again. An
 * import checks the data, hashes it, writes the main file and then the smaller renditions. Readers
 * work out the file names from the hash alone, so the size rule used when writing a preview and
 * the one used when looking for it have to stay the same.
 */
#include "Core/Clipboard/ClipImageStore.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

namespace tekstush {

namespace fs = std::filesystem;

// Hashes the bytes as given, so one picture copied as PNG and as JPEG gets two names. The 16 bytes
// kept make 32 characters, high half first: 0xAF becomes "af".
std::optional<std::string> contentHash(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length < 16)
        return std::nullopt;
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < 16; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xF];
    }
    return text;
}

namespace {

void writeRendition(const ImageCodec& codec, std::string_view data, int maxPixels, const fs::path& path) {
    // A missing rendition only means readers fall back to the main file.
    if (const auto png = codec.thumbnailPNG(data, maxPixels)) (void)writeFileAtomically(path, *png);
}

}  // namespace

std::optional<ClipImage> ClipImageStore::importImage(std::string_view data) const {
    if (data.empty() || data.size() > maximumDataBytes || !codec_) return std::nullopt;
    const auto info = codec_->probe(data);
    if (!info || info->pixelWidth < 1 || info->pixelHeight < 1) return std::nullopt;
    const auto hash = contentHash(data);
    if (!hash) return std::nullopt;
    if (const auto folder = ensureFolder(directory_); !folder) {
        Log::clipboard.error("Failed to store image: {}", folder.error().message);
        return std::nullopt;
    }
    const fs::path main = mainFile(*hash);
    std::error_code error;
    // The main file alone decides whether the image is known. When it exists the renditions are
    // not looked at, so one that failed earlier is not made again here.
    if (!fs::exists(main, error)) {
        // PNG data is stored byte for byte and other formats are converted, yet both are named by
        // the hash of the copied bytes: a converted file does not hash to its own name.
        if (info->format == "png") {
            if (const auto written = writeFileAtomically(main, data); !written) {
                Log::clipboard.error("Failed to store image: {}", written.error().message);
                return std::nullopt;
            }
        } else {
            const auto png = codec_->png(data);
            if (!png || !writeFileAtomically(main, *png)) return std::nullopt;
        }
        writeRendition(*codec_, data, static_cast<int>(thumbnailSide), thumbnailFile(*hash));
        // Must agree with previewURL(): 1600 by 900 gets no preview and shows the main file, 1601
        // by 900 gets one.
        if (std::max(info->pixelWidth, info->pixelHeight) > previewThreshold)
            writeRendition(*codec_, data, static_cast<int>(previewThreshold), previewFile(*hash));
    }
    ClipImage image;
    image.hash = *hash;
    image.pixelWidth = info->pixelWidth;
    image.pixelHeight = info->pixelHeight;
    // The size of the stored PNG counts, not that of the copied data, which stands in when the
    // file's size cannot be read.
    const auto size = fs::file_size(main, error);
    image.byteCount = error ? static_cast<std::int64_t>(data.size()) : static_cast<std::int64_t>(size);
    if (!info->format.empty()) {
        std::string format = info->format;
        std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return std::toupper(c); });
        image.sourceFormat = std::move(format);
    }
    return image;
}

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
    // Gathered first and removed after the walk, since the iterator need not cope with a folder
    // that changes under it.
    std::vector<fs::path> orphans;
    for (const auto& entry : entries) {
        const fs::path& path = entry.path();
        // An interrupted write of one of our files; writes run on the queue this runs on, so none is under way.
        if (const auto target = temporaryTarget(path.filename().string())) {
            const fs::path file(*target);
            std::string key = file.stem().string();
            if (const auto dash = key.find('-'); dash != std::string::npos) key.resize(dash);
            // A leftover goes even when its hash is kept, because the finished file has a name of
            // its own; temporary files with other targets are left alone.
            if (file.extension() == ".png" && ClipImage::isValidHash(key)) orphans.push_back(path);
            continue;
        }
        if (path.extension() != ".png") continue;
        std::string key = path.stem().string();
        if (const auto dash = key.find('-'); dash != std::string::npos) key.resize(dash);
        if (!keeping.contains(key)) orphans.push_back(path);
    }
    for (const auto& path : orphans) fs::remove(path, error);
}

}  // namespace tekstush
