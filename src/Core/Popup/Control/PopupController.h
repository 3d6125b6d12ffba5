#pragma once
// The one floating action panel over a finished selection: which buttons it shows, where it goes, the
// badge that grows into the row on hover, the copy mark, auto-hide, button tooltips and the size of the
// detail pane. Main thread only.

#include "Core/Foundation/Geometry.h"
#include "Core/Popup/Control/PopupActions.h"
#include "Core/Popup/PopupPresenter.h"
#include "Core/Popup/PopupTooltip.h"

#include <functional>
#include <memory>
#include <optional>

namespace tekstush {

class Screens;

// The panel's content view inside its hover-tracking container with curved corners.
class PopupHostingView {
public:
    virtual ~PopupHostingView() = default;
    // Replaces what the view draws; later measurements see this state.
    virtual void render(const PopupState& state, const PopupHandlers& handlers) = 0;
    // The rendered state's size once laid out.
    virtual Size fittingSize() = 0;
    // The container's corner radius; the same value again changes nothing.
    virtual void setCornerRadius(double radius) = 0;
    // A rectangle of the view (top-left origin, y down) in screen panel space; none when the view is
    // not in a window.
    virtual std::optional<Rect> screenRect(const Rect& viewRect) = 0;
    virtual double height() = 0;
    virtual void invalidateShadow() {}
    // The container reports the mouse entering (true) and leaving.
    std::function<void(bool)> onHoverChange;
};

class PopupController final : public PopupActionsHost, public SelectionPopup {
public:
    struct Parts {
        PopupHostingView* view = nullptr;
        PopupPanelSurface* panel = nullptr;
        PopupTooltipSurface* tooltip = nullptr;
        Screens* screens = nullptr;
        std::shared_ptr<TaskQueue> mainQueue;
        const Clock* clock = nullptr;         // its uptime runs the animations
        std::function<bool()> reducesMotion;  // none: motion is never reduced
    };

    PopupController(AppSettings& settings, Parts parts, PopupActions::Services actionServices);
    ~PopupController() override;
    PopupController(const PopupController&) = delete;
    PopupController& operator=(const PopupController&) = delete;

    // `selectionBounds` and `mouseUp` are in the top-left-origin screen space of accessibility and input
    // events. `onDismiss` runs exactly once: when this showing ends, or at once when nothing is shown.
    bool show(const PopupContext& context, std::optional<Rect> selectionBounds, Point mouseUp, bool marksCopy,
              PopupPresentation presentation, std::function<void()> onDismiss) override;
    void hide() override;
    // On screen, not on its way out, and `location` (top-left origin) on its frame.
    bool isHit(Point location) const override;
    void showDetail(std::optional<PopupDetail> detail) override;

    const std::optional<PopupContext>& context() const override { return context_; }
    const std::optional<PopupDetail>& currentDetail() const override { return state_.detail; }

    PopupActions& actions() override { return actions_; }
    const PopupState& state() const { return state_; }
    const PopupPresenter& presenter() const { return presenter_; }
    const PopupTooltipController& tooltip() const { return tooltip_; }
    bool isShown() const { return context_.has_value(); }
    bool isHovered() const { return isHovered_; }
    bool hasPendingAutoHide() const { return hideTask_ != 0; }
    // The callbacks the view gets.
    PopupHandlers handlers();

    struct Placement {
        Rect anchor;
        double mouseX = 0;
        Rect visibleFrame;
    };
    const std::optional<Placement>& placement() const { return placement_; }
    // Where the panel belongs for a selection: above or below the anchor, centred on the mouse.
    static Placement placement(Screens& screens, const std::optional<Rect>& selectionBounds, Point mouseUp);
    // The panel's frame of size `size` and whether it lies above the anchor. `fitHeight` is the height
    // that must fit above (a growing badge reserves its expanded height).
    static std::pair<Rect, bool> frame(const Placement& placement, Size size, double fitHeight);
    // The frame of the panel of size `size` with a pane, whose row of buttons stays where it was (`row`: the
    // frame of the row alone), so that the pointer stays on it. The pane goes on the side `paneAbove` names
    // when it fits there, else on the other side when it fits there; when it fits on neither, on the roomier
    // one, the panel then kept on the screen. Gives the frame and whether the pane lies above the row.
    static std::pair<Rect, bool> paneFrame(const Placement& placement, const Rect& row, Size size, bool paneAbove);
    // The ladder's top: 720 or the visible width less 32, never below 320; 688 without a placement.
    static double detailWidthLimit(const std::optional<Placement>& placement);

    // For the view: the mouse entered or left the panel.
    void setHovered(bool hovered);

private:
    void render();
    Size measure();
    void layout();
    void scheduleExpansion();
    void expand();
    void scheduleIdle();
    bool canCollapse() const;
    void collapse();
    void stepExpansion();
    void cancelExpansion();
    void scheduleCopyMarkFade();
    void fadeCopyMark();
    void stepCopyMark();
    void cancelCopyMark();
    void scheduleAutoHide();
    std::optional<PopupTooltipController::Placement> tooltipPlacement(const Rect& buttonRect);
    void resizeDetail(std::optional<Size> from);
    double preferredDetailWidth();
    double naturalDetailHeight(double width);
    void stepDetailResize();
    void stopDetailResize();
    void cancelTask(TaskID& task);
    TaskID after(double seconds, void (PopupController::*step)());

    AppSettings& settings_;
    Parts parts_;
    PopupActions actions_;
    PopupPresenter presenter_;
    PopupTooltipController tooltip_;
    std::optional<PopupContext> context_;
    PopupState state_;
    std::optional<Placement> placement_;
    bool isAboveAnchor_ = true;
    // The frame of the row alone, fully expanded, as the user last saw it: a pane opens beside it.
    std::optional<Rect> rowFrame_;
    TaskID hideTask_ = 0;
    bool isHovered_ = false;
    bool staysOpen_ = false;
    std::function<void()> dismissHandler_;
    double expansionDuration_ = 0.2;
    AnimatedValue expansion_{1, 1, 1, 0, 0, TransitionCurve::easeOut};
    std::unique_ptr<FrameTimer> expansionTimer_;
    TaskID expandTask_ = 0;
    TaskID collapseTask_ = 0;
    AnimatedValue copyMark_;
    std::unique_ptr<FrameTimer> copyMarkTimer_;
    TaskID copyMarkTask_ = 0;
    std::optional<double> expandedHeight_;
    double rowPanelHeight_ = 0;
    Size panelSize_;
    std::optional<std::string> detailSizingKey_;
    std::optional<double> detailTargetWidth_;
    AnimatedValue detailResize_{1, 1, 1, 0, 0, TransitionCurve::easeOut};
    Size detailResizeFrom_, detailResizeTo_;
    std::unique_ptr<FrameTimer> detailResizeTimer_;
    // Where the panel was at the last click on it, and when.
    std::optional<Rect> clickedFrame_;
    double clickedAt_ = 0;
    std::shared_ptr<PopupController*> self_ = std::make_shared<PopupController*>(this);
};

}  // namespace tekstush
