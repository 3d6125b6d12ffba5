/*
 * Owns the popup's panel and tooltip windows and hands them, with itself as the view, to a
 * controller. State and handlers enter through render(), and fittingSize() then reports the size
 * that follows from the state last rendered.
 */
#include "UI/Popup/PopupWindow.h"

#include "UI/Kit/PopupPanel.h"
#include "UI/Popup/PopupContainerView.h"
#include "UI/Popup/PopupTooltipPanel.h"
#include "UI/Popup/PopupView.h"

namespace tekstush {

PopupWindow::PopupWindow(std::shared_ptr<WindowSystem> windows)
    : view_(new PopupView),
      container_(new PopupContainerView(view_, 10)),
      panel_(std::make_unique<PopupPanel>(windows, container_)),
      tooltip_(std::make_unique<PopupTooltipPanel>(windows)) {
    panel_->setCornerRadius(10);
    // Looks up the outer callback at each change, so it may be set after construction.
    container_->onHoverChange = [this](bool inside) {
        if (onHoverChange) onHoverChange(inside);
    };
}

PopupWindow::~PopupWindow() {
    // The callback captures this object, so it is cut before the windows are torn down.
    container_->onHoverChange = nullptr;
}

void PopupWindow::render(const PopupState& state, const PopupHandlers& handlers) {
    // Handlers go first, so that a pane built by setState is filled with the new ones.
    view_->setHandlers(handlers);
    view_->setState(state);
}

Size PopupWindow::fittingSize() {
    const QSize size = view_->sizeHint();
    return {double(size.width()), double(size.height())};
}

void PopupWindow::setCornerRadius(double radius) {
    container_->setCornerRadius(radius);
    panel_->setCornerRadius(radius);
}

std::optional<Rect> PopupWindow::screenRect(const Rect& viewRect) {
    // A hidden panel gives no position rather than a stale one.
    if (!panel_->isVisible()) return std::nullopt;
    const QPoint topLeft = view_->mapToGlobal(QPoint(int(viewRect.x), int(viewRect.y)));
    return fromQt(QRect(topLeft, QSize(int(viewRect.width), int(viewRect.height))));
}

double PopupWindow::height() {
    return view_->height();
}

PopupController::Parts PopupWindow::parts() {
    PopupController::Parts parts;
    parts.view = this;
    parts.panel = panel_.get();
    parts.tooltip = tooltip_.get();
    return parts;
}

}  // namespace tekstush
