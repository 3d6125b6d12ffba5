#pragma once
// System symbol names drawn from the shipped icon set, tinted at draw time.

#include <QColor>
#include <QPixmap>
#include <QRectF>

#include <string_view>

class QPainter;

namespace tekstush {

// Draws the symbol into `rect`, kept at its aspect ratio; an unmapped name draws nothing.
void drawSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);
// The same for a file under the resources folder ("popup/BadgeFace.svg").
void drawTemplateImage(QPainter& painter, std::string_view resource, const QRectF& rect, const QColor& color);
// Whether the icon set has a picture for the name.
bool hasSymbol(std::string_view name);

}  // namespace tekstush
