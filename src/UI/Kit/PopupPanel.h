#pragma once
// The floating window of every small surface shown over other applications: it never takes the
// keyboard focus, takes the first click, stays above other windows and out of the task switcher.

#include "Core/Popup/PopupPresenter.h"

#include <QGraphicsEffect>
#include <QWidget>

#include <memory>

namespace tekstush {

class WindowSystem;

// Window flags and attributes of a floating, non-activating panel (X11: an override-redirect window
// the window manager neither focuses nor lists).
void makeFloatingPanel(QWidget& window);

// Where nothing composites the windows, cuts a shown floating window to its rounded outline (XShape),
// since its transparent corners would show black; elsewhere gives it back its plain rectangle. Returns
// `composited`.
bool shapeToOutline(QWidget& window, double cornerRadius, bool composited);
// Whether something composites the windows; without a window system, as off X11, something does.
bool isComposited(WindowSystem* windows);

// Converts between panel space (bottom-left origin, y up) and Qt's top-left space.
QRect toQt(const Rect& frame);
Rect fromQt(const QRect& frame);

// Draws its widget scaled about the middle of its bottom or top edge.
class ScaleEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setScale(const ContentScale& scale);
    const ContentScale& scale() const { return scale_; }

protected:
    void draw(QPainter* painter) override;

private:
    ContentScale scale_;
};

class PopupPanel : public QWidget, public PopupPanelSurface {
public:
    // `content` fills the panel; `scaled` (the container, by default the content) takes the
    // presenter's scale. `windows` tells whether something composites the panel.
    PopupPanel(std::shared_ptr<WindowSystem> windows, QWidget* content, QWidget* scaled = nullptr);

    bool isVisible() const override;
    Rect frame() const override;
    void setFrame(const Rect& frame, bool display) override;
    void setAlpha(double alpha) override;
    void setIgnoresMouseEvents(bool ignores) override;
    void orderFront() override;
    void orderOut() override;
    ContentScale contentScale() const override;
    void setContentScale(const ContentScale& scale) override;

    QWidget* content() const { return content_; }
    // The rounded outline the window is cut to where nothing composites it: without a compositing manager
    // the transparent corners of the window show black, so the window then gets a shape of its outline
    // (XShape) and an opaque fill.
    void setCornerRadius(double radius);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateShape();

    std::shared_ptr<WindowSystem> windows_;
    QWidget* content_;
    QWidget* scaled_;
    ScaleEffect* effect_ = nullptr;
    double cornerRadius_ = 0;
};

}  // namespace tekstush
