#pragma once
// The exception hint's floating panel: the view on the rounded panel background, shown over other
// applications without ever taking the keyboard focus.

#include "Core/Typing/Control/ExceptionHintController.h"

#include <memory>

namespace tekstush {

class ExceptionHintView;
class PopupContainerView;
class PopupPanel;
class WindowSystem;

class ExceptionHintWindow final : public ExceptionHintPanel {
public:
    explicit ExceptionHintWindow(std::shared_ptr<WindowSystem> windows);
    ~ExceptionHintWindow() override;

    void setHandlers(Handlers handlers) override;
    Size render(const ExceptionHint& hint) override;
    Rect frame() const override;
    void setFrame(const Rect& frame) override;
    void orderFront() override;
    void orderOut() override;

    PopupPanel& panel() { return *panel_; }
    ExceptionHintView& view() { return *view_; }
    PopupContainerView& container() { return *container_; }

private:
    Handlers handlers_;
    ExceptionHintView* view_;
    PopupContainerView* container_;
    std::unique_ptr<PopupPanel> panel_;
};

}  // namespace tekstush
