#pragma once
// The typing tap: every key press, modifier change and click in any application, handed to the main
// thread in order. A few keys are held until the main thread decides, within a bound, whether they go
// on to their application or are replaced by a retype. While input is secure nothing is held, handed
// over or retyped.

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/ThreadSafety.h"
#include "Core/Foundation/Time.h"
#include "Core/Keyboard/KeyStroke.h"
#include "Core/Typing/TypingEvent.h"
#include "Platform/EventTap.h"
#include "Platform/KeyPoster.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tekstush {

class Accessibility;
class CapsLockSwitch;
class EventTapPort;
class InputSourceNotifications;
class KeyPoster;
class KeyboardLayout;
class SecureInput;
class Workspace;

// How the tap thread waits for the main thread's answer to a held key.
class RetypeWait {
public:
    virtual ~RetypeWait() = default;
    // Returns once `answered()` holds or the monotonic clock passed `deadline`. The caller holds `lock`;
    // `signal` is notified, under that lock, when the answer comes.
    virtual void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& signal,
                      const std::function<bool()>& answered, double deadline) = 0;
};

// The wait of the running program, on the given clock's monotonic time.
class ClockRetypeWait final : public RetypeWait {
public:
    explicit ClockRetypeWait(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}
    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& signal,
              const std::function<bool()>& answered, double deadline) override;

private:
    std::shared_ptr<Clock> clock_;
};

class TypingEventTap {
public:
    // What the main thread asks to be typed instead of a held key.
    struct Retype {
        int deleteCount = 0;
        std::vector<KeyStroke> strokes;
        int forwardDeleteCount = 0;
        int caretMove = 0;            // negative: Left arrows, positive: Right arrows
        bool keepsLineBreak = false;  // a held Return or keypad Enter goes on after the retype
        // The layout the retype is typed in and leaves on. The tap selects it only once the retype's keys are
        // made, right before they go out, and puts the one before back should the retype then be left out,
        // before any key pressed after the held one is taken.
        std::optional<std::string> layout;
        // It undoes text typed with Caps Lock on: the tap turns the lock off right before the retype goes out,
        // and on again should the retype then be left out.
        bool turnsOffCapsLock = false;
        bool operator==(const Retype&) const = default;
    };

    // The keys the auto pairs need to see before their application does.
    struct PairHold {
        std::set<std::u16string> openers;
        std::optional<std::u16string> closing;  // the innermost pending pair's closer
        bool holdsDelete = false;               // that pair is still empty
        bool operator==(const PairHold&) const = default;
    };

    using Handler = std::function<void(const TypingEvent&)>;
    using RetypeHandler = std::function<std::optional<Retype>(const TypingEvent&)>;
    // A retype decided after the tap had let its key through unchanged: nothing was typed, and the
    // owner's picture of the text around the caret no longer holds.
    using LateRetypeHandler = std::function<void(const TypingEvent&, const Retype&)>;
    // A retype typed in place of its held key.
    using RetypedHandler = std::function<void(const TypingEvent&, const Retype&)>;

    struct Services {
        std::shared_ptr<EventTaps> taps;
        std::shared_ptr<KeyPoster> keys;
        std::shared_ptr<SecureInput> secureInput;
        std::shared_ptr<Accessibility> accessibility;  // the caret's neighbours
        std::shared_ptr<KeyboardLayout> keyboard;      // which keys type the held characters
        std::shared_ptr<InputSourceNotifications> inputSources;
        std::shared_ptr<TaskQueue> mainQueue;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<RetypeWait> wait;  // none: ClockRetypeWait on `clock`
        std::int32_t ownPID = 0;
        std::shared_ptr<Workspace> workspace;  // another application's activation asks for a fresh secure check
        std::shared_ptr<CapsLockSwitch> capsLock;
        double retypeTimeout = defaultRetypeTimeout;  // seconds a held key waits at most, all told
    };

    static constexpr double defaultRetypeTimeout = 0.1;
    // How long a secure-input answer holds while nothing could have moved the focus.
    static constexpr double secureCheckInterval = 0.25;
    static constexpr const char* threadName = "ru.tekstush.typing-tap";

    TypingEventTap(Services services, Handler handler, RetypeHandler retypeHandler, LateRetypeHandler late = {},
                   RetypedHandler retyped = {});
    ~TypingEventTap();
    TypingEventTap(const TypingEventTap&) = delete;
    TypingEventTap& operator=(const TypingEventTap&) = delete;

    // Main thread. True when the tap runs afterwards; a running tap is left as it is.
    bool start();
    void stop();
    // Also while it is off with the report of that on its way, which turns it back on.
    bool isEnabled() const;
    // Types `retype` after a key that went on unheld (its `TypingEvent::timestamp`), only if no key was
    // pressed after it; the keyboard waits meanwhile, so that a key pressed from now on comes after the
    // whole retype. False when nothing was typed. Main thread.
    bool retypeAfter(double keyTimestamp, const Retype& retype);
    // The key counter: it moves with every key press that is not our own. Any thread.
    std::uint64_t sequence() const { return sequence_.load(); }

    // The hold settings, from the main thread.
    void setHoldsLineBreaks(bool on);
    // Space after the letters of a word: its word end is decided before the application has the space.
    void setHoldsSpaces(bool on);
    void setHoldsUndo(bool on);
    void setAcceptableVariants(int count);
    void setPairHold(PairHold hold);

