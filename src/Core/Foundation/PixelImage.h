#pragma once
// A picture in memory: opaque 32-bit pixels 0xffRRGGBB, rows top first. The pixels are shared and never
// changed once made, so an image is handed between threads freely.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tekstush {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

class PixelImage {
public:
    PixelImage() = default;
    // `pixels` holds width × height values; anything else makes an empty image.
    PixelImage(int width, int height, std::vector<std::uint32_t> pixels) {
        if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height)) return;
        width_ = width;
        height_ = height;
        pixels_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(pixels));
    }

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return !pixels_; }
    const std::uint32_t* data() const { return pixels_ ? pixels_->data() : nullptr; }
    std::uint32_t at(int x, int y) const { return (*pixels_)[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }

    // The part inside `rect`, copied; none when `rect` is empty or not wholly inside the image.
    std::optional<PixelImage> cropped(const PixelRect& rect) const {
        if (isEmpty() || rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 ||
            rect.x > width_ - rect.width || rect.y > height_ - rect.height)
            return std::nullopt;
        std::vector<std::uint32_t> part(std::size_t(rect.width) * std::size_t(rect.height));
        for (int row = 0; row < rect.height; ++row) {
            const auto* from = data() + std::size_t(rect.y + row) * std::size_t(width_) + std::size_t(rect.x);
            std::copy(from, from + rect.width, part.begin() + std::ptrdiff_t(row) * rect.width);
        }
        return PixelImage(rect.width, rect.height, std::move(part));
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::shared_ptr<const std::vector<std::uint32_t>> pixels_;
};

}  // namespace tekstush
