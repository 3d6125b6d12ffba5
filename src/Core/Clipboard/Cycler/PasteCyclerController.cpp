/*
 * Runs one paste cycle at a time, from taking the temporary hot keys to handing the chosen item to
 * the paste callback. The sources and the release of the keys may come in either order:
 * `committed_` remembers an early release, and whichever comes second leads to `finish`. A chain
 * of short timers watches the modifiers and the time limit. Every way out goes through `end`,
 * which cancels the timers, gives the keys back and hides the strip.
 */
#include "Core/Clipboard/Cycler/PasteCyclerController.h"

#include "Core/Foundation/Log.h"
#include "Core/System/ScreenGeometry.h"
#include "Platform/ModifierKeys.h"
#include "Platform/Screens.h"

namespace tekstush {

std::shared_ptr<PasteCyclerController> PasteCyclerController::make(Dependencies dependencies) {
    // The constructor is private, which rules out make_shared; the shared owner is needed because
    // the timers and hot keys use weak_from_this.
    return std::shared_ptr<PasteCyclerController>(new PasteCyclerController(std::move(dependencies)));
}

PasteCyclerController::~PasteCyclerController() {
    // Escape and the arrows must never stay taken from other applications.
    releaseKeys();
    if (pollTimer_) d_.main->cancel(*pollTimer_);
    if (commitDeadline_) d_.main->cancel(*commitDeadline_);
}

void PasteCyclerController::begin(const CyclerTrigger& trigger, std::function<void(const ClipboardItem&)> onPaste) {
    // A cycle still running is dropped without a paste, and its keys are free before the new ones
    // are registered.
    end();
    active_ = true;
    selection_ = {};
    // `end` leaves this flag as it was; left set, it would stop the poll and make `commit` do
    // nothing.
    committed_ = false;
    anchor_.reset();
    trigger_ = trigger;
    startedAt_ = d_.clock->uptime();
    onPaste_ = std::move(onPaste);
    if (!trigger.hotKey) {
        // With no modifiers to watch, the poll only enforces the time limit, and the commit has to
        // come from the caller.
        requiredModifiers_.reset();
        registerKey(escapeKeyCode, 0, [](PasteCyclerController& self) { self.end(); });
    } else {
        const auto& hotKey = *trigger.hotKey;
        const std::uint64_t m = hotKey.modifiers.rawValue;
        requiredModifiers_ = m;
        // If the hot key already includes Shift, adding it gives the same combination again, so
        // such a cycle has no key for stepping back.
        if (!hotKey.modifiers.contains(HotKeyModifiers::shift))
            registerKey(hotKey.keyCode, m | HotKeyModifiers::shift, [](PasteCyclerController& self) { self.step(-1); });
        // The user is still holding the modifiers, so these keys are registered together with
        // them.
        registerKey(escapeKeyCode, m, [](PasteCyclerController& self) { self.end(); });
        registerKey(rightArrowKeyCode, m, [](PasteCyclerController& self) { self.switchSource(1); });
        registerKey(leftArrowKeyCode, m, [](PasteCyclerController& self) { self.switchSource(-1); });
    }
    schedulePoll();
}

void PasteCyclerController::registerKey(std::uint32_t keyCode, std::uint64_t modifiers,
                                        void (*action)(PasteCyclerController&)) {
    // A combination another application holds is left out; the cycle runs without it.
    auto token = d_.hotKeys->registerHotKey(HotKey{keyCode, {modifiers}}, [weak = weak_from_this(), action] {
        // The locked pointer keeps the controller alive until the action returns.
        if (auto self = weak.lock()) action(*self);
    });
    if (token) temporaryTokens_.push_back(*token);
}

void PasteCyclerController::releaseKeys() {
    if (temporaryTokens_.empty()) return;
    d_.hotKeys->unregisterAll(temporaryTokens_);
    temporaryTokens_.clear();
}

void PasteCyclerController::schedulePoll() {
    pollTimer_ = d_.main->postAfter(pollInterval, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            // This timer has fired, so its ID is forgotten before `poll` stores the next one.
            self->pollTimer_.reset();
            self->poll();
        }
    });
}

