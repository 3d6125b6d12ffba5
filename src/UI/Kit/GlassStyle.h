#pragma once
// The small shared look of the floating windows: a translucent card, a hairline divider, a capsule
// behind small controls, and the button fills of the popup.

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace tekstush {

namespace Glass {

// Whether the widget's palette is a dark one.
bool isDark(const QWidget& widget);
// The primary (text) colour of the scheme.
QColor primary(bool dark);

// Fill at 0.07 / 0.42 white and an inner 0.5-point border at 0.12 / 0.7 white.
void paintCard(QPainter& painter, const QRectF& rect, double cornerRadius, bool dark);
// White at 0.1 when dark, black at 0.08 otherwise.
QColor dividerColor(bool dark);
// Accent-filled when on, else the primary colour at 0.07.
void paintCapsule(QPainter& painter, const QRectF& rect, bool isOn, const QColor& accent, bool dark);
// The translucent background of a floating panel's container.
void paintPanelBackground(QPainter& painter, const QRectF& rect, double cornerRadius, bool dark,
                          bool translucent = true);

// The popup's button background: pressed 0.18, active 0.14, hovered 0.10, else nothing.
double buttonFillOpacity(bool pressed, bool active, bool hovered);
// The pane rows' background: pressed 0.18, hovered 0.10.
double rowButtonFillOpacity(bool pressed, bool hovered);

}  // namespace Glass

// A 1-point line: horizontal spans the width offered, vertical the height.
class GlassDivider : public QWidget {
public:
    explicit GlassDivider(bool vertical, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool vertical_;
};

}  // namespace tekstush
