/*
 * Checks that a PNG turned into TIFF keeps its size and a marked pixel, and that input which is no
 * PNG gives nullopt.
 */
#include "Platform/Linux/QtImageEncoding.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(ImageEncoding, TIFFCopyOfAPNG) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    // One odd pixel in a corner shows up a mirrored or turned picture, which a plain fill would
    // hide.
    image.setPixelColor(2, 1, QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));

    const auto tiff = tiffFromPNG(std::string(png.constData(), std::size_t(png.size())));
    ASSERT_TRUE(tiff);
    // Either byte order will do; the length 4 keeps the zero byte in the signature.
    EXPECT_TRUE(tiff->starts_with(std::string("II*\0", 4)) || tiff->starts_with(std::string("MM\0*", 4)));
    QImage back;
    ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(tiff->data()), int(tiff->size()), "TIFF"));
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(2, 1), QColor(255, 0, 0));

    EXPECT_EQ(tiffFromPNG("not a png"), std::nullopt);
    EXPECT_EQ(tiffFromPNG(""), std::nullopt);
}

}  // namespace
}  // namespace tekstush
