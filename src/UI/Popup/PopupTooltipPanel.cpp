/*
 * Shows one line of text in a small floating window that takes no mouse input. fittingSize()
 * measures the text for the frame that show() is then given, and show() settles the window's shape
 * before it paints. Measuring and painting use the same font, set once in the constructor, so the
 * two agree.
 */
#include "UI/Popup/PopupTooltipPanel.h"

#include "UI/Kit/PopupPanel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tekstush {

namespace {
QFont labelFont(QFont font) {
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}
constexpr double padX = 8, padY = 4, radius = 6;
}  // namespace

PopupTooltipPanel::PopupTooltipPanel(std::shared_ptr<WindowSystem> windows) : windows_(std::move(windows)) {
    makeFloatingPanel(*this);
    setWindowFlag(Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(labelFont(font()));
}

bool PopupTooltipPanel::isVisible() const {
    return QWidget::isVisible();
}

Size PopupTooltipPanel::fittingSize(const std::u16string& text) {
    const QFontMetricsF metrics(font());
    const QString line = QString::fromStdU16String(text);
    // Rounding up keeps a fractional width from cutting the text: an advance of 50.3 plus 16 of
    // padding makes 66.3, so 67.
    return {std::ceil(metrics.horizontalAdvance(line) + 2 * padX), std::ceil(metrics.height() + 2 * padY)};
}

void PopupTooltipPanel::show(const std::u16string& text, const Rect& frame) {
    text_ = QString::fromStdU16String(text);
    setGeometry(toQt(frame));
    QWidget::show();
    // Asked at each show, before the repaint below, because paintEvent chooses its fill by this
    // flag.
    opaque_ = !shapeToOutline(*this, radius, isComposited(windows_.get()));
    raise();
    repaint();
}

void PopupTooltipPanel::hide() {
    QWidget::hide();
}

void PopupTooltipPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    painter.setPen(Qt::NoPen);
    // Opaque, the window's shape rounds the corners.
    if (opaque_) {
        painter.fillRect(r, QColor::fromRgbF(0.2, 0.2, 0.2));
    } else {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.8));
        painter.drawRoundedRect(r, radius, radius);
    }
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The half-point pen spreads 0.25 to each side of its path, so this inset keeps the whole
    // stroke inside.
    painter.drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
    painter.setPen(Qt::white);
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text_);
}

}  // namespace tekstush
