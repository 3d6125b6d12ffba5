#include "Platform/Fake/FakeImageCodec.h"

#include <charconv>

namespace tekstush {

namespace {
constexpr std::string_view prefix = "fake-image:";
}

std::string FakeImageCodec::image(int width, int height, std::string_view content) {
    return std::string(prefix) + std::to_string(width) + "x" + std::to_string(height) + ":" + std::string(content);
}

std::optional<ImageCodec::Info> FakeImageCodec::probe(std::string_view data) const {
    if (!data.starts_with(prefix)) return std::nullopt;
    data.remove_prefix(prefix.size());
    Info info;
    const char* end = data.data() + data.size();
    auto [afterWidth, widthError] = std::from_chars(data.data(), end, info.pixelWidth);
    if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x') return std::nullopt;
    auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, info.pixelHeight);
    if (heightError != std::errc() || afterHeight == end || *afterHeight != ':') return std::nullopt;
    info.format = format;
    return info;
}

std::optional<std::string> FakeImageCodec::png(std::string_view data) const {
    if (!probe(data)) return std::nullopt;
    return std::string(data);
}

std::optional<std::string> FakeImageCodec::thumbnailPNG(std::string_view data, int) const {
    return png(data);
}

}  // namespace tekstush
