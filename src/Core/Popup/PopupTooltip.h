#pragma once
// The small dark label that names the popup's button under the mouse: shown after a rest of 0.4 s, at
// once while a label is up or hid less than half a second ago.

#include "Core/Foundation/Geometry.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Platform/Screens.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tekstush {

// The label's window: it ignores the mouse, has no shadow and never takes focus. Panel space.
class PopupTooltipSurface {
public:
    virtual ~PopupTooltipSurface() = default;
    virtual bool isVisible() const = 0;
    // The label's size for `text`.
    virtual Size fittingSize(const std::u16string& text) = 0;
    virtual void show(const std::u16string& text, const Rect& frame) = 0;
    virtual void hide() = 0;
};

class PopupTooltipController {
public:
    static constexpr double delay = 0.4;
    static constexpr double graceAfterHiding = 0.5;

    struct Placement {
        double buttonMidX = 0;  // screen x of the button's centre
        Rect panelFrame;        // the popup panel
        bool above = true;      // the preferred side
    };
    // Run only when the label is about to appear; none shows nothing.
    using PlacementProvider = std::function<std::optional<Placement>()>;

    PopupTooltipController(PopupTooltipSurface& surface, Screens& screens, std::shared_ptr<TaskQueue> queue,
                           const Clock& clock);
    ~PopupTooltipController();

    void show(std::string id, std::u16string text, PlacementProvider placement);
    void hide();

    const std::optional<std::string>& currentID() const { return currentID_; }

    // The label's frame: on the preferred side unless it comes within 4 points of the visible frame's
    // edge there, and kept 4 points inside the visible frame horizontally.
    static Rect frame(Size size, const Placement& placement, const Rect& visibleFrame);

private:
    void display(const std::u16string& text, const Placement& placement);
    void cancelTask();

    PopupTooltipSurface& surface_;
    Screens& screens_;
    std::shared_ptr<TaskQueue> queue_;
    const Clock& clock_;
    TaskID showTask_ = 0;
    std::optional<std::string> currentID_;
    std::optional<double> lastHidden_;
    std::shared_ptr<PopupTooltipController*> self_ = std::make_shared<PopupTooltipController*>(this);
};

}  // namespace tekstush
