/*
 * Decodes image bytes held in memory to tell their size and format, or to encode them again as
 * PNG, whole or scaled down. Each call builds its own reader over the caller's bytes and keeps
 * nothing afterwards; input that cannot be decoded gives no value.
 */
#include "Platform/Linux/QtImageCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace tekstush {

namespace {

// The bytes are not copied, so the caller's data must outlive this object. The member order
// matters: the reader uses the buffer and the buffer uses the byte array, and destruction runs in
// reverse.
struct Reader {
    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;

    explicit Reader(std::string_view data)
        : bytes(QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()))), buffer(&bytes) {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setAllocationLimit(QtImageCodec::allocationLimitMB);
    }
};

std::optional<std::string> encodePNG(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

std::optional<ImageCodec::Info> QtImageCodec::probe(std::string_view data) const {
    if (data.empty() || data.size() > std::size_t(std::numeric_limits<int>::max())) return std::nullopt;
    Reader input(data);
    if (!input.reader.canRead()) return std::nullopt;
    const QSize size = input.reader.size();
    std::string format = input.reader.format().toLower().toStdString();
    // Two spellings of one format are folded, so callers compare against a single name.
    if (format == "jpg") format = "jpeg";
    if (format == "tif") format = "tiff";
    if (size.isValid()) return Info{size.width(), size.height(), std::move(format)};
    // Some formats tell their size only by decoding.
    const QImage image = input.reader.read();
    if (image.isNull()) return std::nullopt;
    return Info{image.width(), image.height(), std::move(format)};
}

std::optional<std::string> QtImageCodec::png(std::string_view data) const {
    Reader input(data);
    // Pixels stay as stored, without applying an orientation tag.
    input.reader.setAutoTransform(false);
    return encodePNG(input.reader.read());
}

std::optional<std::string> QtImageCodec::thumbnailPNG(std::string_view data, int maxPixels) const {
    if (maxPixels < 1) return std::nullopt;
    Reader input(data);
    // The orientation is applied before measuring, so the limit holds for the picture as it is
    // seen.
    input.reader.setAutoTransform(true);
    QImage image = input.reader.read();
    if (image.isNull()) return std::nullopt;
    if (image.width() > maxPixels || image.height() > maxPixels) {
        // Rounded, not truncated: 1601 × 10 becomes 1600 × 10, not 1600 × 9.
        const double scale = double(maxPixels) / std::max(image.width(), image.height());
        // With a limit of 100, 5000 × 3 scales by 0.02 and the height rounds to 0; the floor of 1
        // keeps the image from becoming empty.
        const QSize size(std::max(1, int(std::lround(image.width() * scale))),
                         std::max(1, int(std::lround(image.height() * scale))));
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return encodePNG(image);
}

}  // namespace tekstush
