#pragma once
// Event taps: the session's mouse and keyboard events as they happen, whichever application they go
// to. A listen-only tap only hears them; an active tap may also hold chosen keys and buttons until its
// callback decides whether they pass on to their application or are swallowed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

// Event kinds, numbered as the event masks count them.
enum class InputEventType : std::uint32_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    // Reports to the callback, never selected by a mask.
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

struct InputEvent {
    InputEventType type = InputEventType::mouseMoved;
    double x = 0, y = 0;            // global position, top-left origin
    std::int64_t clickCount = 0;    // mouse buttons: 1, 2 for a double click, 3 for a triple...
    std::int64_t buttonNumber = 0;  // 0 left, 1 right, 2 middle, 3 and up the others
    std::uint16_t keyCode = 0;      // virtual key code
    std::uint64_t flags = 0;        // KeyEventFlags, Caps Lock as 0x10000
    std::int32_t scrollDeltaY = 0;  // lines, up positive
    std::int32_t scrollDeltaX = 0;  // lines, left positive
    double timestamp = 0;           // seconds of the server's clock
    std::u16string text;            // key downs: what the key types in the current layout; empty for none
    bool autorepeat = false;        // key downs: a repeat of a key still held down
    bool held = false;              // an active tap holds the event until its callback decides
    std::uint64_t heldID = 0;       // a held event's number with its tap (for `EventTap::releaser`)
    // Keys: one of the program's own posted keys, told by its place in the sequence it went out in.
    bool own = false;
    // Key downs: a press of one of the program's own hot keys. It goes to the program's grab, never to a
    // field, whatever the grab makes the keyboard look like meanwhile.
    bool hotKey = false;
    // Held key downs: passed on, the press would reach its application as another character than `text` (the
    // system hands a press it held on as the first layout has it); its owner types `text` in its place instead.
    bool passesAsAnother = false;
    // Tap-disabled reports: nothing the callback would have heard went by while the tap was off.
    bool missedNothing = false;

    bool operator==(const InputEvent&) const = default;
};

enum class TapDecision { pass, swallow };

// A key or button an active tap holds until its callback decides.
struct TapHold {
    enum class Kind { key, button };
    Kind kind = Kind::key;
    std::uint32_t code = 0;                  // virtual key code, or button number (0 left, 1 right, 2 middle)
    std::optional<std::uint64_t> modifiers;  // stored modifier bits (super 1, alt 2, shift 4, ctrl 8); none: any
    bool operator==(const TapHold&) const = default;
};

struct EventTapOptions {
    std::uint64_t events = 0;               // mask: bit n for event type n
    bool active = false;                    // false: listen only, decisions are ignored
    std::vector<TapHold> holds;             // what an active tap holds
    std::optional<std::string> threadName;  // callbacks on a thread of that name; none: the main queue
};

// One installed tap. Destroying it stops it, answers whatever it still holds and joins its thread.
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual bool isEnabled() const = 0;
    // Also true while the tap is off since a held event's bound passed, with the report of it still on its way to
    // the callback, from which the owner turns it back on: a tap made anew meanwhile would drop that report and
    // whatever was taken before it. Any thread.
    virtual bool isOnOrReportingOff() const { return isEnabled(); }
    // After a tap was disabled (its callback kept a held event past the time-out).
    virtual void enable() = 0;
    virtual void invalidate() = 0;
    // Replaces what an active tap holds from now on. Any thread, also the tap's own callback.
    virtual void setHolds(std::vector<TapHold> holds) = 0;
    // The server time (`InputEvent::timestamp`) of the newest key press the tap has heard, held or not,
    // as soon as the system had it, also while a held key keeps the keyboard waiting; 0 before any.
    // Any thread.
    virtual double lastKeyPressTime() const = 0;
    // Returns once `lastKeyPressTime` counts every key press the system had taken before the call,
    // or false after `timeout` seconds. Any thread but the tap's reader.
    virtual bool catchUpOnKeyPresses(double timeout) {
        (void)timeout;
        return true;
    }
    // For a held key press whose callback types keys in its place, after `catchUpOnKeyPresses`: true
    // when no key was pressed after it, or only the fence of a key poster that already sent those keys
    // behind it (see `KeyPoster::post` with a go-ahead). After a fence the held press is taken as
    // swallowed at once, so that nothing pressed from now on gets ahead of the keys. Any thread but the
    // tap's reader.
    virtual bool swallowIfNothingPressedAfter(std::uint64_t heldID, double timestamp) {
        (void)heldID;
        return lastKeyPressTime() <= timestamp;
    }
    // Holds the keyboard from now on as if the key press at `timestamp`, which went on to its application,
    // were still held: keys pressed meanwhile wait. It is answered as a held press (after
    // `catchUpOnKeyPresses`, `swallowIfNothingPressedAfter`; `releaser`), at the latest once the tap's bound
    // for held events passes, and either answer gives the keyboard back. None where the tap cannot. Any
    // thread but the tap's reader.
    virtual std::optional<std::uint64_t> holdKeyboard(double timestamp) {
        (void)timestamp;
        return std::nullopt;
    }
    // Sets the keyboard up for the keys typed in place of a held event (`change`: its layout, Caps Lock) only
    // while the event still holds the keyboard, so that the keys pressed meanwhile, waiting behind it, never
    // meet the change: false, with nothing changed, once it went on. Should it then go on unchanged after all,
    // `undo` runs first, once, whoever lets it go (its callback, `releaser`, the tap's bound, the tap's end);
    // never once it was swallowed or `swallowIfNothingPressedAfter` agreed. Any thread but the tap's reader.
    virtual bool changeWhileHeld(std::uint64_t heldID, const std::function<void()>& change,
                                 std::function<void()> undo) = 0;
    // Lets a held event go on to its application before its callback returns. The function may be
    // called from any thread, also after the tap is gone; the callback's own decision then changes
    // nothing. Empty where the tap cannot.
    virtual std::function<void()> releaser(std::uint64_t heldID) const {
        (void)heldID;
        return {};
    }
};

class EventTaps {
public:
    using Callback = std::function<TapDecision(const InputEvent&)>;
    virtual ~EventTaps() = default;
    // Nothing when the system refuses the tap. The tap starts disabled: `enable()` starts delivery.
    virtual std::unique_ptr<EventTap> create(const EventTapOptions& options, Callback callback) = 0;
};

}  // namespace tekstush
