/*
 * Shows a panel that takes the keyboard and returns it on closing. `present` stores the focused
 * window in `previousFocus_` and `dismiss` consumes it, so the two calls belong in pairs.
 */
#include "UI/Kit/KeyPanel.h"

#include "Platform/WindowSystem.h"

namespace tekstush {

bool holdsServerFocus(const QWidget& window, WindowSystem* windows) {
    return windows && windows->focusedWindow() == static_cast<std::uint32_t>(window.winId());
}

KeyPanel::KeyPanel(std::shared_ptr<WindowSystem> windows, QWidget* parent)
    : QWidget(parent), windows_(std::move(windows)) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                   Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

void KeyPanel::present(const QRect& frame) {
    // Only a hidden panel looks up the focus: presenting it again while it shows would otherwise
    // record the panel itself as the window to return to.
    if (windows_ && !isVisible()) previousFocus_ = windows_->focusedWindow();
    setGeometry(frame);
    show();
    raise();
    activateWindow();
    // No window manager focuses an override-redirect window: it takes the keyboard itself.
    if (windows_) windows_->focus(static_cast<std::uint32_t>(winId()));
}

void KeyPanel::dismiss() {
    // Read before `hide()`, after which it would be false and the focus would stay unreturned.
    const bool wasVisible = isVisible();
    hide();
    const auto previous = std::exchange(previousFocus_, 0);
    // A window that closed meanwhile is left alone.
    if (windows_ && wasVisible && previous) windows_->focus(previous);
}

bool KeyPanel::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && onActiveChange) onActiveChange(true);
    if (event->type() == QEvent::WindowDeactivate && onActiveChange) onActiveChange(false);
    return QWidget::event(event);
}

}  // namespace tekstush
