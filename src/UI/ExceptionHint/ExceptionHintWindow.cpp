/*
 * Puts the hint view inside a container and a panel that share one corner radius, and passes the
 * view's add and close callbacks and the container's hover changes on to the handlers. render()
 * loads a hint and returns the size its content asks for; it leaves the panel's frame alone, so
 * the caller applies a size through setFrame(). Handlers can be set or replaced after
 * construction, because the callbacks look them up at each event.
 */
#include "UI/ExceptionHint/ExceptionHintWindow.h"

#include "UI/ExceptionHint/ExceptionHintView.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/Popup/PopupContainerView.h"

#include <cmath>

namespace tekstush {

namespace {
constexpr double cornerRadius = 12;
}

ExceptionHintWindow::ExceptionHintWindow(std::shared_ptr<WindowSystem> windows)
    : view_(new ExceptionHintView),
      container_(new PopupContainerView(view_, cornerRadius)),
      panel_(std::make_unique<PopupPanel>(std::move(windows), container_)) {
    panel_->setCornerRadius(cornerRadius);
    panel_->setWindowTitle(QStringLiteral("Исключение"));
    view_->onAdd = [this] {
        if (handlers_.add) handlers_.add();
    };
    view_->onClose = [this] {
        if (handlers_.close) handlers_.close();
    };
    container_->onHoverChange = [this](bool hovered) {
        if (handlers_.hoverChange) handlers_.hoverChange(hovered);
    };
}

// Defined here because the header only forward-declares PopupPanel, and unique_ptr needs the
// complete type to delete it.
ExceptionHintWindow::~ExceptionHintWindow() = default;

void ExceptionHintWindow::setHandlers(Handlers handlers) {
    handlers_ = std::move(handlers);
}

Size ExceptionHintWindow::render(const ExceptionHint& hint) {
    view_->setHint(hint);
    const QSize size = view_->sizeHint();
    return {std::ceil(double(size.width())), std::ceil(double(size.height()))};
}

Rect ExceptionHintWindow::frame() const {
    return panel_->frame();
}

void ExceptionHintWindow::setFrame(const Rect& frame) {
    panel_->setFrame(frame, panel_->isVisible());
}

void ExceptionHintWindow::orderFront() {
    panel_->setAlpha(1);
    panel_->orderFront();
}

void ExceptionHintWindow::orderOut() {
    panel_->orderOut();
}

}  // namespace tekstush
