/*
 * Provides the non-activating floating window, the conversion between panel space and Qt's space,
 * and the scaling of its content. `PopupPanel` takes frames in panel space and converts them at
 * its boundary, while `ScaleEffect` scales only the painting and leaves the geometry alone.
 * Resizing, showing or changing the corner radius leads to `updateShape`, which sets the window
 * mask and tells the content whether to paint an opaque background.
 */
#include "UI/Kit/PopupPanel.h"

#include "Core/System/ScreenGeometry.h"
#include "Platform/WindowSystem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>
#include <memory>

namespace tekstush {

namespace {
// Panel space has its origin at the primary screen's bottom-left, wherever that screen lies among the others.
QRect primaryGeometry() {
    // Without a screen the rectangle is null, and the conversions go on with offset 0 and height
    // 0.
    const auto* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}
}  // namespace

void makeFloatingPanel(QWidget& window) {
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setAttribute(Qt::WA_X11DoNotAcceptFocus);
    window.setFocusPolicy(Qt::NoFocus);
}

// Flips within the primary screen's height first, then adds that screen's origin. With a primary
// screen at (1920, 0) and 1080 high, a 200 by 50 frame at (100, 30) lands at x 1920 + 100 = 2020
// and y 1080 - 30 - 50 = 1000.
QRect toQt(const Rect& frame) {
    const QRect primary = primaryGeometry();
    const Rect r = ScreenGeometry::flipped(frame, primary.height());
    return QRect(static_cast<int>(std::lround(r.x + primary.x())), static_cast<int>(std::lround(r.y + primary.y())),
                 static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height)));
}

// The reverse of `toQt`, so the origin comes off before the flip. Fractions that `toQt` rounded
// away do not come back.
Rect fromQt(const QRect& frame) {
    const QRect primary = primaryGeometry();
    return ScreenGeometry::flipped(Rect{double(frame.x() - primary.x()), double(frame.y() - primary.y()),
                                        double(frame.width()), double(frame.height())},
                                   primary.height());
}

void ScaleEffect::setScale(const ContentScale& scale) {
    scale_ = scale;
    update();
}

void ScaleEffect::draw(QPainter* painter) {
    // At identity the source is painted directly, without the detour through a pixmap and its
    // resampling.
    if (scale_.isIdentity()) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const QRectF bounds = boundingRect();
    // The edge that faces the selection stays put: bottom in panel space is Qt's bottom edge too.
    const QPointF pivot(bounds.center().x(), scale_.fromBottom ? bounds.bottom() : bounds.top());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The three steps map a point p to pivot + scale * (p - pivot): at scale 0.9, a point 100
    // pixels above the pivot is drawn 90 above it, and the pivot itself does not move.
    painter->translate(pivot);
    painter->scale(scale_.scale, scale_.scale);
    painter->translate(-pivot);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

PopupPanel::PopupPanel(std::shared_ptr<WindowSystem> windows, QWidget* content, QWidget* scaled)
    : windows_(std::move(windows)), content_(content), scaled_(scaled ? scaled : content) {
    makeFloatingPanel(*this);
    content_->setParent(this);
    // The widget takes ownership of its effect, so `effect_` is a plain pointer. Giving `scaled_`
    // another effect would delete this one and leave the pointer dangling.
    effect_ = new ScaleEffect(scaled_);
    scaled_->setGraphicsEffect(effect_);
}

bool PopupPanel::isVisible() const {
    return QWidget::isVisible();
}

Rect PopupPanel::frame() const {
    return fromQt(geometry());
}

void PopupPanel::setFrame(const Rect& frame, bool display) {
    const QRect r = toQt(frame);
    if (r != geometry()) setGeometry(r);
    // `repaint()` paints at once, where `update()` would wait for the event loop.
    if (display) repaint();
}

void PopupPanel::setAlpha(double alpha) {
    setWindowOpacity(alpha);
}

void PopupPanel::setIgnoresMouseEvents(bool ignores) {
    setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
}

void PopupPanel::orderFront() {
    show();
    raise();
}

void PopupPanel::orderOut() {
    hide();
}

ContentScale PopupPanel::contentScale() const {
    return effect_->scale();
}

void PopupPanel::setContentScale(const ContentScale& scale) {
    effect_->setScale(scale);
}

void PopupPanel::resizeEvent(QResizeEvent*) {
    // The mask is cut from the window's rectangle, so a new size needs a new one.
    content_->setGeometry(rect());
    updateShape();
}

void PopupPanel::showEvent(QShowEvent*) {
    updateShape();
}

void PopupPanel::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    updateShape();
}

bool isComposited(WindowSystem* windows) {
    return !windows || windows->isComposited();
}

bool shapeToOutline(QWidget& window, double cornerRadius, bool composited) {
    if (composited) {
        window.clearMask();
    } else {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(window.rect()), cornerRadius, cornerRadius);
        window.setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
    return composited;
}

void PopupPanel::updateShape() {
    // Looked at each time it shows: a compositing manager may have come or gone meanwhile.
    if (isHidden()) return;
    // `shapeToOutline` returns whether the window is composited, hence the negation: the content
    // is opaque just where the mask is in use. Changes made while hidden are caught up by
    // `showEvent`.
    content_->setProperty("opaqueBackground", !shapeToOutline(*this, cornerRadius_, isComposited(windows_.get())));
    // A dynamic property does not cause a repaint by itself.
    content_->update();
}

}  // namespace tekstush
