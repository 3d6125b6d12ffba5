#pragma once
// The selection popup's windows for its controller: the floating panel with the container and the
// popup view, and the tooltip's label window.

#include "Core/Popup/Control/PopupController.h"

#include <memory>

namespace tekstush {

class PopupContainerView;
class PopupPanel;
class PopupTooltipPanel;
class PopupView;
class WindowSystem;

class PopupWindow final : public PopupHostingView {
public:
    explicit PopupWindow(std::shared_ptr<WindowSystem> windows);
    ~PopupWindow() override;

    void render(const PopupState& state, const PopupHandlers& handlers) override;
    Size fittingSize() override;
    void setCornerRadius(double radius) override;
    std::optional<Rect> screenRect(const Rect& viewRect) override;
    double height() override;

    PopupPanel& panel() { return *panel_; }
    PopupTooltipPanel& tooltip() { return *tooltip_; }
    PopupView& view() { return *view_; }

    // The controller's parts made of these windows; the rest the caller fills in.
    PopupController::Parts parts();

private:
    PopupView* view_;
    PopupContainerView* container_;
    std::unique_ptr<PopupPanel> panel_;
    std::unique_ptr<PopupTooltipPanel> tooltip_;
};

}  // namespace tekstush
