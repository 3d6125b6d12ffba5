/*
 * Draws UTF-8 lines in black on white and hands the picture on as 32-bit pixels or as PNG bytes.
 * Both forms come from one drawing helper, which also makes the application object fonts need.
 */
#include "Platform/TextRecognition/RenderedText.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace tekstush::testing {

namespace {

QImage renderedText(const std::vector<std::string>& utf8Lines, int pixelSize, int linePitch = 0) {
    // Fonts need an application object; tests that draw share one.
    if (!QGuiApplication::instance()) {
        // QGuiApplication keeps referring to argc and argv, so they are static and live as long as
        // it does.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    int width = 0;
    for (const auto& line : utf8Lines) width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(line)));
    const int lineHeight = linePitch > 0 ? linePitch : metrics.lineSpacing() + pixelSize / 2;
    // Four lines at 16 pixels with a pitch of 24 give a height of 4 * 24 + 2 * 16 = 128. No lines
    // leave just the margins: 56 by 56 at size 28.
    QImage image(width + 2 * pixelSize, int(utf8Lines.size()) * lineHeight + 2 * pixelSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The scope ends the painter before its image is returned.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // drawText places the baseline at y, so the ascent is added to the top margin.
        int y = pixelSize + metrics.ascent();
        for (const auto& line : utf8Lines) {
            painter.drawText(pixelSize, y, QString::fromStdString(line));
            y += lineHeight;
        }
    }
    return image;
}

}  // namespace

PixelImage renderedTextPicture(const std::vector<std::string>& utf8Lines, int pixelSize, int linePitch) {
    const QImage image = renderedText(utf8Lines, pixelSize, linePitch);
    std::vector<std::uint32_t> pixels(std::size_t(image.width()) * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32 holds a pixel in 32 bits as 0xffRRGGBB, so rows copy unconverted.
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy(row, row + image.width(), pixels.begin() + std::ptrdiff_t(y) * image.width());
    }
    return PixelImage(image.width(), image.height(), std::move(pixels));
}

std::string renderedTextPNG(const std::vector<std::string>& utf8Lines, int pixelSize) {
    const QImage image = renderedText(utf8Lines, pixelSize);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The size is passed because PNG data contains zero bytes.
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

}  // namespace tekstush::testing
