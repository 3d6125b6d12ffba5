#include "Core/Typing/TypingEventTap.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/System/EventTapPort.h"
#include "Core/System/KeyboardSimulator.h"
#include "Core/Typing/TypingTracker.h"
#include "Platform/Accessibility.h"
#include "Platform/CapsLock.h"
#include "Platform/InputSourceNotifications.h"
#include "Platform/KeyPoster.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/SecureInput.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <unicode/uchar.h>

namespace tekstush {
namespace {

constexpr std::uint16_t returnKey = 36, keypadEnter = 76, tabKey = 48, spaceKey = 49, backspaceKey = 51;
constexpr std::uint16_t digitOne = 18, digitThree = 20, escapeKey = 53;
constexpr double neighborTimeout = 0.05;
constexpr double catchUpTimeout = 0.01;  // at least, to hear the presses of the system after a decision
// At least, for a held key that going on as it came would type another layout's character: hearing whether a key came
// after it may take a loaded system past the decision's bound, within the tap's own.
constexpr double passOnCatchUpTimeout = 0.1;
constexpr double unreadableLifetime = 1.0;
constexpr double unheldCatchUpTimeout = 0.05;

namespace F = KeyEventFlags;
constexpr std::uint64_t shortcutFlags = F::super | F::alt | F::ctrl;
constexpr std::uint64_t modifierFlags = shortcutFlags | F::shift;

// Stored modifier bits of holds (control 1, option 2, shift 4, command 8).
constexpr std::uint64_t noModifiers = 0, optionBit = 2, shiftBit = 4;

bool isLineBreak(std::uint16_t keyCode) {
    return keyCode == returnKey || keyCode == keypadEnter;
}

}  // namespace

// The exchange of one held key: pending until the main thread takes it (taken) and answers
// (answered), unless the tap thread gave up first (abandoned).
struct TypingEventTap::Request {
    enum State { pending, taken, answered, abandoned };
    std::atomic<int> state{pending};
    Mutex mutex;
    std::condition_variable signal;
    std::optional<Retype> retype GUARDED_BY(mutex);
};

struct TypingEventTap::Callbacks {
    Handler handler;
    RetypeHandler retypeHandler;
    LateRetypeHandler late;
    RetypedHandler retyped;
};

void ClockRetypeWait::wait(std::unique_lock<std::mutex>& lock, std::condition_variable& signal,
                           const std::function<bool()>& answered, double deadline) {
    const double left = std::max(deadline - clock_->uptime(), 0.0);
    signal.wait_for(lock, std::chrono::duration<double>(left), answered);
}

TypingEventTap::TypingEventTap(Services services, Handler handler, RetypeHandler retypeHandler, LateRetypeHandler late,
                               RetypedHandler retyped)
    : services_(std::move(services)),
      callbacks_(std::make_shared<Callbacks>(
          Callbacks{std::move(handler), std::move(retypeHandler), std::move(late), std::move(retyped)})) {
    if (!services_.wait) services_.wait = std::make_shared<ClockRetypeWait>(services_.clock);
}

TypingEventTap::~TypingEventTap() {
    stop();
}

bool TypingEventTap::start() {
    expectOnQueue(*services_.mainQueue);
    bool madeAnew = false;
    if (const auto running = port()) {
        // One that went off at a bound is turned back on from its report, which a thread held up under load may
        // take a while to reach: made anew, it would drop the report and every key taken before it.
        if (running->isOnOrReportingOff()) return true;
        madeAnew = true;
    }
    stop();
    using T = InputEventType;
    const auto mask =
        EventTapPort::mask({T::keyDown, T::flagsChanged, T::leftMouseDown, T::rightMouseDown, T::otherMouseDown});
    auto port = EventTapPort::make(*services_.taps, mask, EventTapPort::Options::defaultTap,
                                   EventTapPort::RunLoopPlacement::thread(threadName),
                                   [this](const InputEvent& event) { return onEvent(event); });
    if (!port) {
        Log::layout.error("Typing tap could not be created");
        return false;
    }
    // A tap made anew in place of one the system disabled: the old one's report of it is never heard, and neither
    // are the keys pressed meanwhile. Said before the new one hands over its first key.
    if (madeAnew) {
        ++sequence_;
        deliver(TypingEvent::Kind::keysMissed, InputEvent{}, std::nullopt);
    }
    port->enable();
    {
        MutexLock lock(lock_);
        port_ = std::move(port);
    }
    if (services_.inputSources) {
        auto observations = std::make_shared<std::vector<std::unique_ptr<InputSourceNotifications::Observation>>>();
        observations->push_back(services_.inputSources->observe(
            InputSourceNotification::selectedKeyboardInputSourceChanged, [this] { updateHolds(); }));
        observations->push_back(
            services_.inputSources->observe(InputSourceNotification::enabledKeyboardInputSourcesChanged, [this] {
                keysBySource_.clear();
                updateHolds();
            }));
        sourceObservers_ = observations;
    }
    if (services_.workspace)
        activationObserver_ = services_.workspace->observeActivation(
            [this](const std::optional<RunningApplication>&) { secureStale_ = true; });
    secureStale_ = true;
    updateHolds();
    Log::layout.info("Typing tap started");
    return true;
}

void TypingEventTap::stop() {
    sourceObservers_.reset();
    activationObserver_.reset();
    std::shared_ptr<EventTapPort> port;
    {
        MutexLock lock(lock_);
        port = std::move(port_);
    }
    if (!port) return;
    // Invalidating lets whatever the tap still holds go on, and destroying the port ends the tap's thread:
    // here, once the calls other threads began on it are over (each within its own bound), so that no
    // callback runs after stop().
    port->invalidate();
    while (port.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    port.reset();
    Log::layout.info("Typing tap stopped");
}

std::shared_ptr<EventTapPort> TypingEventTap::port() const {
    MutexLock lock(lock_);
    return port_;
}

bool TypingEventTap::isEnabled() const {
    const auto port = this->port();
    return port && port->isOnOrReportingOff();
}

void TypingEventTap::setHoldsLineBreaks(bool on) {
    if (holdsLineBreaks_.exchange(on) != on) updateHolds();
}

void TypingEventTap::setHoldsSpaces(bool on) {
    if (holdsSpaces_.exchange(on) != on) updateHolds();
}

void TypingEventTap::setHoldsUndo(bool on) {
    if (holdsUndo_.exchange(on) != on) updateHolds();
}

void TypingEventTap::setAcceptableVariants(int count) {
    if (acceptableVariants_.exchange(count) != count) updateHolds();
}

void TypingEventTap::setPairHold(PairHold hold) {
    {
        MutexLock lock(pairMutex_);
        if (pairHold_ == hold) return;
        pairHold_ = std::move(hold);
    }
    updateHolds();
}

std::optional<std::u16string> TypingEventTap::character(std::u16string_view text) {
    if (text.empty() || characters(text).size() != 1) return std::nullopt;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = codePointAt(text, i, &i);
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return std::nullopt;
        if (u_charType(UChar32(c)) == U_CONTROL_CHAR || (c >= 0xF700 && c <= 0xF8FF)) return std::nullopt;
    }
    return std::u16string(text);
}

std::vector<TapHold> TypingEventTap::holds(
    bool lineBreaks, bool spaces, bool undo, int variants, const PairHold& pairs,
    const std::function<std::vector<std::pair<std::uint16_t, bool>>(const std::u16string&)>& keysFor) {
    std::vector<TapHold> result;
    const auto hold = [&](std::uint16_t keyCode, std::uint64_t modifiers) {
        const TapHold entry{TapHold::Kind::key, keyCode, modifiers};
        if (std::find(result.begin(), result.end(), entry) == result.end()) result.push_back(entry);
    };
    if (lineBreaks)
        for (std::uint16_t key : {returnKey, keypadEnter}) {
            hold(key, noModifiers);
            hold(key, shiftBit);
        }
    if (spaces) {
        hold(spaceKey, noModifiers);
        hold(spaceKey, shiftBit);
    }
    if (undo || pairs.holdsDelete) {
        hold(backspaceKey, noModifiers);
        hold(backspaceKey, shiftBit);
    }
    if (variants >= 1) hold(tabKey, noModifiers);
    for (int digit = 0; digit < std::min(variants, 3); ++digit) hold(std::uint16_t(digitOne + digit), optionBit);
    std::set<std::u16string> characters = pairs.openers;
    if (pairs.closing) characters.insert(*pairs.closing);
    for (const auto& character : characters)
        for (const auto& [keyCode, shift] : keysFor(character)) hold(keyCode, shift ? shiftBit : noModifiers);
    return result;
}

std::vector<std::pair<std::uint16_t, bool>> TypingEventTap::keysFor(const std::u16string& character) {
    if (!services_.keyboard) return {};
    const auto source = services_.keyboard->currentSourceID();
    if (!source) return {};
    auto found = keysBySource_.find(*source);
    if (found == keysBySource_.end()) {
        std::map<std::u16string, std::vector<std::pair<std::uint16_t, bool>>> keys;
        for (std::uint16_t keyCode = 0; keyCode < 128; ++keyCode)
            for (bool shift : {false, true})
                if (const auto typed = services_.keyboard->translate(
                        *source, keyCode, shift ? KeyTranslationModifiers::shift : KeyTranslationModifiers::none);
                    typed && !typed->empty())
                    keys[*typed].emplace_back(keyCode, shift);
        found = keysBySource_.emplace(*source, std::move(keys)).first;
    }
    const auto keys = found->second.find(character);
    return keys == found->second.end() ? std::vector<std::pair<std::uint16_t, bool>>{} : keys->second;
}

void TypingEventTap::updateHolds() {
    PairHold pairs;
    {
        MutexLock lock(pairMutex_);
        pairs = pairHold_;
    }
    auto wanted = holds(holdsLineBreaks_, holdsSpaces_, holdsUndo_, acceptableVariants_, pairs,
                        [this](const std::u16string& character) { return keysFor(character); });
    {
        MutexLock holdsLock(holdsMutex_);
        wanted_ = std::move(wanted);
    }
    applyHolds();
}

void TypingEventTap::applyHolds() {
    {
        MutexLock holdsLock(holdsMutex_);
        holdsChanged_ = true;
        if (applyingHolds_) return;
        applyingHolds_ = true;
    }
    // Each round takes the latest: a change made while the port was busy goes out right after, and
    // changes made meanwhile that cancel out cost nothing.
    for (;;) {
        const auto port = this->port();
        std::vector<TapHold> holds;
        {
            MutexLock holdsLock(holdsMutex_);
            if (!std::exchange(holdsChanged_, false)) {
                applyingHolds_ = false;
                return;
            }
            if (!port) continue;
            holds = secureNow_ ? std::vector<TapHold>{} : wanted_;
            if (appliedTo_.lock() == port && applied_ == holds) continue;
            applied_ = holds;
            appliedTo_ = port;
        }
        port->setHolds(std::move(holds));
    }
}

bool TypingEventTap::secure(bool keyHeld) {
    // Asking costs a few round trips to the server and the focused application: the answer is kept
    // until a click, a modifier, a key that moves the focus, another application's activation or the
    // interval calls for a fresh one.
    const double time = services_.clock->uptime();
    // An application that moves the focus itself (a password field focused when its dialog opens) says so on
    // the bus: the next key asks afresh instead of trusting an answer from before.
    if (services_.accessibility)
        if (const auto moves = services_.accessibility->focusMoves(); moves && *moves != focusMovesSeen_) {
            focusMovesSeen_ = *moves;
            secureStale_ = true;
        }
    if (!secureStale_.exchange(false) && time - secureCheckedAt_ < secureCheckInterval) {
        MutexLock holdsLock(holdsMutex_);
        return secureNow_;
    }
    secureCheckedAt_ = time;
    const bool now = services_.secureInput && services_.secureInput->isTypingPrivate(keyHeld);
    {
        MutexLock holdsLock(holdsMutex_);
        if (now == std::exchange(secureNow_, now)) return now;
    }
    // Nothing stays grabbed while the input is private.
    applyHolds();
    return now;
}

void TypingEventTap::reenable() {
    const auto port = this->port();
    if (!port) return;
    port->enable();
    Log::layout.notice("Typing tap re-enabled after being disabled by the system");
}

void TypingEventTap::deliver(TypingEvent::Kind kind, const InputEvent& event, std::optional<std::u16string> character) {
    TypingEvent typing;
    typing.kind = kind;
    typing.keyCode = kind == TypingEvent::Kind::keyDown || kind == TypingEvent::Kind::flagsChanged ? event.keyCode : 0;
    typing.flags = kind == TypingEvent::Kind::keyDown ? event.flags : 0;
    typing.sequence = kind == TypingEvent::Kind::keyDown ? ++sequence_ : sequence_.load();
    if (kind == TypingEvent::Kind::keyDown) typing.timestamp = event.timestamp;
    typing.character = std::move(character);
    typing.missedNothing = kind == TypingEvent::Kind::keysMissed && event.missedNothing;
    services_.mainQueue->post([callbacks = callbacks_, typing] {
        if (callbacks->handler) callbacks->handler(typing);
    });
}

TapDecision TypingEventTap::onEvent(const InputEvent& event) {
    using T = InputEventType;
    switch (event.type) {
        case T::leftMouseDown:
        case T::rightMouseDown:
        case T::otherMouseDown:
            lettersSinceBreak_ = 0;
            secureStale_ = true;
            deliver(TypingEvent::Kind::mouseDown, event, std::nullopt);
            return TapDecision::pass;
        case T::keyDown:
            return keyDown(event);
        case T::flagsChanged:
            // Our own modifier keys, such as the Caps Lock taps around keys typed with it off, are not the
            // user's either.
            if (event.own) return TapDecision::pass;
            secureStale_ = true;
            deliver(TypingEvent::Kind::flagsChanged, event, std::nullopt);
            return TapDecision::pass;
        case T::tapDisabledByTimeout:
        case T::tapDisabledByUserInput:
            reenable();
            // Work begun before is out of date, and the owner's picture of the text has gaps.
            ++sequence_;
            deliver(TypingEvent::Kind::keysMissed, event, std::nullopt);
            return TapDecision::pass;
        default:
            return TapDecision::pass;
    }
}

TapDecision TypingEventTap::keyDown(const InputEvent& event) {
    // Our own keys go through untouched and uncounted.
    if (event.own) return TapDecision::pass;
    // A held key's bound counts from here: the checks below are part of its wait.
    const double deadline = services_.clock->uptime() + services_.retypeTimeout;
    const std::uint64_t flags = event.flags;
    const std::optional<std::u16string> typed =
        (flags & (F::super | F::ctrl)) ? std::optional<std::u16string>() : character(event.text);

    const int before = lettersSinceBreak_;
    if (flags & shortcutFlags)
        lettersSinceBreak_ = 0;
    else if (event.keyCode == backspaceKey)
        lettersSinceBreak_ = std::max(before - 1, 0);
    else if (TypingTracker::isTextKey(event.keyCode))
        lettersSinceBreak_ = before + 1;
    else
        lettersSinceBreak_ = 0;

    // Our own hot key's press goes to our grab, not to the field; while that grab lasts every key looks
    // private, and the word the hot key acts on would be dropped as if keys had been missed.
    const bool secureNow = !event.hotKey && secure(event.held);
    // Keys that move the focus: the next key asks afresh.
    if (event.keyCode == tabKey || isLineBreak(event.keyCode) || event.keyCode == escapeKey) secureStale_ = true;
    if (secureNow) {
        // The key still counts: work started before it is out of date.
        ++sequence_;
        // The owner's picture of the text ends here: keys it heard just before the input turned out to be
        // private may belong to the private text.
        if (!std::exchange(lastKeyWasPrivate_, true)) deliver(TypingEvent::Kind::keysMissed, event, std::nullopt);
        return passOn(event, port(), deadline);
    }
    lastKeyWasPrivate_ = false;

    const int variants = acceptableVariants_;
    const std::uint64_t modifiers = flags & modifierFlags;
    const bool variant = (event.keyCode == tabKey && modifiers == 0 && variants > 0) ||
                         (event.keyCode >= digitOne && event.keyCode <= digitThree && modifiers == F::alt &&
                          variants > event.keyCode - digitOne);
    PairHold pairs;
    {
        MutexLock lock(pairMutex_);
        pairs = pairHold_;
    }
    const bool closer = typed && pairs.closing == *typed;
    const bool opener = typed && pairs.openers.contains(*typed);
    const bool wanted =
        (isLineBreak(event.keyCode) && !(flags & shortcutFlags) && before >= 1 && holdsLineBreaks_) ||
        (event.keyCode == spaceKey && !(flags & shortcutFlags) && before >= 1 && holdsSpaces_) ||
        (event.keyCode == backspaceKey && !(flags & shortcutFlags) && (holdsUndo_ || pairs.holdsDelete)) || closer ||
        opener || variant;
    // A key that is not held after all, or that came without being held, goes on as it came.
    if (!wanted || !event.held || event.autorepeat) {
        deliver(TypingEvent::Kind::keyDown, event, typed);
        return passOn(event, port(), deadline);
    }
    return held(event, typed, opener && !closer, deadline);
}

TapDecision TypingEventTap::passOn(const InputEvent& event, const std::shared_ptr<EventTapPort>& port,
                                   double deadline) {
    if (!event.held || !event.passesAsAnother || event.text.empty() || !services_.keys || !port || port != this->port())
        return TapDecision::pass;
    const auto events =
        KeyboardSimulator::retypeEvents(0, {{event.keyCode, (event.flags & F::shift) != 0, event.text}}, 0, 0);
    const auto noKeySince = [&] {
        return port->catchUpOnKeyPresses(std::max(deadline - services_.clock->uptime(), passOnCatchUpTimeout)) &&
               port->swallowIfNothingPressedAfter(event.heldID, event.timestamp);
    };
    if (services_.keys->post(events, noKeySince) == KeyPoster::Outcome::posted) return TapDecision::swallow;
    Log::tap.notice("A held key could not be typed in its own place and went on as it came");
    return TapDecision::pass;
}

std::optional<CaretNeighbors> TypingEventTap::readNeighbors(double deadline) {
    if (!services_.accessibility) return std::nullopt;
    const double now = services_.clock->uptime();
    const double left = deadline - now;
    if (left <= 0.005) return std::nullopt;
    // Asking takes round trips through the bus while the key waits. A focus that showed no readable
    // text (a terminal, an application without accessibility) stays so until the focus moves; the
    // answer is kept a short while, as applications need not announce every move.
    const auto moves = services_.accessibility->focusMoves();
    if (moves && unreadable_ && unreadable_->focusMoves == *moves && now - unreadable_->at < unreadableLifetime)
        return std::nullopt;
    auto neighbors =
        CaretNeighbors::read(*services_.accessibility, services_.ownPID, std::min(neighborTimeout, left / 2));
    if (!neighbors && moves)
        unreadable_ = Unreadable{*moves, now};
    else
        unreadable_.reset();
    return neighbors;
}

bool TypingEventTap::retypeAfter(double keyTimestamp, const Retype& retype) {
    expectOnQueue(*services_.mainQueue);
    const auto events = KeyboardSimulator::retypeEvents(retype.deleteCount, retype.strokes, retype.forwardDeleteCount,
                                                        retype.caretMove);
    if (events.empty() || !services_.keys) return false;
    const auto port = this->port();
    const std::optional<std::uint64_t> hold = port ? port->holdKeyboard(keyTimestamp) : std::nullopt;
    if (!hold) {
        Log::layout.info("A retype after a key that went on was left out: the keyboard could not be held");
        return false;
    }
    // Whatever comes of it, the keyboard goes back at the end, as it was should the retype be left out.
    const auto release = port->releaser(*hold);
    const auto catchUp = [&] { return port->catchUpOnKeyPresses(unheldCatchUpTimeout); };
    if (retype.turnsOffCapsLock && catchUp() && !port->swallowIfNothingPressedAfter(*hold, keyTimestamp)) {
        if (release) release();
        return false;
    }
    // Only on the tap that holds the keyboard: the number names another hold of one made anew.
    const auto noKeySince = [&] {
        return port == this->port() && port->catchUpOnKeyPresses(unheldCatchUpTimeout) &&
               port->swallowIfNothingPressedAfter(*hold, keyTimestamp);
    };
    const auto outcome = postRetype(*port, *hold, keyTimestamp, retype, events, catchUp, noKeySince);
    if (release) release();
    if (outcome == KeyPoster::Outcome::failed) Log::layout.error("A retype could not be typed");
    return outcome == KeyPoster::Outcome::posted;
}

std::optional<TypingEventTap::LayoutSwitch> TypingEventTap::layoutSwitch(const Retype& retype) {
    if (!retype.layout || !services_.keyboard) return std::nullopt;
    const auto current = services_.keyboard->currentSourceID();
    if (current == retype.layout) return std::nullopt;
    LayoutSwitch change{current, *retype.layout, services_.keyboard->selection(*retype.layout)};
    if (!change.select) {
        Log::layout.error("Selecting the keyboard layout of a retype failed");
        return std::nullopt;
    }
    return change;
}

bool TypingEventTap::prepareWhileHeld(EventTapPort& port, std::uint64_t heldID, bool capsLockOff,
                                      const LayoutSwitch* layout, const std::shared_ptr<KeyboardBefore>& before) {
    if (!capsLockOff && !layout) return true;
    // Put back by whichever thread lets the key go, also once this tap is gone; the undo covers what was
    // changed for the retype before.
    const bool held = port.changeWhileHeld(
        heldID,
        [&] {
            if (layout) {
                if (layout->select()) {
                    before->layout = layout->from;
                    before->selected = layout->to;
                } else {
                    Log::layout.error("Selecting the keyboard layout of a retype failed");
                }
            }
            if (capsLockOff) {
                before->capsLockOn = services_.capsLock && services_.capsLock->turnOff();
                if (!before->capsLockOn) Log::autocorrect.notice("Caps Lock could not be turned off");
            }
        },
        [keyboard = services_.keyboard, capsLock = services_.capsLock, before] {
            putKeyboardBack(keyboard.get(), capsLock.get(), *before);
        });
    if (!held) Log::layout.info("A retype was left out: its key went on before the keyboard could change for it");
    return held;
}

KeyPoster::Outcome TypingEventTap::postRetype(EventTapPort& port, std::uint64_t heldID, double timestamp,
                                              const Retype& retype, const std::vector<SyntheticKeyEvent>& events,
                                              const std::function<bool()>& catchUp,
                                              const std::function<bool()>& noKeySince) {
    auto before = std::make_shared<KeyboardBefore>();
    // Caps Lock goes off before the keys are made, as they are typed for the lock as it is.
    if (!prepareWhileHeld(port, heldID, retype.turnsOffCapsLock, nullptr, before)) return KeyPoster::Outcome::withheld;
    if (!services_.keys) return KeyPoster::Outcome::failed;
    const auto layout = layoutSwitch(retype);
    if (!layout) return services_.keys->post(events, noKeySince);
    // The layout is the user's while the keys are made: a key the user presses meanwhile types in it, also where
    // its application reads the layout as the key was pressed (GTK 4). The switch goes out right before the keys,
    // once a last look found no key of the user's after the held one.
    const auto select = [&] {
        if (catchUp() && !port.swallowIfNothingPressedAfter(heldID, timestamp)) return false;
        return prepareWhileHeld(port, heldID, false, &*layout, before);
    };
    return services_.keys->post(events, noKeySince, KeyPoster::InLayout{layout->to, select});
}

void TypingEventTap::putKeyboardBack(KeyboardLayout* keyboard, CapsLockSwitch* capsLock, const KeyboardBefore& before) {
    // While the keyboard still waits: the keys pressed meanwhile come out as they were typed.
    if (before.layout && keyboard) {
        const auto current = keyboard->currentSourceID();
        const auto back = current ? layoutBack(*keyboard, *before.layout, before.selected, *current) : *before.layout;
        if (current != back) keyboard->select(back);
    }
    if (before.capsLockOn && !(capsLock && capsLock->turnOn()))
        Log::autocorrect.notice("Caps Lock could not be turned on");
}

std::string TypingEventTap::layoutBack(KeyboardLayout& keyboard, const std::string& before, const std::string& selected,
                                       const std::string& current) {
    // A layout switch key the user pressed meanwhile took effect at once, from the retype's layout: it
    // steps through the layouts, so the same step from the user's own layout is where the user meant to be.
    const auto sources = keyboard.sources();
    const auto index = [&](const std::string& id) {
        return std::size_t(std::find_if(sources.begin(), sources.end(),
                                        [&](const KeyboardSource& source) { return source.sourceID == id; }) -
                           sources.begin());
    };
    const std::size_t count = sources.size(), from = index(before), ours = index(selected), now = index(current);
    if (from == count || ours == count || now == count) return before;
    return sources[(from + now + count - ours) % count].sourceID;
}

TapDecision TypingEventTap::held(const InputEvent& event, const std::optional<std::u16string>& character,
                                 bool readsNeighbors, double deadline) {
    TypingEvent typing;
    typing.kind = TypingEvent::Kind::keyDown;
    typing.keyCode = event.keyCode;
    typing.flags = event.flags;
    typing.sequence = ++sequence_;
    typing.timestamp = event.timestamp;
    typing.character = character;
    typing.held = true;
    if (readsNeighbors) typing.neighbors = readNeighbors(deadline);

    auto request = std::make_shared<Request>();
    // The tap that holds the key: once it is made anew, the key's number names another key of the new one, or none.
    const std::weak_ptr<EventTapPort> holder = this->port();
    // A key the main thread lets through goes on from there, without waiting for this thread to wake; one typed in
    // its own place goes on from here.
    std::function<void()> release;
    if (const auto port = holder.lock(); port && !event.passesAsAnother) release = port->releaser(event.heldID);
    services_.mainQueue->post([callbacks = callbacks_, request, typing, release = std::move(release)] {
        int expected = Request::pending;
        if (!request->state.compare_exchange_strong(expected, Request::taken)) {
            // The key went on unchanged: the main thread hears of it as of any other.
            if (callbacks->handler) callbacks->handler(typing);
            return;
        }
        std::optional<Retype> retype = callbacks->retypeHandler ? callbacks->retypeHandler(typing) : std::nullopt;
        bool late = false;
        {
            MutexLock lock(request->mutex);
            expected = Request::taken;
            if (request->state.compare_exchange_strong(expected, Request::answered)) {
                request->retype = retype;
                if (!retype && release) release();
            } else {
                late = true;
            }
            request->signal.notify_all();
        }
        if (late && retype && callbacks->late) callbacks->late(typing, *retype);
    });

    std::optional<Retype> retype;
    {
        MutexLock lock(request->mutex);
        services_.wait->wait(
            lock.native(), request->signal, [&] { return request->state == Request::answered; }, deadline);
        // Past the bound the key goes on, whether or not the main thread has begun to decide.
        int state = request->state;
        while (state != Request::answered && !request->state.compare_exchange_weak(state, Request::abandoned)) {
        }
        if (state == Request::answered) retype = request->retype;
    }
    if (!retype) return passOn(event, holder.lock(), deadline);
    // What was decided for the key did not happen: the main thread must not go on as if it had.
    const auto leftOut = [&] {
        services_.mainQueue->post([callbacks = callbacks_, typing, retype = *retype] {
            if (callbacks->late) callbacks->late(typing, retype);
        });
        return TapDecision::pass;
    };
    // Answered in time: the retype goes out unless a key came meanwhile. Only now may the keyboard change, and
    // only while the key still holds it: once its bound let it go, the keys pressed meanwhile are on their way.
    const auto port = holder.lock();
    if (!port || port != this->port()) return leftOut();
    const auto catchUp = [&] {
        // The system hands the presses over a little later than it takes them. A key left out that would go on as
        // another character waits as long as one typed in its place.
        const double least = event.passesAsAnother ? passOnCatchUpTimeout : catchUpTimeout;
        return port->catchUpOnKeyPresses(std::max(deadline - services_.clock->uptime(), least));
    };
    // Some applications (GTK 4) read a key with the Caps Lock of the moment it was pressed, even while it waits
    // behind a held one: a retype that turns the lock off is left out before any change once a key came.
    if (retype->turnsOffCapsLock && catchUp() && !port->swallowIfNothingPressedAfter(event.heldID, event.timestamp))
        return leftOut();
    auto events = KeyboardSimulator::retypeEvents(retype->deleteCount, retype->strokes, retype->forwardDeleteCount,
                                                  retype->caretMove);
    if (isLineBreak(event.keyCode) && retype->keepsLineBreak) {
        // The same key: applications tell Return from keypad Enter (a chat's send, a form's default
        // button). The poster types a key the user still holds through a spare keycode of its symbol.
        const std::uint64_t flags = event.flags & modifierFlags;
        events.push_back({event.keyCode, true, flags, {}, KeyboardSimulator::syntheticEventMarker});
        events.push_back({event.keyCode, false, flags, {}, KeyboardSimulator::syntheticEventMarker});
    }
    const auto typed = [&] {
        services_.mainQueue->post([callbacks = callbacks_, typing, retype = *retype] {
            if (callbacks->retyped) callbacks->retyped(typing, retype);
        });
        return TapDecision::swallow;
    };
    if (events.empty()) {
        const auto layout = layoutSwitch(*retype);
        if (!prepareWhileHeld(*port, event.heldID, retype->turnsOffCapsLock, layout ? &*layout : nullptr,
                              std::make_shared<KeyboardBefore>()))
            return leftOut();
        return typed();
    }
    // A key pressed after this one waits behind it already: the retype would land after that key. It
    // lost the race; the key goes on unchanged. Asked at the last moment: once the retype is ready to
    // go, or once it waits behind its poster's fence. Agreeing takes the key as swallowed at once.
    const auto noKeySince = [&] {
        return catchUp() && port->swallowIfNothingPressedAfter(event.heldID, event.timestamp);
    };
    const auto outcome = postRetype(*port, event.heldID, event.timestamp, *retype, events, catchUp, noKeySince);
    if (outcome == KeyPoster::Outcome::posted) return typed();
    // Going on unchanged, the key has the keyboard put back first.
    if (outcome == KeyPoster::Outcome::failed)
        Log::layout.error("A retype could not be typed; the key went on unchanged");
    return leftOut();
}

}  // namespace tekstush
