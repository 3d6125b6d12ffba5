/*
 * Paints the shared look by hand with QPainter: low-opacity white or black and near-opaque greys,
 * chosen by a dark flag that isDark reads from a widget's palette. The painting functions save and
 * restore the painter, so their pens, brushes and hints never leak into the caller's drawing. The
 * opacity helpers only return numbers, and the divider widget applies the scheme test and the
 * divider colour itself.
 */
#include "UI/Kit/GlassStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace tekstush {

bool Glass::isDark(const QWidget& widget) {
    // Lightness runs from 0 to 255, so this splits the range in half: a window colour of (40, 40,
    // 40) has lightness 40 and counts as dark.
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

QColor Glass::primary(bool dark) {
    return dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

void Glass::paintCard(QPainter& painter, const QRectF& rect, double cornerRadius, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, dark ? 0.07 : 0.42));
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    // Inside the edge: the border never reaches past the card.
    QPen pen(QColor::fromRgbF(1, 1, 1, dark ? 0.12 : 0.7), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half the pen's width, because a stroke is centred on its path. The radius shrinks by as much
    // to stay concentric with the card's corner, 12 becoming 11.75, and stops at 0 for square
    // cards.
    const double inset = 0.25;
    const double r = std::max(cornerRadius - inset, 0.0);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), r, r);
    painter.restore();
}

QColor Glass::dividerColor(bool dark) {
    return dark ? QColor::fromRgbF(1, 1, 1, 0.1) : QColor::fromRgbF(0, 0, 0, 0.08);
}

void Glass::paintCapsule(QPainter& painter, const QRectF& rect, bool isOn, const QColor& accent, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = primary(dark);
    fill.setAlphaF(0.07);
    painter.setBrush(isOn ? accent : fill);
    // Half the height makes both ends full semicircles: a capsule 24 high gets a radius of 12.
    const double r = rect.height() / 2;
    painter.drawRoundedRect(rect, r, r);
    painter.restore();
}

void Glass::paintPanelBackground(QPainter& painter, const QRectF& rect, double cornerRadius, bool dark,
                                 bool translucent) {
    // No blur behind windows on X11: a popover-like translucent fill with a hairline edge stands in.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.14) : QColor::fromRgbF(0, 0, 0, 0.12), 0.5));
    const double alpha = translucent ? 0.94 : 1;
    const QColor fill = dark ? QColor::fromRgbF(0.16, 0.16, 0.17, alpha) : QColor::fromRgbF(0.97, 0.97, 0.97, alpha);
    // Opaque, the window's shape cuts the corners: a fill to its edges leaves no half-covered pixel
    // there, which would show black.
    if (!translucent) painter.fillRect(rect, fill);
    // When opaque, the ground is already down and only the hairline is drawn here.
    painter.setBrush(translucent ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);
    painter.restore();
}

double Glass::buttonFillOpacity(bool pressed, bool active, bool hovered) {
    // Strongest state first: a button both pressed and hovered gets 0.18.
    if (pressed) return 0.18;
    if (active) return 0.14;
    if (hovered) return 0.10;
    return 0;
}

double Glass::rowButtonFillOpacity(bool pressed, bool hovered) {
    if (pressed) return 0.18;
    if (hovered) return 0.10;
    return 0;
}

GlassDivider::GlassDivider(bool vertical, QWidget* parent) : QWidget(parent), vertical_(vertical) {
    if (vertical)
        setFixedWidth(1);
    else
        setFixedHeight(1);
    setSizePolicy(vertical ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  vertical ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

QSize GlassDivider::sizeHint() const {
    return vertical_ ? QSize(1, 0) : QSize(0, 1);
}

void GlassDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Glass::dividerColor(Glass::isDark(*this)));
}

}  // namespace tekstush