    // The one printable character a key's text makes, if it makes one.
    static std::optional<std::u16string> character(std::u16string_view text);
    // What the tap holds for these settings; `keysFor` gives the keys (key code, Shift) typing a
    // character in the current layout.
    static std::vector<TapHold> holds(
        bool lineBreaks, bool spaces, bool undo, int variants, const PairHold& pairs,
        const std::function<std::vector<std::pair<std::uint16_t, bool>>(const std::u16string&)>& keysFor);

    struct Request;  // one held key's exchange with the main thread
    struct Callbacks;

private:
    TapDecision onEvent(const InputEvent& event);
    TapDecision keyDown(const InputEvent& event);
    TapDecision held(const InputEvent& event, const std::optional<std::u16string>& character, bool readsNeighbors,
                     double deadline);
    // Lets a held key go on. One the system would hand on as another character (`InputEvent::passesAsAnother`) is
    // typed in its place, unless a key came after it: that key keeps its place behind it.
    TapDecision passOn(const InputEvent& event, const std::shared_ptr<EventTapPort>& port, double deadline);
    void deliver(TypingEvent::Kind kind, const InputEvent& event, std::optional<std::u16string> character);
    std::optional<CaretNeighbors> readNeighbors(double deadline);
    // `keyHeld`: the key came through our own hold.
    bool secure(bool keyHeld);
    void reenable();
    // Works out what to hold and hands it to the tap (nothing while input is secure).
    void updateHolds();
    // Gives the port the latest holds unless another thread is doing so, which then gives them instead.
    void applyHolds();
    std::shared_ptr<EventTapPort> port() const;
    std::vector<std::pair<std::uint16_t, bool>> keysFor(const std::u16string& character);
    // What the keyboard is to be in for the retype's keys and after them: its layout, and Caps Lock off
    // when asked. Set right before the keys go out, as the lock then applies to them even while they wait
    // behind a held key; put back for a retype left out, before the keys pressed meanwhile are taken.
    struct KeyboardBefore {
        std::optional<std::string> layout;
        std::string selected;  // the retype's layout, selected in place of `layout`
        bool capsLockOn = false;
    };
    // A switch to the retype's layout, made ready before any lock is taken.
    struct LayoutSwitch {
        std::optional<std::string> from;
        std::string to;
        std::function<bool()> select;
    };
    std::optional<LayoutSwitch> layoutSwitch(const Retype& retype);
    // Turns Caps Lock off and selects `layout` while the held event still holds the keyboard, noting in `before`
    // what to put back should it go on unchanged; false, with nothing changed, when it went on already.
    bool prepareWhileHeld(EventTapPort& port, std::uint64_t heldID, bool capsLockOff, const LayoutSwitch* layout,
                          const std::shared_ptr<KeyboardBefore>& before);
    // Posts the retype's keys with the keyboard prepared for them: Caps Lock off first, the retype's layout
    // selected right before they go out, after a last look at what the user pressed.
    KeyPoster::Outcome postRetype(EventTapPort& port, std::uint64_t heldID, double timestamp, const Retype& retype,
                                  const std::vector<SyntheticKeyEvent>& events, const std::function<bool()>& catchUp,
                                  const std::function<bool()>& noKeySince);
    static void putKeyboardBack(KeyboardLayout* keyboard, CapsLockSwitch* capsLock, const KeyboardBefore& before);
    static std::string layoutBack(KeyboardLayout& keyboard, const std::string& before, const std::string& selected,
                                  const std::string& current);

    Services services_;
    std::shared_ptr<Callbacks> callbacks_;

    std::atomic<bool> holdsLineBreaks_{false};
    std::atomic<bool> holdsSpaces_{false};
    std::atomic<bool> holdsUndo_{false};
    std::atomic<int> acceptableVariants_{0};
    mutable Mutex pairMutex_;
    PairHold pairHold_ GUARDED_BY(pairMutex_);
    std::atomic<std::uint64_t> sequence_{0};

    // Calls to the port run outside the lock on a copy: changing the grabs takes round trips to the server,
    // which a key on the tap's thread must not wait for. Only stop() lets go of the port for good.
    mutable Mutex lock_;
    std::shared_ptr<EventTapPort> port_ GUARDED_BY(lock_);

    Mutex holdsMutex_;  // never held across a call to the port
    std::vector<TapHold> wanted_ GUARDED_BY(holdsMutex_);
    bool secureNow_ GUARDED_BY(holdsMutex_) = false;
    bool holdsChanged_ GUARDED_BY(holdsMutex_) = false;
    bool applyingHolds_ GUARDED_BY(holdsMutex_) = false;
    std::vector<TapHold> applied_ GUARDED_BY(holdsMutex_);  // what `appliedTo_` was last given
    std::weak_ptr<EventTapPort> appliedTo_ GUARDED_BY(holdsMutex_);
    std::atomic<bool> secureStale_{true};
    double secureCheckedAt_ = 0;        // tap thread only
    std::uint64_t focusMovesSeen_ = 0;  // tap thread only
    bool lastKeyWasPrivate_ = false;    // tap thread only
    std::shared_ptr<void> activationObserver_;
    // Keys typing each character, by source (main thread).
    std::map<std::string, std::map<std::u16string, std::vector<std::pair<std::uint16_t, bool>>>> keysBySource_;
    std::shared_ptr<void> sourceObservers_;

    int lettersSinceBreak_ = 0;  // tap thread only
    // The focus last found without readable text, by the accessibility's focus-move count (tap thread only).
    struct Unreadable {
        std::uint64_t focusMoves;
        double at;
    };
    std::optional<Unreadable> unreadable_;
};

}  // namespace tekstush
