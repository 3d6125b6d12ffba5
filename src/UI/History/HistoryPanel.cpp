#include "UI/History/HistoryPanel.h"

#include "Platform/WindowSystem.h"

#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/KeyEvents.h"
#include "UI/Kit/PopupPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace tekstush {

HistoryPanel::HistoryPanel(QWidget* content, std::shared_ptr<WindowSystem> windows)
    : content_(content), windows_(std::move(windows)) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Tekstush"));
    content_->setParent(this);
    // Keys go to the focused field directly; the application filter sees them first.
    qApp->installEventFilter(this);
}

HistoryPanel::~HistoryPanel() {
    qApp->removeEventFilter(this);
}

bool HistoryPanel::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this || !isVisible()) return false;
    // A key not accepted by a child travels up to its parents; it is seen once, at its first receiver.
    QWidget* first = QApplication::focusWidget();
    if (!first || first->window() != this) first = this;
    if (widget != first) return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    if (modifierOfKey(key.key(), true) != Qt::NoModifier) {
        if (flagsChangedHandler) flagsChangedHandler(heldModifiers(key, true));
        return false;
    }
    if (type == QEvent::KeyPress && keyDownHandler) return keyDownHandler(key);
    return false;
}

void HistoryPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || isActiveWindow()) return;
    if (isVisible() && onResignKey) onResignKey();
}

void HistoryPanel::paintEvent(QPaintEvent* event) {
    // Every keystroke repaints the list and the preview over the background: filling the whole rounded shape
    // again each time cost as much as drawing several rows, and Qt spreads so large a fill over its pool
    // threads, which the main thread then waits for. Painted once over transparency, the background is copied
    // where asked, onto the window's cleared translucent store: the same pixels.
    const bool dark = Glass::isDark(*this);
    const bool opaque = property("opaqueBackground").toBool();
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (background_.size() != pixels || background_.devicePixelRatio() != ratio || backgroundDark_ != dark ||
        backgroundOpaque_ != opaque) {
        background_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        background_.setDevicePixelRatio(ratio);
        background_.fill(Qt::transparent);
        QPainter painter(&background_);
        Glass::paintPanelBackground(painter, rect(), cornerRadius, dark, !opaque);
        backgroundDark_ = dark;
        backgroundOpaque_ = opaque;
    }
    QPainter painter(this);
    for (const QRect& exposed : event->region())
        painter.drawImage(QRectF(exposed), background_,
                          QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
}

void HistoryPanel::resizeEvent(QResizeEvent*) {
    content_->setGeometry(rect());
    // A shown window that changes size (shown again on a smaller screen) needs the outline of its new size.
    if (isVisible())
        setProperty("opaqueBackground", !shapeToOutline(*this, cornerRadius, isComposited(windows_.get())));
}

void HistoryPanel::showEvent(QShowEvent*) {
    // Looked at at each showing: a compositing manager may have come or gone meanwhile.
    setProperty("opaqueBackground", !shapeToOutline(*this, cornerRadius, isComposited(windows_.get())));
}

}  // namespace tekstush
