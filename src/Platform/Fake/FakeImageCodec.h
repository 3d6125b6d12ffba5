#pragma once
// An image library for tests: "fake-image:<width>x<height>:<anything>" is an image of that size in the
// "png" format (or the format set), and its PNG renditions are the data itself.

#include "Platform/ImageCodec.h"

#include <string>

namespace tekstush {

class FakeImageCodec final : public ImageCodec {
public:
    static std::string image(int width, int height, std::string_view content = {});

    std::optional<Info> probe(std::string_view data) const override;
    std::optional<std::string> png(std::string_view data) const override;
    std::optional<std::string> thumbnailPNG(std::string_view data, int maxPixels) const override;

    std::string format = "png";
};

}  // namespace tekstush
