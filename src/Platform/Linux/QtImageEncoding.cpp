/*
 * Decodes PNG bytes to an image and writes that into a memory buffer as TIFF, giving no value when
 * either step fails.
 */
#include "Platform/Linux/QtImageEncoding.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <limits>

namespace tekstush {

std::optional<std::string> tiffFromPNG(const std::string& png) {
    // The size is narrowed to int below, so longer data is turned away first.
    if (png.size() > std::size_t(std::numeric_limits<int>::max())) return std::nullopt;
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG")) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1);  // LZW
    if (!writer.write(image)) return std::nullopt;
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

}  // namespace tekstush
