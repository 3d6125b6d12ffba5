#pragma once
// The windows of screen-text recognition on X11: the region picker, a full-screen override-redirect
// window per screen showing the frozen shot, and the highlight of the picked region.

#include "Core/ScreenText/ScreenTextPanels.h"

#include <QImage>
#include <QMetaObject>
#include <QWidget>

#include <memory>
#include <vector>

namespace tekstush {

class WindowSystem;

// One screen of the picker. The key one holds the keyboard (Esc reaches no other window otherwise: an
// override-redirect window never gets the focus) from `show` until it is closed or destroyed, whatever
// happens in between: a failure while handling input closes it and cancels the pick.
class ScreenSelectionWindow final : public QWidget, public ScreenSelectionPanel {
public:
    ScreenSelectionWindow(const ScreenInfo& screen, const PixelImage* picture, ScreenSelectionView& view);
    ~ScreenSelectionWindow() override;

    void show(bool key) override;
    void close() override;
    bool holdsKeyboard() const { return grabbed_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Point viewPoint(const QPointF& local) const;
    QRectF qtRect(const Rect& view) const;
    void grab();
    void ungrab();
    // Runs a step of the pick; a failure in it ends the pick rather than leave the screen covered.
    template <class Step>
    void guarded(Step step);

    ScreenSelectionView& view_;
    PixelImage picture_;  // keeps the pixels `image_` points into
    QImage image_;
    bool grabbed_ = false;
    bool closed_ = false;
    int grabTries_ = 0;
    std::vector<QMetaObject::Connection> screenWatch_;
};

// The highlight on one screen: where something composites the windows, the screen dimmed but for the
// region, which is outlined; without a compositor a translucent window would show black, so only the
// outline is shown, the window cut to it.
class ScreenHighlightWindow final : public QWidget, public ScreenHighlightPanel {
public:
    // Without compositing only a frame around the hole is drawn.
    ScreenHighlightWindow(const ScreenInfo& screen, std::optional<Rect> hole, bool composited);

    void show() override;
    void fadeOut(double seconds) override;
    void close() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QRectF> hole_;
    bool composited_ = false;
};

class QtScreenTextPanels final : public ScreenTextPanels {
public:
    explicit QtScreenTextPanels(std::shared_ptr<WindowSystem> windows) : windows_(std::move(windows)) {}

    std::unique_ptr<ScreenSelectionPanel> makeSelectionPanel(const ScreenInfo& screen, const PixelImage* picture,
                                                             ScreenSelectionView& view) override;
    std::unique_ptr<ScreenHighlightPanel> makeHighlightPanel(const ScreenInfo& screen,
                                                             std::optional<Rect> hole) override;

private:
    std::shared_ptr<WindowSystem> windows_;
};

}  // namespace tekstush
