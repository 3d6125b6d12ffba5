/*
 * Runs the panel from show() to hide(): where it stands, when it expands and collapses, how wide
 * its detail pane is, and when it leaves by itself. show() resolves the buttons, resets what
 * belongs to one showing and places the panel. After that hover, clicks and timers change state_,
 * and layout() renders it, measures it and moves the panel. Clicks go to actions_, which calls
 * back through showDetail() and hide(). Frames use a y that grows upwards, so mouse-tap points and
 * selection bounds are flipped first.
 */
#include "Core/Popup/Control/PopupController.h"

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Popup/PopupLayout.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/ScreenGeometry.h"
#include "Platform/Screens.h"

#include <algorithm>
#include <cmath>

namespace tekstush {

namespace {

// In seconds. The pointer must stay on the collapsed panel for expansionDelay before it opens, and
// off the open one for collapseDelay before it closes.
constexpr double expansionDelay = 0.15;
constexpr double collapseDelay = 0.4;
constexpr double copyMarkDelay = 0.3;
constexpr double copyMarkFade = 0.2;
// preferredDetailWidth() starts at the narrowest width and adds detailStep until the pane is no
// taller than tallestDetail or the limit is reached.
constexpr double narrowestDetail = 320;
constexpr double detailStep = 80;
constexpr double tallestDetail = 240;
// How long after a click the frame the panel had at that click still counts as a hit in isHit().
constexpr double clickedFrameGrace = 1;

PopupState freshState() {
    return PopupState{};
}

}  // namespace

PopupController::PopupController(AppSettings& settings, Parts parts, PopupActions::Services actionServices)
    : settings_(settings),
      parts_(std::move(parts)),
      actions_(settings, std::move(actionServices)),
      presenter_(*parts_.panel, parts_.mainQueue, *parts_.clock),
      tooltip_(*parts_.tooltip, *parts_.screens, parts_.mainQueue, *parts_.clock) {
    state_ = freshState();
    parts_.view->render(state_, {});
    parts_.view->setCornerRadius(10);
    std::weak_ptr<PopupController*> weak = self_;
    parts_.view->onHoverChange = [weak](bool hovered) {
        if (auto self = weak.lock()) (*self)->setHovered(hovered);
    };
    actions_.host = this;
}

// The pointer inside self_ is cleared first, so a queued step or a handler the view still holds
// finds null and does nothing. actions_ loses its host last, which turns its later calls into
// no-ops.
PopupController::~PopupController() {
    *self_ = nullptr;
    parts_.view->onHoverChange = nullptr;
    for (TaskID* task : {&hideTask_, &expandTask_, &collapseTask_, &copyMarkTask_}) cancelTask(*task);
    actions_.host = nullptr;
}

// Zero means no task, so a slot can be cancelled at any time. Steps clear their own slot when they
// run; otherwise scheduleExpansion() would take a finished expandTask_ for a pending one and never
// schedule another.
void PopupController::cancelTask(TaskID& task) {
    if (task) parts_.mainQueue->cancel(task);
    task = 0;
}

// The queued step holds a weak link instead of `this`, and tests both the link and the pointer
// behind it, because the queue may run it after the controller is gone.
TaskID PopupController::after(double seconds, void (PopupController::*step)()) {
    std::weak_ptr<PopupController*> weak = self_;
    return parts_.mainQueue->postAfter(seconds, [weak, step] {
        if (auto self = weak.lock(); self && *self) ((*self)->*step)();
    });
}

PopupHandlers PopupController::handlers() {
    std::weak_ptr<PopupController*> weak = self_;
    const auto hovering = [weak](auto body) {
        return [weak, body](auto&&... args) {
            if (auto self = weak.lock(); self && *self) body(**self, args...);
        };
    };
    // Every handler but the tooltips' answers a click on the panel.
    const auto with = [weak](auto body) {
        // The frame and time are noted before the body runs, because the body may open a pane and
        // move the panel. isHit() needs the frame as it was under the click.
        return [weak, body](auto&&... args) {
            auto self = weak.lock();
            if (!self || !*self) return;
            (*self)->clickedFrame_ = (*self)->presenter_.restingFrame();
            (*self)->clickedAt_ = (*self)->parts_.clock->uptime();
            body(**self, args...);
        };
    };
    PopupHandlers h;
    h.action = with([](PopupController& c, const PopupActionID& id) {
        c.tooltip_.hide();
        c.actions_.perform(id);
    });
    h.transform = with([](PopupController& c, const TransformOption& option) {
        c.actions_.useResult(ClipboardPayload{ClipboardPayload::Text{option.result}});
    });
    h.applyTranslation = with([](PopupController& c, const UUID& id) { c.actions_.applyTranslation(id); });
    h.openTranslationInBrowser = with([](PopupController& c) { c.actions_.openTranslationInBrowser(); });
    h.openDefinitionInDictionary = with([](PopupController& c) { c.actions_.openDefinitionInDictionary(); });
    h.downloadTranslation =
        with([](PopupController& c, const TranslationPair& pair) { c.actions_.downloadTranslation(pair); });
    h.cycleCorrection =
        with([](PopupController& c, const UUID& id, int issue) { c.actions_.cycleCorrection(id, issue); });
    h.applyCorrection = with([](PopupController& c, const UUID& id) { c.actions_.applyCorrection(id); });
    h.useCommandOutput =
        with([](PopupController& c, const UUID& id, PanelCommand::Use use) { c.actions_.useCommandOutput(id, use); });
    h.openLink = with([](PopupController& c, const std::string& url) { c.actions_.openLink(url); });
    h.menuItem = with([](PopupController& c, const PanelMenu::Item& item) { c.actions_.toggle(item); });
    h.showTooltip =
        hovering([weak](PopupController& c, const std::string& id, const std::u16string& text, const Rect& rect) {
            // No tooltip until the row is fully expanded. The placement is passed as a function,
            // so it is worked out from the panel as it stands when the tooltip asks, and is none
            // if the controller is gone.
            if (!c.context_ || c.state_.expansion != 1) return;
            c.tooltip_.show(id, text, [weak, rect]() -> std::optional<PopupTooltipController::Placement> {
                auto self = weak.lock();
                if (!self || !*self) return std::nullopt;
                return (*self)->tooltipPlacement(rect);
            });
        });
    h.hideTooltip = hovering([](PopupController& c, const std::string& id) {
        // Leaving one button must not hide the tooltip that another button has meanwhile taken
        // over, hence the comparison of ids.
        if (c.tooltip_.currentID() == id) c.tooltip_.hide();
    });
    h.expand = with([](PopupController& c) { c.expand(); });
    return h;
}

void PopupController::render() {
    parts_.view->render(state_, handlers());
}

// Measuring draws: the view is given the current state first, since its fitting size depends on
// what it shows.
Size PopupController::measure() {
    render();
    return parts_.view->fittingSize();
}

// Converts points whose y grows downwards by subtracting y from the first screen's top: with a top
// of 1080, a release at y 300 becomes 780. The fallback anchor is a strip 1 wide and 20 tall
// around the pointer, here from 770 to 790.
PopupController::Placement PopupController::placement(Screens& screens, const std::optional<Rect>& selectionBounds,
                                                      Point mouseUp) {
    const auto all = screens.screens();
    const double top = all.empty() ? 0 : all.front().frame.maxY();
    const Point m{mouseUp.x, top - mouseUp.y};
    const Rect mouseRect{m.x, m.y - 10, 1, 20};
    Rect anchor = mouseRect;
    if (selectionBounds) {
        const Rect& b = *selectionBounds;
        const Rect s{b.minX(), top - b.maxY(), b.width, b.height};
        const Rect near{s.x - 120, s.y - 60, s.width + 240, s.height + 120};
        // The selection's bounds become the anchor only if they are at most 80 tall and the
        // pointer lies within 120 of them sideways and 60 vertically. Otherwise the panel stays
        // with the pointer, so a tall selection cannot push it far away.
        if (s.height <= 80 && near.contains(m)) anchor = s;
    }
    const auto screen = ScreenGeometry::screen(screens, m);
    return {anchor, m.x, screen ? screen->visibleFrame : Rect{}};
}

// Puts the panel 8 above the anchor and centres it on the pointer, or 8 below the anchor if
// fitHeight would pass the top of the visible frame. With an anchor from 770 to 790 and both
// heights 40 it spans 798 to 838; with a visible top of 820 it goes to 722 to 762. A larger
// fitHeight lets a collapsed panel pick the side its full row will need.
std::pair<Rect, bool> PopupController::frame(const Placement& p, Size size, double fitHeight) {
    const double w = size.width, h = size.height;
    const Rect& v = p.visibleFrame;
    double y = p.anchor.maxY() + 8;
    if (v.maxY() < y + fitHeight) y = p.anchor.minY() - 8 - h;
    double x = p.mouseX - 0.5 * w;
    // The far edge wins when the panel is larger than the visible frame.
    x = std::min(v.maxX() - w - 4, std::max(x, v.minX() + 4));
    y = std::min(v.maxY() - h - 4, std::max(y, v.minY() + 4));
    const Rect frame{roundPoint(x), roundPoint(y), w, h};
    // The side is read from the final frame, not from the branch taken above, because the clamping
    // may have pushed the panel over the anchor.
    return {frame, p.anchor.maxY() <= frame.minY()};
}

// `size` is the whole panel, row included, so it grows from the row's own edge. For a row from 798
// to 838 and a height of 300, a pane above gives 798 to 1098 and one below gives 538 to 838. With
// a visible top of 1050 the first does not fit, so the second is taken if the bottom allows it.
std::pair<Rect, bool> PopupController::paneFrame(const Placement& p, const Rect& row, Size size, bool paneAbove) {
    const double w = size.width, h = size.height;
    const Rect& v = p.visibleFrame;
    // Y grows upwards: a pane above the row keeps the row at the panel's bottom edge, one below at its top.
    const double aboveY = row.minY(), belowY = row.maxY() - h;
    const bool fitsAbove = aboveY + h <= v.maxY() - 4, fitsBelow = belowY >= v.minY() + 4;
    const double roomAbove = v.maxY() - row.minY(), roomBelow = row.maxY() - v.minY();
    bool above = paneAbove;
    const bool fits = above ? fitsAbove : fitsBelow, otherFits = above ? fitsBelow : fitsAbove;
    // The preferred side is given up in two cases: it does not fit and the other does, or neither
    // fits and the other has more room.
    if (!fits && (otherFits || (above ? roomBelow > roomAbove : roomAbove > roomBelow))) above = !above;
    double y = above ? aboveY : belowY;
    double x = p.mouseX - 0.5 * w;
    x = std::min(v.maxX() - w - 4, std::max(x, v.minX() + 4));
    y = std::min(v.maxY() - h - 4, std::max(y, v.minY() + 4));
    return {Rect{roundPoint(x), roundPoint(y), w, h}, above};
}

// Keeps 32 of the visible width free and caps the pane at 720, but never goes below
// narrowestDetail: a visible width of 1920 gives 720, 600 gives 568 and 340 gives 320.
double PopupController::detailWidthLimit(const std::optional<Placement>& placement) {
    const double limit = placement ? std::min(placement->visibleFrame.width - 32, 720.0) : 688.0;
    return std::max(limit, narrowestDetail);
}

bool PopupController::show(const PopupContext& context, std::optional<Rect> selectionBounds, Point mouseUp,
                           bool marksCopy, PopupPresentation presentation, std::function<void()> onDismiss) {
    // The previous showing's handler runs before anything changes. The exchange clears it first,
    // so a hide() reached from inside the handler cannot call it again.
    if (auto pending = std::exchange(dismissHandler_, nullptr)) pending();
    const bool staysOpen = presentation == PopupPresentation::staysOpen;
    const std::vector<TextAction> required = staysOpen ? std::vector{TextAction::copy} : std::vector<TextAction>{};
    auto items = PopupItem::resolve(settings_.enabledActions.peek(), settings_.customActions.peek(),
                                    {context.text, context.isEditable}, required);
    // With no buttons there is nothing to show. The new onDismiss was not stored yet, so hide()
    // does not call it and it is called here, once.
    if (items.empty()) {
        hide();
        if (onDismiss) onDismiss();
        return false;
    }
    dismissHandler_ = std::move(onDismiss);
    clickedFrame_.reset();
    context_ = context;
    actions_.reset();
    tooltip_.hide();
    state_ = freshState();
    state_.items = std::move(items);
    state_.isEditable = context_->isEditable;
    presenter_.duration = settings_.popupAnimationDuration.peek();
    presenter_.reducesMotion = parts_.reducesMotion && parts_.reducesMotion();
    cancelExpansion();
    cancelCopyMark();
    stopDetailResize();
    detailSizingKey_.reset();
    detailTargetWidth_.reset();

    // Measured before this showing's expansion and copy mark are set. Pane heights are later found
    // by subtracting this height, and layout() uses it to choose a side while the row is not fully
    // open.
    rowPanelHeight_ = measure().height;
    expandedHeight_ = rowPanelHeight_;
    staysOpen_ = staysOpen;
    state_.expansion = staysOpen ? 1 : 0;
    state_.icon.size = std::clamp(settings_.popupIconSize.peek(), 18.0, 40.0);
    state_.copyMark = marksCopy && !staysOpen ? 1 : 0;
    expansionDuration_ = settings_.popupExpansionDuration.peek();
    // Both transitions start at rest, with value and target equal, so nothing left from the
    // previous showing goes on moving.
    expansion_ = {state_.expansion, state_.expansion, state_.expansion, 0, 0, TransitionCurve::easeOut};
    copyMark_ = {state_.copyMark, state_.copyMark, state_.copyMark, 0, 0, TransitionCurve::easeOut};

    placement_ = placement(*parts_.screens, selectionBounds, mouseUp);
    rowFrame_.reset();
    layout();
    const Point mouse = parts_.screens->pointerLocation();
    const Rect& resting = presenter_.restingFrame();
    // Found from the pointer because the panel may appear right under it. scheduleAutoHide() below
    // then sets no timer.
    isHovered_ =
        mouse.x >= resting.minX() && mouse.x < resting.maxX() && mouse.y >= resting.minY() && mouse.y < resting.maxY();

    std::function<void()> completion;
    if (state_.copyMark == 1) {
        std::weak_ptr<PopupController*> weak = self_;
        // The mark starts to fade only after the presentation has finished, so its delay does not
        // run out while the panel is still appearing.
        completion = [weak] {
            if (auto self = weak.lock(); self && *self) (*self)->scheduleCopyMarkFade();
        };
    }
    presenter_.present(std::move(completion));
    scheduleAutoHide();
    return true;
}

// Can be called when nothing is shown. The dismiss handler is taken out before it is called, so it
// runs once per showing, and timers are cancelled before the state they work on is cleared.
void PopupController::hide() {
    if (auto pending = std::exchange(dismissHandler_, nullptr)) pending();
    cancelTask(hideTask_);
    actions_.reset();
    cancelExpansion();
    cancelCopyMark();
    stopDetailResize();
    detailSizingKey_.reset();
    detailTargetWidth_.reset();
    tooltip_.hide();
    isHovered_ = false;
    staysOpen_ = false;
    clickedFrame_.reset();
    rowFrame_.reset();
    context_.reset();
    // Not rendered again: the panel fades out showing what it showed.
    state_ = freshState();
    presenter_.dismiss();
}

bool PopupController::isHit(Point location) const {
    // A panel on its way out has a target other than 1 and no longer takes clicks, even while it
    // can still be seen.
    if (!parts_.panel->isVisible() || presenter_.progress().target != 1) return false;
    const auto all = parts_.screens->screens();
    const double top = all.empty() ? 0 : all.front().frame.maxY();
    const Point p{location.x, top - location.y};
    const auto on = [&p](const Rect& f) {
        return p.x >= f.minX() && p.x < f.maxX() && p.y >= f.minY() && p.y < f.maxY();
    };
    if (on(presenter_.restingFrame())) return true;
    // A quick click's press can reach the mouse tap only after its release moved the panel (a pane that
    // opened flipped it below the selection): that press was on the panel all the same.
    return clickedFrame_ && parts_.clock->uptime() - clickedAt_ < clickedFrameGrace && on(*clickedFrame_);
}

void PopupController::layout() {
    const Size size = measure();
    panelSize_ = size;
    parts_.view->setCornerRadius(PopupExpansion::frame(state_.expansion, state_.icon.size).cornerRadius);
    if (!placement_) return;
    // Until the row is fully open, the side is chosen by its expanded height; otherwise the panel
    // could start above the selection and jump below it halfway through the expansion.
    const double fitHeight =
        state_.expansion < 1 && expandedHeight_ ? std::max(size.height, *expandedHeight_) : size.height;
    auto [frame, above] = PopupController::frame(*placement_, size, fitHeight);
    if (state_.detail && rowFrame_) {
        // The row stays under the pointer that opened the pane: moved to the selection's other side, it would
        // leave the pointer over the application, where the next click lands. The pane goes away from the
        // selection where it fits, else over it.
        const bool preferred = state_.detailAbove;
        const auto [withPane, paneAbove] = paneFrame(*placement_, *rowFrame_, size, preferred);
        frame = withPane;
        // measure() has already drawn the pane on the old side, so a change of side needs another
        // render before the panel is placed.
        if (state_.detailAbove != paneAbove) {
            state_.detailAbove = paneAbove;
            render();
        }
    } else {
        isAboveAnchor_ = above;
        // Only the fully expanded row without a pane is remembered. It is the position paneFrame()
        // holds on to while a pane is open.
        if (!state_.detail && state_.expansion == 1) rowFrame_ = frame;
        if (state_.detail && state_.detailAbove != isAboveAnchor_) {
            // The pane lies on the far side of the row, so the row stays next to the selection.
            state_.detailAbove = isAboveAnchor_;
            render();
        }
    }
    // A tooltip is placed against the panel's frame, so it would be left in the wrong spot once
    // that frame changes.
    if (frame != presenter_.restingFrame()) tooltip_.hide();
    presenter_.place(frame, isAboveAnchor_);
    parts_.view->invalidateShadow();
}

// The flag is kept even while hidden, but timers move only during a showing. Entering stops both
// hiding and collapsing; leaving stops a pending expansion and starts the idle sequence.
void PopupController::setHovered(bool hovered) {
    isHovered_ = hovered;
    if (!context_) return;
    if (hovered) {
        cancelTask(hideTask_);
        cancelTask(collapseTask_);
        scheduleExpansion();
    } else {
        cancelTask(expandTask_);
        tooltip_.hide();
        scheduleIdle();
    }
}

void PopupController::scheduleExpansion() {
    if (expansion_.target >= 1) return;
    // A panel caught while collapsing opens again at once; the delay applies only to a fully
    // collapsed one.
    if (expansion_.value != 0) {
        expand();
        return;
    }
    // A pending expansion keeps its original time, so repeated hover events do not push it back.
    if (expandTask_) return;
    expandTask_ = after(expansionDelay, &PopupController::expand);
}

void PopupController::expand() {
    cancelTask(expandTask_);
    if (!context_ || expansion_.target >= 1) return;
    tooltip_.hide();
    // The duration shrinks with the distance left, which keeps the pace even: at value 0.25, a
    // full duration of 0.2 becomes 0.15.
    expansion_.animate(1, expansionDuration_ * (1 - expansion_.value), TransitionCurve::easeOut,
                       parts_.clock->uptime());
    stepExpansion();
}

bool PopupController::canCollapse() const {
    return context_ && !staysOpen_ && expansion_.target > 0 && !isHovered_ && !state_.detail;
}

// An expanded panel collapses first, and the hide countdown starts only when stepExpansion()
// reaches 0. A panel that cannot collapse goes straight to scheduleAutoHide(), which decides for
// itself whether a timer is allowed.
void PopupController::scheduleIdle() {
    if (!canCollapse()) {
        scheduleAutoHide();
        return;
    }
    cancelTask(hideTask_);
    cancelTask(collapseTask_);
    collapseTask_ = after(collapseDelay, &PopupController::collapse);
}

void PopupController::collapse() {
    collapseTask_ = 0;
    // Checked again because the pointer may have returned or a pane may have opened since the
    // timer was set.
    if (!canCollapse()) return;
    tooltip_.hide();
    expansion_.animate(0, expansionDuration_ * expansion_.value, TransitionCurve::easeOut, parts_.clock->uptime());
    stepExpansion();
}

// Called directly to begin an animation and then by the frame timer until the target is reached.
// Each step lays the panel out again, since its size changes with the expansion.
void PopupController::stepExpansion() {
    expansion_.step(parts_.clock->uptime());
    state_.expansion = expansion_.value;
    layout();
    if (expansion_.value != expansion_.target) {
        if (!expansionTimer_) {
            std::weak_ptr<PopupController*> weak = self_;
            expansionTimer_ = std::make_unique<FrameTimer>(parts_.mainQueue, [weak] {
                if (auto self = weak.lock(); self && *self) (*self)->stepExpansion();
            });
        }
        expansionTimer_->start();
        return;
    }
    if (expansionTimer_) expansionTimer_->stop();
    if (expansion_.value == 0) scheduleAutoHide();
}

void PopupController::cancelExpansion() {
    cancelTask(expandTask_);
    cancelTask(collapseTask_);
    if (expansionTimer_) expansionTimer_->stop();
}

void PopupController::scheduleCopyMarkFade() {
    cancelTask(copyMarkTask_);
    copyMarkTask_ = after(copyMarkDelay, &PopupController::fadeCopyMark);
}

void PopupController::fadeCopyMark() {
    copyMarkTask_ = 0;
    if (!context_) return;
    copyMark_.animate(0, copyMarkFade, TransitionCurve::linear, parts_.clock->uptime());
    stepCopyMark();
}

void PopupController::stepCopyMark() {
    copyMark_.step(parts_.clock->uptime());
    state_.copyMark = copyMark_.value;
    // Only rendered, without layout(), so the panel does not move while the mark fades.
    render();
    if (copyMark_.value != copyMark_.target) {
        if (!copyMarkTimer_) {
            std::weak_ptr<PopupController*> weak = self_;
            copyMarkTimer_ = std::make_unique<FrameTimer>(parts_.mainQueue, [weak] {
                if (auto self = weak.lock(); self && *self) (*self)->stepCopyMark();
            });
        }
        copyMarkTimer_->start();
    } else if (copyMarkTimer_) {
        copyMarkTimer_->stop();
    }
}

void PopupController::cancelCopyMark() {
    cancelTask(copyMarkTask_);
    if (copyMarkTimer_) copyMarkTimer_->stop();
}

// Every call drops the old timer, so the countdown starts afresh.
void PopupController::scheduleAutoHide() {
    cancelTask(hideTask_);
    const double delay = settings_.popupAutoHideDelay.peek();
    // Written as !(delay > 0) so that zero, a negative value and NaN all turn automatic hiding
    // off. A panel that stays open, is hovered or shows a pane gets no timer either.
    if (!(delay > 0) || staysOpen_ || isHovered_ || state_.detail) return;
    hideTask_ = parts_.mainQueue->postAfter(delay, [weak = std::weak_ptr<PopupController*>(self_)] {
        auto self = weak.lock();
        if (!self || !*self) return;
        (*self)->hideTask_ = 0;
        (*self)->hide();
    });
}

std::optional<PopupTooltipController::Placement> PopupController::tooltipPlacement(const Rect& buttonRect) {
    if (!context_ || !parts_.panel->isVisible() || presenter_.progress().target != 1) return std::nullopt;
    const auto screen = parts_.view->screenRect(buttonRect);
    if (!screen) return std::nullopt;
    const double fromTop = buttonRect.minY();
    const double fromBottom = parts_.view->height() - buttonRect.maxY();
    // The tooltip goes to the panel edge nearer the button. If the two distances differ by less
    // than 4, as for a button from 4 to 36 in a view 40 high, it goes to the side away from the
    // selection.
    const bool above = std::abs(fromTop - fromBottom) < 4 ? isAboveAnchor_ : fromTop < fromBottom;
    return PopupTooltipController::Placement{screen->x + screen->width / 2, presenter_.restingFrame(), above};
}

void PopupController::showDetail(std::optional<PopupDetail> detail) {
    std::optional<Size> from;
    if (state_.detail) {
        // A pane at rest has no fixed height, so the height is taken from the panel: 340 with a
        // row of 40 gives 300. In the middle of a resize the current values are used, and the next
        // animation starts from what is on screen.
        from = Size{state_.detailWidth.value_or(narrowestDetail),
                    state_.detailHeight.value_or(std::max(0.0, panelSize_.height - rowPanelHeight_))};
    }
    const bool opens = !state_.detail && detail;
    state_.detail = std::move(detail);
    // A pane that opens tries the side away from the selection first.
    if (opens) state_.detailAbove = isAboveAnchor_;
    // Must come before layout(), which measures the panel with the pane size set here.
    resizeDetail(from);
    layout();
    if (!state_.detail) {
        scheduleIdle();
    } else {
        cancelTask(hideTask_);
        cancelTask(collapseTask_);
    }
}

void PopupController::resizeDetail(std::optional<Size> from) {
    if (!state_.detail) {
        stopDetailResize();
        detailSizingKey_.reset();
        detailTargetWidth_.reset();
        state_.detailWidth.reset();
        state_.detailHeight.reset();
        return;
    }
    const auto key = state_.detail->sizingKey();
    // The width is chosen anew only when the sizing key changes, so updates under the same key
    // leave it alone and only the height follows the content.
    if (key != detailSizingKey_) {
        detailSizingKey_ = key;
        detailTargetWidth_ = preferredDetailWidth();
    }
    const double width = detailTargetWidth_.value_or(narrowestDetail);
    // `from` is set only when one pane replaces another. A pane that has just opened takes its
    // final size at once.
    if (from) {
        const double duration = presenter_.reducesMotion ? 0 : settings_.popupAnimationDuration.peek() * 1.5;
        if (duration > 0) {
            const double height = naturalDetailHeight(width);
            // Differences under 1 in both directions are not worth an animation, and the size is
            // then set directly.
            if (std::abs(width - from->width) >= 1 || std::abs(height - from->height) >= 1) {
                detailResizeFrom_ = *from;
                detailResizeTo_ = {width, height};
                detailResize_ = {0, 0, 0, 0, 0, TransitionCurve::easeOut};
                detailResize_.animate(1, duration, TransitionCurve::easeOut, parts_.clock->uptime());
                state_.detailWidth = from->width;
                state_.detailHeight = from->height;
                if (!detailResizeTimer_) {
                    std::weak_ptr<PopupController*> weak = self_;
                    detailResizeTimer_ = std::make_unique<FrameTimer>(parts_.mainQueue, [weak] {
                        if (auto self = weak.lock(); self && *self) (*self)->stepDetailResize();
                    });
                }
                detailResizeTimer_->start();
                return;
            }
        }
    }
    stopDetailResize();
    state_.detailWidth = width;
    // Without a fixed height the pane takes the height of its content.
    state_.detailHeight.reset();
}

// Takes the first width at which the pane is at most tallestDetail high. With a limit of 568 it
// tries 320, 400, 480 and 560, then settles for 568 without measuring it.
double PopupController::preferredDetailWidth() {
    const double limit = detailWidthLimit(placement_);
    double width = narrowestDetail;
    while (width < limit) {
        const double height = naturalDetailHeight(width);
        if (height <= tallestDetail) break;
        width = std::min(width + detailStep, limit);
    }
    return width;
}

// Renders a copy of the state, so state_ is unchanged but the view is left showing the trial. A
// layout() has to follow to draw the real state again.
double PopupController::naturalDetailHeight(double width) {
    PopupState trial = state_;
    trial.detailWidth = width;
    trial.detailHeight.reset();
    parts_.view->render(trial, handlers());
    return std::max(0.0, parts_.view->fittingSize().height - rowPanelHeight_);
}

void PopupController::stepDetailResize() {
    detailResize_.step(parts_.clock->uptime());
    const double p = detailResize_.value;
    if (p < 1) {
        state_.detailWidth = detailResizeFrom_.width + p * (detailResizeTo_.width - detailResizeFrom_.width);
        state_.detailHeight = detailResizeFrom_.height + p * (detailResizeTo_.height - detailResizeFrom_.height);
    } else {
        stopDetailResize();
        state_.detailWidth = detailTargetWidth_;
        state_.detailHeight.reset();
    }
    layout();
}

// Leaves the progress at its end, so no half-finished resize remains. It is also called when no
// timer was ever created.
void PopupController::stopDetailResize() {
    if (detailResizeTimer_) detailResizeTimer_->stop();
    detailResize_ = {1, 1, 1, 0, 0, TransitionCurve::easeOut};
}

}  // namespace tekstush
