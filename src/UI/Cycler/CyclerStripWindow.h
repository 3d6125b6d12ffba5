#pragma once
// The paste cycler's window: the strip on a floating panel that takes neither the focus nor the mouse.

#include "Core/Clipboard/Cycler/PasteCyclerController.h"

#include <memory>

namespace tekstush {

class CyclerStripView;
class PopupPanel;
class WindowSystem;

class CyclerStripWindow final : public CyclerStrip {
public:
    CyclerStripWindow(std::shared_ptr<const ClipImageStore> images, std::shared_ptr<WindowSystem> windows);
    ~CyclerStripWindow() override;

    Size render(const CyclerSelection& selection, const CyclerTrigger& trigger) override;
    bool isVisible() const override;
    void show(const Rect& frame) override;
    void hide() override;

    PopupPanel& panel() { return *panel_; }
    CyclerStripView& view() { return *view_; }

private:
    CyclerStripView* view_;
    std::unique_ptr<PopupPanel> panel_;
};

}  // namespace tekstush
