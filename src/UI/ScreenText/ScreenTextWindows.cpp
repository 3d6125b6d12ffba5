/*
 * Provides the windows that cover a screen while a region is picked and while that region is
 * highlighted. The selection window holds no picking logic: it turns Qt events into calls on the
 * view it is given, flips the vertical axis between the two, and paints the layers the view
 * returns. Input reaches the view through guarded(), which ends the pick if anything throws. The
 * highlight window dims all but a hole, or shows only a frame round it when nothing composites the
 * screen.
 */
#include "UI/ScreenText/ScreenTextWindows.h"

#include "Core/Foundation/Log.h"
#include "UI/Kit/PopupPanel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace tekstush {

namespace {

// Together these bound the wait for the keyboard: 50 tries with 49 pauses of 20 ms, a little under
// a second.
constexpr int grabRetryMilliseconds = 20;
constexpr int grabTries = 50;

// Leaves its pen, brush and font on the painter, so paintEvent calls it after the other layers.
void drawLabel(QPainter& painter, const QRectF& frame, const QString& text) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawRoundedRect(frame, 5, 5);
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(frame, Qt::AlignCenter, text);
}

QString qt(std::u16string_view text) {
    // The length is passed because a string view need not end in a null.
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

}  // namespace

ScreenSelectionWindow::ScreenSelectionWindow(const ScreenInfo& screen, const PixelImage* picture,
                                             ScreenSelectionView& view)
    : view_(view) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint |
                   Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("tekstush-screen-text"));
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setGeometry(toQt(screen.frame));
    if (picture && !picture->isEmpty()) {
        // The QImage below only wraps this memory and does not copy it, so the picture is first
        // copied into a member, which must stay unchanged while image_ is in use. A row takes 4
        // bytes per pixel: 7680 for a width of 1920.
        picture_ = *picture;
        image_ = QImage(reinterpret_cast<const uchar*>(picture_.data()), picture_.width(), picture_.height(),
                        qsizetype(picture_.width()) * 4, QImage::Format_RGB32);
    }
    // The shot and the window rectangles no longer match the screens: the pick ends.
    auto screensChanged = [this] {
        // Closing first lets go of the keyboard before the view acts on the end of the pick.
        close();
        guarded([this] { view_.cancel(); });
    };
    screenWatch_.push_back(QObject::connect(qGuiApp, &QGuiApplication::screenAdded, this, screensChanged));
    screenWatch_.push_back(QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, this, screensChanged));
    for (QScreen* s : QGuiApplication::screens())
        screenWatch_.push_back(QObject::connect(s, &QScreen::geometryChanged, this, screensChanged));
}

ScreenSelectionWindow::~ScreenSelectionWindow() {
    // QObject itself would drop these only after this class's members are gone, and the handler
    // uses those members.
    for (const auto& connection : screenWatch_) QObject::disconnect(connection);
    ungrab();
}

// Runs one step for an event handler and stops exceptions here, since they must not pass through
// Qt's event loop. A failure closes the window and cancels the pick; if cancelling throws too,
// that is swallowed, as the window is closed by then.
template <class Step>
void ScreenSelectionWindow::guarded(Step step) {
    try {
        step();
    } catch (...) {
        Log::app.error("The screen region picker failed; the pick is cancelled");
        close();
        try {
            view_.cancel();
        } catch (...) {
        }
    }
}

void ScreenSelectionWindow::show(bool key) {
    // A closed window stays closed: showing it again does nothing, and neither does a late grab.
    if (closed_) return;
    QWidget::show();
    raise();
    if (key) grab();
}

void ScreenSelectionWindow::grab() {
    if (closed_ || grabbed_) return;
    // Two grabs are needed: this one sends Qt's key events to this widget, the next asks the
    // window system for the keyboard. If the second fails the first is given back, so grabbed_
    // stands for both.
    grabKeyboard();
    if (windowHandle() && windowHandle()->setKeyboardGrabEnabled(true)) {
        grabbed_ = true;
        return;
    }
    releaseKeyboard();
    // The window may not be viewable yet, or another program holds the keyboard for a moment.
    if (++grabTries_ < grabTries) {
        // With this window as its context, the timer's call is dropped if the window is destroyed;
        // after a mere close, the check at the top ends the retries.
        QTimer::singleShot(grabRetryMilliseconds, this, [this] { grab(); });
    } else {
        Log::app.notice("The screen region picker could not take the keyboard; Esc will not reach it");
    }
}

void ScreenSelectionWindow::ungrab() {
    if (!grabbed_) return;
    grabbed_ = false;
    releaseKeyboard();
    if (windowHandle()) windowHandle()->setKeyboardGrabEnabled(false);
}

void ScreenSelectionWindow::close() {
    // Reached from several paths, such as a screen change and a failed step, so calls after the
    // first do nothing.
    if (closed_) return;
    closed_ = true;
    ungrab();
    hide();
}

// The view counts y upwards from the bottom: in a window 1080 high, Qt's y of 100 is 980 here.
Point ScreenSelectionWindow::viewPoint(const QPointF& local) const {
    return {local.x(), height() - local.y()};
}

QRectF ScreenSelectionWindow::qtRect(const Rect& r) const {
    // The rectangle's upper edge in the view is its maxY, which becomes the top in Qt: at height
    // 1080, a maxY of 250 gives 830.
    return {r.x, height() - r.maxY(), r.width, r.height};
}

void ScreenSelectionWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image_.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        // Smoothing is used only when the picture has to be scaled to the window.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, image_.size() != size());
        painter.drawImage(QRectF(rect()), image_);
    }
    // Set on each paint ahead of layers(), so that the view works with the window's present size.
    view_.setBounds({0, 0, double(width()), double(height())});
    const auto layers = view_.layers();
    QPainterPath dim;
    // With odd-even filling, the area inside both rectangles counts twice and stays undimmed.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    if (layers.current) dim.addRect(qtRect(*layers.current));
    painter.fillPath(dim, QColor(0, 0, 0, 102));
    if (layers.border) {
        const QColor colour = layers.accentBorder ? palette().color(QPalette::Highlight) : QColor(Qt::white);
        painter.setPen(QPen(colour, layers.accentBorder ? 3 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(qtRect(*layers.border));
    }
    if (layers.sizeFrame) drawLabel(painter, qtRect(*layers.sizeFrame), qt(layers.sizeText));
    if (layers.hintFrame) drawLabel(painter, qtRect(*layers.hintFrame), qt(ScreenSelectionView::hintText));
}

void ScreenSelectionWindow::mouseMoveEvent(QMouseEvent* event) {
    const Point p = viewPoint(event->position());
    guarded([&] {
        // With the left button held a move is a drag, otherwise a hover; the view's answer decides
        // whether to repaint.
        const bool changed = event->buttons() & Qt::LeftButton ? view_.mouseDragged(p) : view_.mouseMoved(p);
        if (changed) update();
    });
}

void ScreenSelectionWindow::mousePressEvent(QMouseEvent* event) {
    const Point p = viewPoint(event->position());
    guarded([&] {
        if (event->button() == Qt::RightButton) {
            view_.rightMouseDown();
        } else if (event->button() == Qt::LeftButton) {
            view_.mouseDown(p);
        }
    });
}

void ScreenSelectionWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const Point p = viewPoint(event->position());
    guarded([&] {
        view_.mouseUp(p);
        update();
    });
}

void ScreenSelectionWindow::leaveEvent(QEvent*) {
    guarded([&] {
        if (view_.mouseExited()) update();
    });
}

void ScreenSelectionWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        event->ignore();
        return;
    }
    guarded([&] { view_.keyDown(ScreenSelectionView::escapeKeyCode); });
}

ScreenHighlightWindow::ScreenHighlightWindow(const ScreenInfo& screen, std::optional<Rect> hole, bool composited)
    : composited_(composited) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                   Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle(QStringLiteral("tekstush-screen-text-highlight"));
    const QRect frame = toQt(screen.frame);
    setGeometry(frame);
    // The hole is given with y counted from the bottom, so it is flipped once here and kept in
    // Qt's coordinates.
    if (hole) hole_ = QRectF(hole->x, frame.height() - hole->maxY(), hole->width, hole->height);
    if (composited_) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else if (hole_) {
        const QRect inner = hole_->toAlignedRect();
        // Cuts the window down to a ring two pixels wide: for an inner area of 100 by 50, the
        // outer edge is 104 by 54 and the middle is left out.
        setMask(QRegion(inner.adjusted(-2, -2, 2, 2)).subtracted(QRegion(inner)));
    }
}

void ScreenHighlightWindow::show() {
    // Without a compositor a screen the region does not touch would only be covered in black.
    if (!composited_ && !hole_) return;
    QWidget::show();
    raise();
}

// Without compositing the window is hidden at once. Otherwise it ends fully transparent but still
// shown, until close() hides it. A value of 0.25 seconds runs for 250 ms.
void ScreenHighlightWindow::fadeOut(double seconds) {
    if (!composited_ || !isVisible()) {
        hide();
        return;
    }
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(int(seconds * 1000));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScreenHighlightWindow::close() {
    hide();
}

void ScreenHighlightWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!composited_) {
        if (!hole_) return;
        const QRect inner = hole_->toAlignedRect();
        // White painted over black leaves a black outer pixel and a white inner one, visible on
        // light and dark ground; the mask cuts away the middle.
        painter.fillRect(inner.adjusted(-2, -2, 2, 2), Qt::black);
        painter.fillRect(inner.adjusted(-1, -1, 1, 1), Qt::white);
        return;
    }
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    if (hole_) dim.addRect(*hole_);
    painter.fillPath(dim, QColor(0, 0, 0, 102));
    if (hole_) {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel outwards puts the one-pixel line wholly outside the hole: with its left
        // edge at 100, the line covers 99 to 100.
        painter.drawRect(hole_->adjusted(-0.5, -0.5, 0.5, 0.5));
    }
}

std::unique_ptr<ScreenSelectionPanel> QtScreenTextPanels::makeSelectionPanel(const ScreenInfo& screen,
                                                                             const PixelImage* picture,
                                                                             ScreenSelectionView& view) {
    return std::make_unique<ScreenSelectionWindow>(screen, picture, view);
}

std::unique_ptr<ScreenHighlightPanel> QtScreenTextPanels::makeHighlightPanel(const ScreenInfo& screen,
                                                                             std::optional<Rect> hole) {
    // Compositing is looked up as each highlight is made, and the window keeps that answer for its
    // mask, painting and fade.
    return std::make_unique<ScreenHighlightWindow>(screen, hole, isComposited(windows_.get()));
}

}  // namespace tekstush
