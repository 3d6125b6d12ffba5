/*
 * Turns a middle click over text into a paste of the newest history item. An event tap on the main
 * run loop takes the button's events, and the press alone decides the gesture: it passes through,
 * lets a terminal paste by itself, or is held and swallowed together with its drags and release. A
 * release that stayed near the press posts a left click at the press point and, after a pause,
 * asks for the paste. The held press is the state these steps share; `refresh` makes or drops the
 * tap as the settings, trust and start or stop require.
 */
#include "Core/Clipboard/Control/MiddleClickPasteController.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Log.h"
#include "Core/Selection/CursorInspector.h"
#include "Core/Selection/SelectionReader.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/EventTapPort.h"
#include "Platform/KeyPoster.h"
#include "Platform/MousePoster.h"
#include "Platform/OwnWindows.h"
#include "Platform/Screens.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <cmath>

namespace tekstush {

namespace {

// One of these held at the press is enough to leave the click to the application; other bits in
// the flags don't count.
constexpr std::uint64_t passingModifiers =
    KeyEventFlags::shift | KeyEventFlags::super | KeyEventFlags::alt | KeyEventFlags::ctrl;
constexpr std::string_view ownBundleID = "ru.tekstush.app";

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

std::shared_ptr<MiddleClickPasteController> MiddleClickPasteController::create(Dependencies dependencies) {
    return std::shared_ptr<MiddleClickPasteController>(new MiddleClickPasteController(std::move(dependencies)));
}

MiddleClickPasteController::MiddleClickPasteController(Dependencies dependencies) : d_(std::move(dependencies)) {}

MiddleClickPasteController::~MiddleClickPasteController() {
    if (port_) port_->invalidate();
}

void MiddleClickPasteController::start() {
    if (isStarted_) return;
    isStarted_ = true;
    // `stop` leaves the observation in place, so it is set up once and a restart must not add a
    // second. While stopped, its calls to `refresh` find nothing wanted.
    if (!isFollowing_) {
        isFollowing_ = true;
        observeContinuously<MiddleClickPasteController>(
            d_.main, shared_from_this(),
            [](MiddleClickPasteController& self) {
                (void)self.d_.settings->middleClickPaste.get();
                (void)self.d_.settings->isEnabled.get();
            },
            [](MiddleClickPasteController& self) { self.refresh(); });
    }
    refresh();
}

void MiddleClickPasteController::stop() {
    // Cleared first: `refresh` reads it and takes the tap down.
    isStarted_ = false;
    refresh();
}

void MiddleClickPasteController::refresh() {
    const bool wanted = isStarted_ && d_.settings->isEnabled.peek() && d_.settings->middleClickPaste.peek() &&
                        d_.state->isAccessibilityTrusted.peek();
    if (!wanted) {
        stopTap();
        return;
    }
    // A working tap is kept, so repeated calls don't disturb a press under way. One that is
    // present but disabled is replaced.
    if (port_ && port_->isEnabled()) return;
    stopTap();
    // The controller owns the port and the port holds this callback: a strong pointer here would
    // keep both alive for good.
    const std::weak_ptr<MiddleClickPasteController> weak = weak_from_this();
    const auto callback = [weak](const InputEvent& event) {
        const auto self = weak.lock();
        if (!self) return TapDecision::pass;
        switch (event.type) {
            case InputEventType::otherMouseDown:
            case InputEventType::otherMouseDragged:
            case InputEventType::otherMouseUp:
                // The mask lets through the events of other extra buttons too; they go on
                // untouched.
                if (event.buttonNumber != middleButton) return TapDecision::pass;
                return self->handle(event.type, {event.x, event.y}, event.flags) ? TapDecision::swallow
                                                                                 : TapDecision::pass;
            case InputEventType::tapDisabledByTimeout:
            case InputEventType::tapDisabledByUserInput:
                self->reenable();
                return TapDecision::pass;
            default:
                return TapDecision::pass;
        }
    };
    const auto mask = EventTapPort::mask(
        {InputEventType::otherMouseDown, InputEventType::otherMouseDragged, InputEventType::otherMouseUp});
    port_ = EventTapPort::make(*d_.taps, mask, EventTapPort::Options::defaultTap,
                               EventTapPort::RunLoopPlacement::mainRunLoop(), callback,
                               {TapHold{TapHold::Kind::button, std::uint32_t(middleButton), std::nullopt}});
    // With no port left behind, the next `refresh` tries again.
    if (!port_) {
        Log::tap.error("Middle click tap could not be created — Accessibility permission missing?");
        return;
    }
    port_->enable();
    Log::tap.info("Middle click tap started");
}

void MiddleClickPasteController::stopTap() {
    // Dropped even when there is no port, so a later tap can't take a release for the end of this
    // press.
    held_.reset();
    if (!port_) return;
    port_->invalidate();
    port_.reset();
    Log::tap.info("Middle click tap stopped");
}

void MiddleClickPasteController::reenable() {
    // Keeps the same port and the held press, unlike `refresh`, so a release still to come can
    // finish the click.
    if (!port_ || port_->isEnabled()) return;
    port_->enable();
    Log::tap.notice("Middle click tap re-enabled after being disabled by the system");
}

// True swallows the event. Drags and the release follow the verdict on their press: an application
// that never saw the press must not get the rest, and one that did must get it all.
bool MiddleClickPasteController::handle(InputEventType type, Point location, std::uint64_t flags) {
    switch (type) {
        case InputEventType::otherMouseDown:
            // A press whose release never arrived must not lend its position to this one.
            held_.reset();
            switch (classify(location, flags)) {
                case Click::passes:
                    return false;
                case Click::pastesIntoTerminal:
                    // Never swallowed: the terminal's own paste goes on, with the item when there is one.
                    if (d_.offerNewestOnPrimary && d_.offerNewestOnPrimary())
                        Log::clipboard.debug("Middle click paste into a terminal");
                    return false;
                case Click::pastes:
                    held_ = MiddleClickGesture{location, 0};
                    return true;
            }
            return false;
        case InputEventType::otherMouseDragged:
            if (!held_) return false;
            // The farthest distance from the press, not the path's length: from (100, 100) to
            // (130, 140) gives 50, and coming back leaves it at 50.
            held_->travel = std::max(held_->travel, distance(location, held_->location));
            return true;
        case InputEventType::otherMouseUp: {
            if (!held_) return false;
            MiddleClickGesture gesture = *held_;
            held_.reset();
            // The release may lie farther out than the last drag reported, or come without a drag.
            gesture.travel = std::max(gesture.travel, distance(location, gesture.location));
            if (gesture.travel > maximumClickTravel) {
                Log::tap.debug("Middle button drag over text, paste skipped");
                return true;
            }
            // Clicks where the press was, not where the release came. If the click can't be
            // posted, nothing is pasted, but the release is still swallowed like its press.
            if (!d_.mouse->postLeftClick(gesture.location.x, gesture.location.y)) return true;
            // The click may have put the focus on a password field the press did not see focused.
            d_.main->postAfter(pasteDelay, [weak = weak_from_this()] {
                const auto self = weak.lock();
                if (!self) return;
                if (self->d_.secureInput && self->d_.secureInput()) {
                    Log::clipboard.debug("Middle click paste skipped: the click focused a password field");
                    return;
                }
                Log::clipboard.debug("Middle click paste");
                // No further delay: the wait after the click is already over.
                if (self->d_.pasteNewest) self->d_.pasteNewest(0);
            });
            return true;
        }
        default:
            return false;
    }
}

MiddleClickPasteController::Click MiddleClickPasteController::classify(Point location, std::uint64_t flags) {
    // Read again at the press, so a setting just turned off counts even while the tap still
    // stands.
    if (!d_.settings->isEnabled.peek() || !d_.settings->middleClickPaste.peek() || (flags & passingModifiers)) {
        Log::tap.debug("Middle click passed through: modifiers {}", flags);
        return Click::passes;
    }
    const bool secure = d_.secureInput && d_.secureInput();
    // Secure input leaves this empty, which passes the click on just as having no frontmost
    // application does.
    const auto front = secure ? std::nullopt : d_.workspace->frontmostApplication();
    const auto& excluded = d_.settings->excludedBundleIDs.peek();
    if (!front || d_.workspace->isOwnProcess(front->processIdentifier) || front->bundleIdentifier == ownBundleID ||
        (!front->bundleIdentifier.empty() &&
         std::find(excluded.begin(), excluded.end(), front->bundleIdentifier) != excluded.end())) {
        Log::tap.debug("Middle click passed through: secure input, excluded or own app");
        return Click::passes;
    }
    // A floating panel may lie over another application that is still in front, which the check
    // above can't tell.
    if (ownWindowContains(location)) {
        Log::tap.debug("Middle click passed through: over a Tekstush panel");
        return Click::passes;
    }
    // A terminal's window is its text, whatever pointer it shows.
    if (front->isTerminal || SelectionReader::isTerminal(front->bundleIdentifier)) return Click::pastesIntoTerminal;
    // Asked last: outside terminals, the pointer's shape is what tells text from the rest.
    if (CursorInspector::isIBeam(*d_.cursor)) return Click::pastes;
    Log::tap.debug("Middle click passed through: not over text");
    return Click::passes;
}

bool MiddleClickPasteController::ownWindowContains(Point quartzPoint) {
    if (!d_.windows) return false;
    const auto screens = d_.screens ? d_.screens->screens() : std::vector<ScreenInfo>{};
    const double top = screens.empty() ? 0 : screens.front().frame.maxY();
    // The event's y grows downwards, the panels' frames upwards from the first screen. With that
    // screen's top at 1080, a click at y 200 becomes 880, inside a panel from 800 to 900. The
    // lower and left edges belong to a panel, the upper and right ones don't.
    const Point point{quartzPoint.x, top - quartzPoint.y};
    for (const Rect& frame : d_.windows->floatingPanelFrames())
        if (point.x >= frame.minX() && point.x < frame.maxX() && point.y >= frame.minY() && point.y < frame.maxY())
            return true;
    return false;
}

}  // namespace tekstush
