#pragma once

#include "Platform/ImageCodec.h"

namespace tekstush {

// QImageReader and QImageWriter with the installed format plugins (PNG, JPEG, GIF, BMP, TIFF, WebP...).
class QtImageCodec final : public ImageCodec {
public:
    // A decoded image may take this much memory: an 8192 × 8192 RGBA picture fits, a forged header that
    // claims a gigapixel image does not get its buffer.
    static constexpr int allocationLimitMB = 512;

    std::optional<Info> probe(std::string_view data) const override;
    std::optional<std::string> png(std::string_view data) const override;
    std::optional<std::string> thumbnailPNG(std::string_view data, int maxPixels) const override;
};

}  // namespace tekstush
