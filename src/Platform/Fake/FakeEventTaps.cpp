/*
 * Delivers the events a test sends to the taps the program created. create() shares one Tap record
 * between the taps list, where the test can steer and inspect it, and the FakeTap handed to the
 * program. send() walks that list, marks events that match a hold, gives them an ID, calls the
 * callback and settles any undo step stored under that ID through letGo(): a pass runs the step, a
 * swallow drops it.
 */
#include "Platform/Fake/FakeEventTaps.h"

#include <algorithm>

namespace tekstush {
namespace {

// The first keyboard hold gets this plus 1, which keeps these IDs apart from the ones send()
// counts up per held event.
constexpr std::uint64_t keyboardHoldIDs = std::uint64_t(1) << 32;

class FakeTap final : public EventTap {
public:
    explicit FakeTap(std::shared_ptr<FakeEventTaps::Tap> tap) : tap_(std::move(tap)) {}
    // Destroying the handle stops delivery, but the record stays in the taps list for the test to
    // inspect.
    ~FakeTap() override { invalidate(); }
    bool isEnabled() const override { return tap_->enabled && !tap_->invalidated; }
    bool isOnOrReportingOff() const override { return (tap_->enabled || tap_->reportDue) && !tap_->invalidated; }
    void enable() override {
        if (!tap_->invalidated) tap_->enabled = true;
    }
    void invalidate() override {
        tap_->enabled = false;
        tap_->invalidated = true;
    }
    void setHolds(std::vector<TapHold> holds) override {
        if (tap_->settingHolds) tap_->settingHolds();
        // A tap that is not active keeps its old holds, yet the attempt is still counted.
        if (tap_->options.active) tap_->options.holds = std::move(holds);
        ++tap_->holdChanges;
    }
    double lastKeyPressTime() const override { return tap_->lastKeyPressTime; }
    bool catchUpOnKeyPresses(double timeout) override {
        return tap_->hearsPressesInTime && timeout >= tap_->handsPressesOverAfter;
    }
    std::optional<std::uint64_t> holdKeyboard(double timestamp) override {
        if (!tap_->holdsKeyboard) return std::nullopt;
        tap_->keyboardHolds.push_back(timestamp);
        return keyboardHoldIDs + tap_->keyboardHolds.size();
    }
    bool swallowIfNothingPressedAfter(std::uint64_t heldID, double timestamp) override {
        // A press at exactly the given time does not count as later. When nothing followed, the
        // undo step is dropped, so a later release of this ID has nothing to run.
        const bool nothing = tap_->lastKeyPressTime <= timestamp;
        if (nothing) tap_->undos.erase(heldID);
        return nothing;
    }
    std::function<void()> releaser(std::uint64_t heldID) const override {
        // The closure shares the record, so it may outlive the FakeTap. Calling it twice runs the
        // undo step once but records the release twice.
        return [tap = tap_, heldID] {
            FakeEventTaps::letGo(*tap, heldID, TapDecision::pass);
            tap->released.push_back(heldID);
        };
    }
    bool changeWhileHeld(std::uint64_t heldID, const std::function<void()>& change,
                         std::function<void()> undo) override {
        if (!tap_->stillHolds) return false;
        change();
        tap_->undos[heldID] = std::move(undo);
        return true;
    }

private:
    std::shared_ptr<FakeEventTaps::Tap> tap_;
};

}  // namespace

std::unique_ptr<EventTap> FakeEventTaps::create(const EventTapOptions& options, Callback callback) {
    if (refusesTaps) return nullptr;
    auto tap = std::make_shared<Tap>(Tap{options, std::move(callback)});
    taps.push_back(tap);
    return std::make_unique<FakeTap>(tap);
}

namespace {

// Stored modifier bits (control 1, option 2, shift 4, command 8) of an event's flags.
std::uint64_t modifierBits(std::uint64_t flags) {
    // Flags 0x120000, shift with command, give 4 + 8 = 12.
    return (flags & 0x40000 ? 1 : 0) | (flags & 0x80000 ? 2 : 0) | (flags & 0x20000 ? 4 : 0) |
           (flags & 0x100000 ? 8 : 0);
}

bool holds(const FakeEventTaps::Tap& tap, const InputEvent& event, const std::set<std::uint16_t>& ungrabbed) {
    using T = InputEventType;
    const bool key = event.type == T::keyDown;
    if (key && ungrabbed.contains(event.keyCode)) return false;
    const bool button =
        event.type == T::leftMouseDown || event.type == T::rightMouseDown || event.type == T::otherMouseDown;
    if (!tap.options.active || (!key && !button)) return false;
    for (const TapHold& hold : tap.options.holds) {
        if ((hold.kind == TapHold::Kind::key) != key) continue;
        const std::uint32_t code = key ? event.keyCode : std::uint32_t(event.buttonNumber);
        // A hold without modifiers matches whatever is pressed with it. Otherwise the match is
        // exact: a hold on 8 does not take an event with 12.
        if (hold.code == code && (!hold.modifiers || *hold.modifiers == modifierBits(event.flags))) return true;
    }
    return false;
}

}  // namespace

TapDecision FakeEventTaps::send(const InputEvent& sent) {
    InputEvent event = sent;
    if (ownEvents) {
        using T = InputEventType;
        // A flagsChanged event does not say here whether the key went down or up, so either answer
        // marks it as own.
        if (event.type == T::keyDown || event.type == T::flagsChanged)
            event.own = event.own || ownEvents(event.keyCode, true) ||
                        (event.type == T::flagsChanged && ownEvents(event.keyCode, false));
        else if (event.type == T::keyUp)
            event.own = event.own || ownEvents(event.keyCode, false);
    }
    const auto raw = static_cast<std::uint32_t>(event.type);
    TapDecision result = TapDecision::pass;
    // Iterates over a copy, because a callback may create a tap and so grow the list. Such a tap
    // first hears the next event.
    for (const auto& tap : std::vector(taps)) {
        if (!tap->enabled || tap->invalidated) continue;
        // The range check comes first, as shifting a 64-bit value by 64 or more is undefined.
        if (raw >= 64 || !(tap->options.events & (std::uint64_t(1) << raw))) continue;
        if (event.type == InputEventType::keyDown)
            tap->lastKeyPressTime = std::max(tap->lastKeyPressTime, event.timestamp);
        // Each tap gets its own copy, so one tap's hold mark does not reach the next. A swallow
        // does not end the loop either; later taps still hear the event.
        InputEvent delivered = event;
        delivered.held = holds(*tap, event, ungrabbedKeys);
        if (delivered.held) delivered.heldID = ++tap->lastHeldID;
        const TapDecision decision = tap->callback(delivered);
        if (delivered.held) letGo(*tap, delivered.heldID, decision);
        if (decision == TapDecision::swallow && tap->options.active) result = TapDecision::swallow;
    }
    return result;
}

void FakeEventTaps::letGo(Tap& tap, std::uint64_t heldID, TapDecision decision) {
    const auto undo = tap.undos.find(heldID);
    if (undo == tap.undos.end()) return;
    // Taken out and erased before it runs, so a step that leads back here with the same ID finds
    // nothing and cannot run twice.
    const auto step = std::move(undo->second);
    tap.undos.erase(undo);
    if (decision == TapDecision::pass && step) step();
}

void FakeEventTaps::disableByTimeout(std::size_t index, bool missedNothing) {
    auto tap = taps.at(index);
    if (tap->invalidated) return;
    // Switched off before the callback, which can therefore see the tap as disabled and call
    // enable(); that choice stands afterwards.
    tap->enabled = false;
    InputEvent disabled;
    disabled.type = InputEventType::tapDisabledByTimeout;
    disabled.missedNothing = missedNothing;
    tap->callback(disabled);
    // Cleared only after the callback, so a report that was due still counts in
    // isOnOrReportingOff() while it is being delivered.
    tap->reportDue = false;
}

}  // namespace tekstush
