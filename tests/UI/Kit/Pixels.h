#pragma once
// Counting a colour in what a widget drew.

#include <QColor>
#include <QImage>

#include <cstdlib>

namespace tekstush::testing {

// The pixels of `image` within `tolerance` (the sum of the channels' differences) of `color`.
inline int pixelsNear(const QImage& image, const QColor& color, int tolerance = 40) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                         std::abs(c.blue() - color.blue()) <
                     tolerance;
        }
    return count;
}

}  // namespace tekstush::testing
