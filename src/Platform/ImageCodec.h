#pragma once
// The image library: what copied image data is, and its PNG renditions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

class ImageCodec {
public:
    struct Info {
        std::int64_t pixelWidth = 0;  // of the first image, as stored (before any orientation)
        std::int64_t pixelHeight = 0;
        std::string format;  // lower-case file-name extension of the data's type: "png", "jpeg", "tiff"
    };

    virtual ~ImageCodec() = default;
    // Nothing when the data holds no image the library reads. Reads only the header.
    virtual std::optional<Info> probe(std::string_view data) const = 0;
    // The first image re-encoded as PNG.
    virtual std::optional<std::string> png(std::string_view data) const = 0;
    // A PNG rendition of the first image with its orientation applied, the longer side at most `maxPixels`.
    virtual std::optional<std::string> thumbnailPNG(std::string_view data, int maxPixels) const = 0;
};

}  // namespace tekstush
