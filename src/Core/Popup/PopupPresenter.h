#pragma once
// Shows and hides a floating panel with a short fade, an 8-point slide away from the selection and a
// scale from 85 % to 100 %, every frame computed here and written to the panel.

#include "Core/Foundation/Geometry.h"
#include "Core/Foundation/Time.h"
#include "Core/Popup/Animation.h"

#include <functional>
#include <memory>

namespace tekstush {

// A scale of the panel's content about the middle of its bottom edge (`fromBottom`) or of its top edge.
struct ContentScale {
    double scale = 1;
    bool fromBottom = true;
    bool isIdentity() const { return scale == 1; }
    bool operator==(const ContentScale& other) const {
        return scale == other.scale && (isIdentity() || fromBottom == other.fromBottom);
    }
};

// What the presenter drives: a window that never takes focus. Frames are in panel space (origin at the
// bottom-left of the primary screen, y up).
class PopupPanelSurface {
public:
    virtual ~PopupPanelSurface() = default;
    virtual bool isVisible() const = 0;
    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame, bool display) = 0;
    virtual void setAlpha(double alpha) = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    // Brings the panel to the front without activating anything.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual ContentScale contentScale() const = 0;
    virtual void setContentScale(const ContentScale& scale) = 0;
};

class PopupPresenter {
public:
    // `clock` gives the monotonic time (uptime) the tweens run on.
    PopupPresenter(PopupPanelSurface& panel, std::shared_ptr<TaskQueue> queue, const Clock& clock);

    double duration = 0.2;       // of the appearance; the owner sets it before each showing
    bool reducesMotion = false;  // fade only

    // `completion` runs once the panel is fully shown; an earlier one that has not run is dropped.
    void present(std::function<void()> completion = {});
    void dismiss();
    // Stores the resting frame and side, and applies the current progress at once.
    void place(const Rect& frame, bool isAboveAnchor);

    const Rect& restingFrame() const { return restingFrame_; }
    bool isAboveAnchor() const { return isAboveAnchor_; }
    const AnimatedValue& progress() const { return progress_; }

private:
    void tick();
    void apply(bool display);
    void applyScale(double scale);

    PopupPanelSurface& panel_;
    const Clock& clock_;
    Rect restingFrame_;
    bool isAboveAnchor_ = true;
    AnimatedValue progress_;
    std::function<void()> onPresented_;
    FrameTimer timer_;
};

}  // namespace tekstush
