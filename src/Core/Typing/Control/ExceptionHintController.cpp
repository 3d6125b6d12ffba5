/*
 * Runs the hint that offers to add a word to an exception list, from showing it near the caret to
 * hiding it. show renders, places and orders in the panel, then starts a timer; hovering stops the
 * timer and leaving starts a shorter one. add stores the word, redraws the hint as a confirmation
 * and sets a last timer that hovering cannot stop. The current hint, the single hide task and the
 * hover flag are the state these steps share.
 */
#include "Core/Typing/Control/ExceptionHintController.h"

#include "Core/Foundation/Log.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/ScreenGeometry.h"
#include "Platform/Screens.h"

#include <cmath>

namespace tekstush {

std::u16string ExceptionHint::title() const {
    return isAdded ? u"Понял, «" + word + u"» не трогаю" : u"Больше не трогать «" + word + u"»?";
}

std::u16string ExceptionHint::subtitle() const {
    switch (exception) {
        case WordException::layout:
            return isAdded ? u"Передумаете — «Набор → Исправление раскладки» или «⋯» в панели"
                           : u"Вы дважды отменили смену раскладки";
        case WordException::autocorrect:
            return isAdded ? u"Передумаете — «Набор → Автоисправление» или «⋯» в панели"
                           : u"Вы дважды отменили мою правку";
    }
    return {};
}

const char* ExceptionHint::systemImage() const {
    if (isAdded) return "checkmark.circle.fill";
    return exception == WordException::layout ? "keyboard" : "textformat.abc";
}

// The handlers hold the controller weakly: it owns the panel, and the panel keeps the handlers, so
// strong pointers would keep both alive for good.
std::shared_ptr<ExceptionHintController> ExceptionHintController::create(Dependencies dependencies) {
    auto controller = std::shared_ptr<ExceptionHintController>(new ExceptionHintController(std::move(dependencies)));
    const std::weak_ptr<ExceptionHintController> weak = controller;
    controller->d_.panel->setHandlers({
        .add =
            [weak] {
                if (auto self = weak.lock()) self->add();
            },
        .close =
            [weak] {
                if (auto self = weak.lock()) self->hide();
            },
        .hoverChange =
            [weak](bool hovered) {
                if (auto self = weak.lock()) self->setHovered(hovered);
            },
    });
    return controller;
}

ExceptionHintController::~ExceptionHintController() {
    if (hideTask_) d_.main->cancel(*hideTask_);
}

void ExceptionHintController::show(const std::u16string& word, WordException exception, std::optional<Rect> anchor) {
    hint_ = ExceptionHint{word, exception, false};
    // Rendering comes first because the placement needs the size it returns.
    const Size size = d_.panel->render(*hint_);
    const Rect placed = frame(size, anchor);
    d_.panel->setFrame(placed);
    d_.panel->orderFront();
    // The panel may open right under a resting pointer. It then counts as hovered, no timer
    // starts, and the hint stays until setHovered(false) or a button.
    isHovered_ = d_.screens && placed.contains(d_.screens->pointerLocation());
    scheduleHide(visibleDuration, false);
}

void ExceptionHintController::hide() {
    if (hideTask_) d_.main->cancel(*std::exchange(hideTask_, std::nullopt));
    hint_.reset();
    d_.panel->orderOut();
}

void ExceptionHintController::add() {
    // A second click during the confirmation neither stores the word again nor extends the timer.
    if (!hint_ || hint_->isAdded) return;
    d_.settings->setWord(hint_->word, true, hint_->exception);
    Log::autocorrect.info("Word added to exceptions from the hint");
    hint_->isAdded = true;
    const Rect before = d_.panel->frame();
    const Size size = d_.panel->render(*hint_);
    // The left and top edges stay where the user's eyes are.
    d_.panel->setFrame({before.x, before.maxY() - size.height, size.width, size.height});
    // The pointer is likely still on the clicked button, so the hover must not hold this timer
    // back.
    scheduleHide(confirmationDuration, true);
}

void ExceptionHintController::setHovered(bool hovered) {
    isHovered_ = hovered;
    // The flag is still updated, but a confirmation keeps its own timer.
    if (!hint_ || hint_->isAdded) return;
    if (hovered) {
        if (hideTask_) d_.main->cancel(*std::exchange(hideTask_, std::nullopt));
    } else {
        scheduleHide(afterHoverDuration, false);
    }
}

// Cancels the earlier task before anything else, so at most one is pending, and none while the
// pointer holds the hint open.
void ExceptionHintController::scheduleHide(double after, bool evenIfHovered) {
    if (hideTask_) d_.main->cancel(*std::exchange(hideTask_, std::nullopt));
    if (!evenIfHovered && isHovered_) return;
    const std::weak_ptr<ExceptionHintController> weak = weak_from_this();
    hideTask_ = d_.main->postAfter(after, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The task is already running, so its id is dropped first; otherwise hide would try to
        // cancel it.
        self->hideTask_.reset();
        self->hide();
    });
}

// Prefers a place below the caret, goes above it when there is no room, and then keeps 4 points
// from the visible frame's edges.
Rect ExceptionHintController::frame(Size size, const std::optional<Rect>& anchor) const {
    std::vector<ScreenInfo> screens;
    if (d_.screens) screens = d_.screens->screens();
    Rect r;
    if (anchor) {
        const double top = screens.empty() ? 0 : screens.front().frame.maxY();
        // Flips the caret into panel space using the first screen's top. With a top of 900, a
        // caret at y 300 and 20 high gets y 580; a hint 60 high then starts at 580 - 8 - 60 = 512.
        r = {anchor->x, top - anchor->maxY(), anchor->width, anchor->height};
    } else {
        const Point pointer = d_.screens ? d_.screens->pointerLocation() : Point{};
        r = {pointer.x, pointer.y - 12, 0, 0};
    }
    Rect visible;
    if (d_.screens)
        if (const auto screen = ScreenGeometry::screen(*d_.screens, {r.x + r.width / 2, r.y + r.height / 2}))
            visible = screen->visibleFrame;
    double y = r.minY() - 8 - size.height;
    if (y < visible.minY() + 4) y = r.maxY() + 8;
    double x = r.minX() - 12;
    x = std::max(x, visible.minX() + 4);
    y = std::max(y, visible.minY() + 4);
    // The right and top limits are applied last, so they win when the hint is larger than the
    // space.
    x = std::min(x, visible.maxX() - size.width - 4);
    y = std::min(y, visible.maxY() - size.height - 4);
    return {std::round(x), std::round(y), size.width, size.height};
}

}  // namespace tekstush