void PasteCyclerController::poll() {
    if (!active_ || committed_) return;
    if (d_.clock->uptime() - startedAt_ > timeLimit) {
        Log::clipboard.info("The paste cycler was held too long and ended");
        end();
        return;
    }
    // Scheduled ahead of the modifier check, so that a commit below finds this timer and cancels
    // it.
    schedulePoll();
    if (!requiredModifiers_) return;
    const std::uint64_t held = d_.modifiers ? d_.modifiers->held() : 0;
    // Letting go of one required modifier is enough: required bits 011 with 001 held leave 010,
    // which commits. Extra modifiers don't matter.
    if ((*requiredModifiers_ & ~held) != 0) commit();
}

void PasteCyclerController::setSources(std::vector<CyclerSource> sources, std::optional<Rect> caret) {
    if (!active_) return;
    if (!selection_.load(std::move(sources))) {
        end();
        if (d_.beep) d_.beep();
        return;
    }
    if (caret) {
        anchor_ = ScreenGeometry::cocoaRect(*d_.screens, *caret);
    } else {
        const Point mouse = d_.screens->pointerLocation();
        // Without a caret a thin rectangle beside the pointer stands in: a pointer at (500, 300)
        // gives x 512 and y from 280 to 300.
        anchor_ = Rect{mouse.x + 12, mouse.y - 20, 1, 20};
    }
    if (committed_)
        finish();
    else
        render();
}

// After a commit the strip is not drawn again, though a move made while the sources are awaited
// still counts towards the item pasted.
void PasteCyclerController::changed() {
    if (!committed_) render();
}

void PasteCyclerController::step(int by) {
    if (!active_) return;
    selection_.advance(by);
    changed();
}

void PasteCyclerController::switchSource(int by) {
    if (!active_) return;
    selection_.switchSource(by);
    changed();
}

void PasteCyclerController::place(int source, int row) {
    if (!active_) return;
    // Kept even before the sources are there; `load` applies it then.
    selection_.placement = CyclerSelection::Placement{source, row};
    if (selection_.sources) selection_.apply(*selection_.placement, *selection_.sources);
    changed();
}

void PasteCyclerController::commit() {
    if (!active_ || committed_) return;
    committed_ = true;
    if (pollTimer_) d_.main->cancel(*pollTimer_);
    pollTimer_.reset();
    if (selection_.sources) {
        finish();
        return;
    }
    // The user let go: nothing the keys could do is wanted any more, and the wait has an end.
    releaseKeys();
    // Sources that come within the limit lead through `finish` to `end`, which cancels this
    // deadline.
    commitDeadline_ = d_.main->postAfter(committedWaitLimit, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->commitDeadline_.reset();
        if (!self->active_) return;
        Log::clipboard.notice("The paste cycler's items came too late, nothing was pasted");
        self->end();
    });
}

void PasteCyclerController::finish() {
    const auto* item = selection_.selectedItem();
    if (!item) {
        end();
        return;
    }
    // Item and callback are copied out first, since `end` clears both and `item` would dangle. The
    // callback runs last, when the keys are released and the strip is hidden, so it may begin a
    // new cycle.
    const ClipboardItem chosen = *item;
    auto paste = onPaste_;
    end();
    if (paste) paste(chosen);
}

// May be called with no cycle running, as `begin` does; each step checks whether there is anything
// to undo.
void PasteCyclerController::end() {
    active_ = false;
    if (pollTimer_) d_.main->cancel(*pollTimer_);
    pollTimer_.reset();
    if (commitDeadline_) d_.main->cancel(*commitDeadline_);
    commitDeadline_.reset();
    releaseKeys();
    onPaste_ = nullptr;
    selection_ = {};
    if (d_.strip && d_.strip->isVisible()) d_.strip->hide();
}

void PasteCyclerController::render() {
    if (!selection_.sources || !anchor_ || !d_.strip) return;
    const Size size = d_.strip->render(selection_, trigger_);
    // The middle of the anchor decides the screen: the pointer's rectangle at (512, 280), 1 by 20,
    // gives (512.5, 290). If no screen is found, the placement gets an empty visible area.
    const Point centre{anchor_->x + anchor_->width / 2, anchor_->y + anchor_->height / 2};
    const auto screen = ScreenGeometry::screen(*d_.screens, centre);
    const Rect visible = screen ? screen->visibleFrame : Rect{};
    d_.strip->show(CyclerPlacement::frame(size, *anchor_, visible));
}

}  // namespace tekstush
