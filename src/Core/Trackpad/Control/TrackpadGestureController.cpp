/*
 * Routes every change of preferences, permission or preview through refresh, which works out a
 * TrackpadReaderSetup and brings the taps to it. In the other direction the taps hand clicks,
 * cycler events and touch frames to handle and preview on the main queue. A click is looked up in
 * the preferences and performed; cycler events drive one optional gesture, whose steps are passed
 * to the cycler's callbacks. The flags, the gesture and the command count have no lock, so all of
 * this must stay on the main thread.
 */
#include "Core/Trackpad/Control/TrackpadGestureController.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Observation.h"
#include "Core/Foundation/Text.h"
#include "Core/Panel/CustomActionRunner.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/KeyboardSimulator.h"
#include "Core/Trackpad/TrackpadSettings.h"
#include "Platform/KeyPoster.h"
#include "Platform/MousePoster.h"

namespace tekstush {

// The constructor is private because the callbacks rely on weak_from_this, which gives a usable
// pointer only when a shared_ptr owns the object.
std::shared_ptr<TrackpadGestureController> TrackpadGestureController::create(Dependencies dependencies) {
    return std::shared_ptr<TrackpadGestureController>(new TrackpadGestureController(std::move(dependencies)));
}

TrackpadGestureController::TrackpadGestureController(Dependencies dependencies) : d_(std::move(dependencies)) {}

TrackpadGestureController::~TrackpadGestureController() = default;

// Builds the taps at first use, not in the constructor, where weak_from_this would still be empty.
// The callbacks hold the controller weakly: it owns the taps, so a strong pointer would form a
// cycle, and a delivery still queued may run after the controller is gone.
TrackpadEventTap& TrackpadGestureController::tap() {
    if (!tap_) {
        const std::weak_ptr<TrackpadGestureController> weak = weak_from_this();
        tap_ =
            std::make_unique<TrackpadEventTap>(TrackpadEventTap::Dependencies{d_.taps, d_.touchpad, d_.main, d_.clock},
                                               TrackpadEventTap::Callbacks{
                                                   .onClick =
                                                       [weak](const TrackpadClick& click) {
                                                           if (auto self = weak.lock()) self->handle(click);
                                                       },
                                                   .onCycler =
                                                       [weak](const TrackpadCyclerEvent& event) {
                                                           if (auto self = weak.lock()) self->handle(event);
                                                       },
                                                   .onTouches =
                                                       [weak](const TrackpadTouchFrame& frame) {
                                                           if (auto self = weak.lock()) self->preview(frame);
                                                       },
                                               });
    }
    return *tap_;
}

void TrackpadGestureController::start() {
    if (isStarted_) return;
    isStarted_ = true;
    // The observation is made once and outlives stop, so a later start must not add a second one.
    // A preference changed while stopped still calls refresh, which then finds isStarted_ false
    // and keeps the taps stopped.
    if (!isFollowing_) {
        isFollowing_ = true;
        observeContinuously<TrackpadGestureController>(
            d_.main, shared_from_this(),
            [](TrackpadGestureController& self) {
                // These reads name what to follow and must match the preferences that
                // trackpadReaderSetup uses; one missing here would not reach the taps until some
                // other refresh. The accessibility permission is not among them, so a change of it
                // needs a call to refresh.
                const AppSettings& s = *self.d_.settings;
                (void)s.threeFingerClickAction.get();
                (void)s.trackpadZoneActions.get();
                (void)s.trackpadCornerSize.get();
                (void)s.trackpadEdgeZoneWidth.get();
                (void)s.trackpadEdgeZoneHeight.get();
                (void)s.isEnabled.get();
                (void)s.trackpadEnabled.get();
            },
            [](TrackpadGestureController& self) { self.refresh(); });
    }
    refresh();
}

// The preview wish in isPreviewing_ is kept, so a later start resumes the live diagram without
// another setPreviewing.
void TrackpadGestureController::stop() {
    isStarted_ = false;
    refresh();
}

void TrackpadGestureController::setPreviewing(bool previewing) {
    if (previewing == isPreviewing_) return;
    isPreviewing_ = previewing;
    refresh();
}

// Can be called at any time and in any state, since it derives the whole setup afresh. The
// configuration goes in before start so that the taps begin with the current zones and finger
// count.
void TrackpadGestureController::refresh() {
    const TrackpadReaderSetup setup =
        trackpadReaderSetup(*d_.settings, isStarted_, d_.state->isAccessibilityTrusted.peek(), isPreviewing_);
    TrackpadEventTap& taps = tap();
    taps.configure({setup.fingerCount, setup.zones, setup.cyclerZones, setup.layout, setup.previews});
    switch (setup.mode) {
        case TrackpadReaderSetup::Mode::holding:
        case TrackpadReaderSetup::Mode::listening:
            // A failed start is tried again at the next refresh.
            taps.start(setup.mode == TrackpadReaderSetup::Mode::holding);
            // Published whether or not the start succeeded, so the state also shows why the
            // touchpad could not be read.
            d_.state->touchpadAccess.set(taps.touchpadAccess());
            break;
        case TrackpadReaderSetup::Mode::stopped:
            taps.stop();
            break;
    }
    // Clears the diagram once frames are no longer wanted; otherwise the last fingers would stay
    // drawn.
    if (!setup.previews) d_.state->trackpadTouches.set(std::nullopt);
}

void TrackpadGestureController::preview(const TrackpadTouchFrame& frame) {
    // A frame queued before previewing was turned off can still arrive, and would bring back the
    // touches that refresh has just cleared.
    if (!isPreviewing_) return;
    const auto& shown = d_.state->trackpadTouches.peek();
    // A frame that differs only in its time is no news to the diagram.
    if (shown && shown->touches == frame.touches && shown->deviceWidth == frame.deviceWidth &&
        shown->deviceHeight == frame.deviceHeight)
        return;
    d_.state->trackpadTouches.set(frame);
}

void TrackpadGestureController::handle(const TrackpadClick& click) {
    if (std::holds_alternative<TrackpadFingersClick>(click))
        Log::tap.debug("Three-finger click");
    else
        Log::tap.debug("Trackpad zone click: {}", trackpadZoneNames.name(std::get<TrackpadZone>(click)));
    // The action is looked up at delivery, not at the press. If the preference was removed in
    // between, there is none and the click does nothing.
    if (const auto action = trackpadClickAction(*d_.settings, click)) perform(*action);
}

void TrackpadGestureController::perform(const TrackpadAction& action) {
    switch (action.kind) {
        case TrackpadAction::Kind::app:
            if (performCommand_) performCommand_(action.command);
            break;
        case TrackpadAction::Kind::shortcut:
            if (action.shortcut && d_.keys) d_.keys->post(KeyboardSimulator::shortcutEvents(*action.shortcut));
            break;
        case TrackpadAction::Kind::shell:
            runCommand(action.script);
            break;
        case TrackpadAction::Kind::none:
        // The cycler works through its own events, so a click has nothing to perform for it.
        case TrackpadAction::Kind::cycler:
            break;
    }
}

void TrackpadGestureController::runCommand(const std::u16string& script) {
    if (!d_.commands) return;
    // With the limit at 4, a fifth command is refused while four run; it is not queued for later.
    if (runningCommands_ >= maximumRunningCommands) {
        Log::tap.error("Trackpad gesture command skipped: {} still running", runningCommands_);
        if (d_.beep) d_.beep();
        return;
    }
    // Counted before the run, so that the decrement in the completion has its match. Success,
    // failure and timeout must all come back through that completion to free the place.
    ++runningCommands_;
    const std::weak_ptr<TrackpadGestureController> weak = weak_from_this();
    d_.commands->run(script, u"", commandTimeout, d_.main, [weak](CustomActionRunner::Result result) {
        auto self = weak.lock();
        // The command may outlast the controller; its result is then dropped without a log entry
        // or a beep.
        if (!self) return;
        --self->runningCommands_;
        if (result) return;
        Log::tap.error("Trackpad gesture command failed: {}", utf8(result.error().message));
        if (self->d_.beep) self->d_.beep();
    });
}

void TrackpadGestureController::handle(const TrackpadCyclerEvent& event) {
    using Kind = TrackpadCyclerEvent::Kind;
    switch (event.kind) {
        case Kind::began:
            // A gesture still in progress is replaced without a word to the cycler.
            cyclerGesture_ = TrackpadCyclerGesture{
                .rowStep = double(d_.settings->trackpadCyclerRowStep.peek()),
                .sourceStep = double(d_.settings->trackpadCyclerSourceStep.peek()),
                .start = event.finger,
                .finger = event.finger,
            };
            // Remembered for endCyclerGesture, since the pointer moves along with the finger
            // during the gesture.
            cyclerPointer_ = {event.pointerX, event.pointerY};
            if (cycler_.begin) cycler_.begin();
            break;
        case Kind::moved: {
            // Without a gesture begun, a move, an end or a cancel is ignored, so the cycler gets
            // no place, commit or cancel without a begin before it.
            if (!cyclerGesture_) return;
            TrackpadCyclerGesture moved = *cyclerGesture_;
            // The cycler hears of a move only when the row or the source changes, not at each
            // frame.
            if (!moved.update(event.frame)) return;
            cyclerGesture_ = moved;
            if (cycler_.place) cycler_.place(moved.source, moved.row);
            break;
        }
        case Kind::ended:
            if (!cyclerGesture_) return;
            // The gesture is cleared and the pointer put back before the callback runs, so a
            // commit or cancel handler that asks cyclerGesture() finds none.
            endCyclerGesture();
            if (cycler_.commit) cycler_.commit();
            break;
        case Kind::cancelled:
            if (!cyclerGesture_) return;
            endCyclerGesture();
            if (cycler_.cancel) cycler_.cancel();
            break;
    }
}

void TrackpadGestureController::endCyclerGesture() {
    cyclerGesture_.reset();
    // The finger slid the pointer along; it goes back to where the gesture began.
    if (cyclerPointer_ && d_.mouse) d_.mouse->movePointer(cyclerPointer_->first, cyclerPointer_->second);
    // Reset even when there is no mouse to move, so that a later gesture cannot return to an old
    // position.
    cyclerPointer_.reset();
}

}  // namespace tekstush
