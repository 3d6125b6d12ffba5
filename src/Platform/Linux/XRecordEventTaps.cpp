#include "Platform/Linux/XRecordEventTaps.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Platform/KeyPoster.h"
#include "Platform/Linux/KeyCodeTable.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XModifiers.h"
#include "Platform/Linux/XReply.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XkbKeymap.h"

#include <xcb/record.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace tekstush {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::uint16_t buttonsMask =
    XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;

bool wants(std::uint64_t mask, InputEventType type) {
    const auto raw = static_cast<std::uint32_t>(type);
    return raw < 64 && (mask & (std::uint64_t(1) << raw));
}

// X buttons <-> button numbers: 1 left, 3 right, 2 middle, 8 and up the side buttons (4 to 7 scroll).
std::int64_t buttonNumber(std::uint32_t xButton) {
    switch (xButton) {
        case 1:
            return 0;
        case 3:
            return 1;
        case 2:
            return 2;
        default:
            return xButton >= 8 ? std::int64_t(xButton) - 5 : -1;
    }
}
std::uint8_t xButton(std::uint32_t number) {
    switch (number) {
        case 0:
            return 1;
        case 1:
            return 3;
        case 2:
            return 2;
        default:
            return std::uint8_t(number + 5);
    }
}

// Keys held past the session's repeat delay (a process stopped or starved meanwhile): the server may have
// repeated one behind its release, which then leaves it down once the keyboard goes on. The recording keeps
// them, so that a tap made again meanwhile loses none.
class LateKeys {
public:
    // The newest recorded key event. Reader thread.
    void heard(const xcb_key_press_event_t& event) {
        const std::uint8_t type = event.response_type & 0x7F;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
        const std::int64_t offset = steadyMs() - event.time;
        const std::int64_t known = serverOffset_.load();
        // The server's clock wraps after 49 days.
        if (offset < known || offset - known > std::int64_t(1) << 31) serverOffset_ = offset;
        MutexLock lock(mutex_);
        recent_.push_back({event.detail, event.time, type == XCB_KEY_PRESS, SteadyClock::now()});
        if (recent_.size() > 256) recent_.pop_front();
    }

    // A held key press let go: watched when it waited about the repeat delay or longer.
    void noteIfLate(std::uint8_t code, std::uint32_t time, std::int64_t delay) {
        const std::int64_t offset = serverOffset_.load();
        if (delay <= 0 || offset == std::numeric_limits<std::int64_t>::max()) return;
        const auto serverNow = std::uint32_t(steadyMs() - offset);
        // Its press came at `time` at the earliest: a little early counts.
        if (std::int32_t(serverNow - time) + 50 < delay) return;
        MutexLock lock(mutex_);
        keys_.push_back({code, time, delay, SteadyClock::now() + std::chrono::seconds(2)});
        if (keys_.size() > 16) keys_.erase(keys_.begin());
    }

    bool watching() {
        MutexLock lock(mutex_);
        return !keys_.empty();
    }

    // The keys the server repeated: a press recorded after the held one's release, no sooner than the delay
    // after it, with no release of its own.
    std::vector<std::uint8_t> takeRepeated() {
        std::vector<std::uint8_t> repeated;
        MutexLock lock(mutex_);
        const auto now = SteadyClock::now();
        std::erase_if(keys_, [&](const Key& late) {
            mutex_.assertHeld();
            if (late.until <= now) return true;
            const auto of = [&](bool press) {
                return [&, press](const Recent& event) { return event.press == press && event.code == late.code; };
            };
            const auto held = std::find_if(recent_.begin(), recent_.end(), [&](const Recent& event) {
                return event.press && event.code == late.code && event.time == late.time;
            });
            if (held == recent_.end()) return false;
            const auto released = std::find_if(std::next(held), recent_.end(), of(false));
            if (released == recent_.end()) return false;
            for (auto again = std::next(released); again != recent_.end(); ++again) {
                // The user's presses come sooner than a repeat, or with their release after them.
                if (!of(true)(*again) || std::int32_t(again->time - late.time) + 50 < late.delay) continue;
                if (std::any_of(std::next(again), recent_.end(), of(false))) continue;
                // Its release may still be on its way.
                if (now - again->heard < std::chrono::milliseconds(100)) return false;
                if (std::ranges::find(repeated, late.code) == repeated.end()) repeated.push_back(late.code);
                return true;
            }
            return false;
        });
        return repeated;
    }

private:
    static std::int64_t steadyMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
    }

    // Steady milliseconds less server milliseconds, as the promptest recorded event had them.
    std::atomic<std::int64_t> serverOffset_{std::numeric_limits<std::int64_t>::max()};
    Mutex mutex_;
    struct Key {
        std::uint8_t code;
        std::uint32_t time;
        std::int64_t delay;
        SteadyClock::time_point until;
    };
    std::vector<Key> keys_ GUARDED_BY(mutex_);
    struct Recent {
        std::uint8_t code;
        std::uint32_t time;
        bool press;
        SteadyClock::time_point heard;
    };
    std::deque<Recent> recent_ GUARDED_BY(mutex_);
};

// What callbacks and the reader share; outlives the tap for callbacks still queued.
struct Shared {
    EventTaps::Callback callback;
    std::atomic<bool> enabled{false};
    std::atomic<bool> closed{false};
    // The events the callback would have heard that went by while the tap was off.
    std::atomic<std::uint64_t> missed{0};
    // The events handed to the callbacks' queue so far, and how many of them were taken before the tap last went off
    // at a bound: those are heard ahead of its report.
    std::atomic<std::uint64_t> taken{0};
    std::atomic<std::uint64_t> takenBeforeOff{0};

    Mutex mutex;  // also orders the grab answers
    std::shared_ptr<XConnection> x;
    // Our holds of the whole keyboard are made on a connection of their own: the server refuses them while a
    // press holds one of our grabs, which a grab of the shared connection would take over, the press lost.
    xcb_connection_t* keyboardHolder GUARDED_BY(mutex) = nullptr;
    struct Pending {
        std::uint64_t id;
        bool keyboard;
        SteadyClock::time_point deadline;
        std::uint8_t code = 0;  // the held press, as the recording hears it
        std::uint32_t time = 0;
        bool wholeKeyboard = false;  // our grab of the keyboard (`holdKeyboard`), no press of its own
        std::function<void()> undo;  // what was changed while it was held, undone should it go on unchanged
    };
    std::vector<Pending> pending GUARDED_BY(mutex);
    // A button press was swallowed: its grab stays active until the button is let go.
    bool swallowedButton GUARDED_BY(mutex) = false;
    // Off at a bound, with the report of it not yet through the callback. Changed together with `enabled` under the
    // lock, so that the two read together never show a tap between the report and its owner turning it on as dead.
    bool reportDue GUARDED_BY(mutex) = false;

    // The session's key repeat delay in ms; 0: keys do not repeat.
    std::atomic<std::int64_t> repeatDelay{0};
    // Where a key held too long is watched for its repeat; set before the tap holds anything.
    std::shared_ptr<LateKeys> lateKeys;

    ~Shared() {
        if (keyboardHolder) xcb_disconnect(keyboardHolder);
    }

    bool isPending(std::uint64_t id) {
        MutexLock lock(mutex);
        return std::any_of(pending.begin(), pending.end(), [&](const Pending& p) { return p.id == id; });
    }

    // Answers a held event once; false when it was answered already.
    bool answer(std::uint64_t id, TapDecision decision) {
        MutexLock lock(mutex);
        return answerLocked(id, decision);
    }

    // Runs `change` while `id` is still held, under the lock that orders the answers: whatever lets it go
    // unchanged from then on undoes it first.
    bool changeWhileHeld(std::uint64_t id, const std::function<void()>& change, std::function<void()> undo) {
        MutexLock lock(mutex);
        const auto it = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.id == id; });
        if (closed || it == pending.end()) return false;
        change();
        it->undo = std::move(undo);
        return true;
    }

    // The held press of `id` while it is still held; `onlyIf` decides under the same lock, so that
    // nothing answers it meanwhile, and then it is swallowed.
    bool swallowIf(std::uint64_t id, const std::function<bool(Pending&)>& onlyIf) {
        MutexLock lock(mutex);
        const auto it = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.id == id; });
        if (it == pending.end() || !it->keyboard || !onlyIf(*it)) return false;
        return answerLocked(id, TapDecision::swallow);
    }

    // Ends our hold of the whole keyboard. The keys that waited go on once what the shared connection sent
    // before is in place (the fence lowered, the keys sent behind the hold, the layout put back).
    void letGoOfKeyboard() REQUIRES(mutex) {
        if (!keyboardHolder) return;
        if (x->isConnected()) {
            xcb_flush(x->get());
            std::free(xcb_get_input_focus_reply(x->get(), xcb_get_input_focus(x->get()), nullptr));
        }
        xcb_ungrab_keyboard(keyboardHolder, XCB_CURRENT_TIME);
        xcb_flush(keyboardHolder);
        // Nothing selects events on it; errors, if any, are dropped.
        while (xcb_generic_event_t* event = xcb_poll_for_event(keyboardHolder)) std::free(event);
    }

private:
    bool answerLocked(std::uint64_t id, TapDecision decision) REQUIRES(mutex) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->id != id) continue;
            const bool pass = decision == TapDecision::pass;
            const std::uint8_t mode = it->keyboard ? (pass ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_ASYNC_KEYBOARD)
                                                   : (pass ? XCB_ALLOW_REPLAY_POINTER : XCB_ALLOW_ASYNC_POINTER);
            const bool keyboard = it->keyboard;
            const bool wholeKeyboard = it->wholeKeyboard;
            const auto undo = std::move(it->undo);
            if (keyboard && lateKeys) lateKeys->noteIfLate(it->code, it->time, repeatDelay.load());
            pending.erase(it);
            if (!keyboard && !pass) swallowedButton = true;
            // While the keys pressed meanwhile still wait behind it: they come out as they were typed.
            if (pass && undo) undo();
            if (wholeKeyboard) {
                letGoOfKeyboard();
            } else if (!closed) {
                // A swallowed key would keep the keyboard ours until its release: keys the callback
                // posted in its place go to the focused window only once the grab has ended. Ending
                // it thaws the keyboard in one step; a thaw first would let those keys start a new
                // grab of ours that the ungrab would then end, their press lost with it.
                if (keyboard && !pass)
                    xcb_ungrab_keyboard(x->get(), XCB_CURRENT_TIME);
                else
                    xcb_allow_events(x->get(), mode, XCB_CURRENT_TIME);
                xcb_flush(x->get());
            }
            return true;
        }
        return false;
    }
};

class XRecordTap;

// A held key waits while an active tap's thread decides: that thread goes ahead of the session's other
// work as far as the session lets a process without privileges (its nice limit) raise it.
void raiseThreadPriority() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0) return;
    const int lowest = 20 - int(std::min<rlim_t>(limit.rlim_cur, 40));
    const auto thread = id_t(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno != 0) return;
    const int wanted = std::max(lowest, current - 10);
    if (wanted < current && setpriority(PRIO_PROCESS, thread, wanted) == 0)
        Log::tap.info("The tap's thread runs at nice {}", wanted);
}

}  // namespace

// One recording for every tap: a RECORD context whose data comes on a connection of its own (the server
// keeps that connection busy), served by the shared connection's reader thread, which hands every
// device event to every tap.
class XRecordEventTaps::Recorder {
public:
    static std::shared_ptr<Recorder> start(const std::shared_ptr<XTypingProtocol>& typing) {
        auto recorder = std::make_shared<Recorder>(typing);
        return recorder->begin() ? recorder : nullptr;
    }

    explicit Recorder(std::shared_ptr<XTypingProtocol> typing)
        : typing_(std::move(typing)), x_(typing_->connection()) {}

    ~Recorder() {
        source_.reset();
        if (context_ && x_->isConnected()) {
            xcb_record_disable_context(x_->get(), context_);
            xcb_record_free_context(x_->get(), context_);
            xcb_flush(x_->get());
        }
        if (data_) xcb_disconnect(data_);
    }

    void add(XRecordTap* tap) {
        MutexLock lock(mutex_);
        taps_.push_back(tap);
    }
    const std::shared_ptr<LateKeys>& lateKeys() const { return late_; }
    // Once it returns, the tap hears nothing more.
    void remove(XRecordTap* tap) {
        MutexLock lock(mutex_);
        std::erase(taps_, tap);
    }

private:
    bool begin();
    void serve();
    std::optional<std::chrono::steady_clock::time_point> deadline();
    void handleRecorded(const xcb_record_enable_context_reply_t* reply) REQUIRES(mutex_);
    void letGoRepeatedKeys();

    std::shared_ptr<XTypingProtocol> typing_;
    std::shared_ptr<XConnection> x_;
    xcb_connection_t* data_ = nullptr;
    xcb_record_context_t context_ = 0;
    xcb_record_enable_context_cookie_t recording_{};
    Mutex mutex_;  // held while the taps are called
    std::vector<XRecordTap*> taps_ GUARDED_BY(mutex_);
    // The sequence of our posters each key down now was pressed by; 0: another's. Its release is ours too.
    std::array<std::uint64_t, 256> ownDown_{};
    bool broken_ GUARDED_BY(mutex_) = false;
    std::shared_ptr<LateKeys> late_ = std::make_shared<LateKeys>();
    std::shared_ptr<void> source_;
};

namespace {

class XRecordTap final : public EventTap {
public:
    XRecordTap(const EventTapOptions& options, EventTaps::Callback callback, std::shared_ptr<XTypingProtocol> typing,
               std::shared_ptr<TaskQueue> mainQueue, const XRecordEventTaps::Config& config)
        : options_(options), config_(config), typing_(std::move(typing)), x_(typing_->connection()) {
        shared_ = std::make_shared<Shared>();
        shared_->callback = std::move(callback);
        shared_->x = x_;
        if (options_.threadName) {
            ownQueue_ = std::make_shared<SerialQueue>(*options_.threadName);
            executor_ = ownQueue_;
            if (options_.active) ownQueue_->post(raiseThreadPriority);
        } else {
            executor_ = std::move(mainQueue);
        }
        if (!options_.active) options_.holds.clear();
    }

    ~XRecordTap() override { invalidate(); }

    bool start(const std::function<std::shared_ptr<XRecordEventTaps::Recorder>()>& recorder) {
        if (!x_->isConnected()) return false;
        const auto* extension = xcb_get_extension_data(x_->get(), &xcb_record_id);
        if (!extension || !extension->present) return false;
        modifiers_ = x_->modifiers();
        state_ = queryPointer().mask;
        if (wants(options_.events, InputEventType::keyDown)) keymap_ = std::make_unique<XkbKeymap>(x_);
        if (options_.active) {
            readRepeatDelay();
            if (const auto* xkb = xcb_get_extension_data(x_->get(), &xcb_xkb_id); xkb && xkb->present) {
                // Made before the lock: it subscribes to the connection, whose reader takes this lock in turn.
                auto keymap = std::make_unique<XkbKeymap>(x_);
                const std::uint32_t group = keymap->currentGroup();
                MutexLock lock(holdsMutex_);
                holdsKeymap_ = std::move(keymap);
                group_ = group;
                xkbEvents_ = xkb->first_event;
            }
        }
        recorder_ = recorder();
        if (!recorder_) return false;
        shared_->lateKeys = recorder_->lateKeys();
        // Listening first: no press our grabs take goes unanswered.
        subscription_ = x_->subscribe([this](const xcb_generic_event_t& event) { handleHeld(event); });
        applyHolds(options_.holds);
        recorder_->add(this);
        return true;
    }

    void setHolds(std::vector<TapHold> holds) override {
        if (options_.active) applyHolds(std::move(holds));
    }

    double lastKeyPressTime() const override { return lastKeyPress_.load() / 1000.0; }

    bool swallowIfNothingPressedAfter(std::uint64_t heldID, double timestamp) override {
        (void)timestamp;
        // Nothing after it, nor a fence: the keys go out after this, while the press is still held.
        bool nothingAfter = false;
        const bool swallowed = shared_->swallowIf(heldID, [&](Shared::Pending& held) {
            // For a press that went on, a fence whose grab ended with its release took its keys, which went
            // nowhere, and a lowered one let its keys go on: ours and over, either way. (Behind a press still
            // held, none can have closed or been lowered but its own.)
            const auto closed = held.wholeKeyboard ? typing_->closedFences() : std::vector<std::uint32_t>{};
            const auto lowered = held.wholeKeyboard ? typing_->loweredFences() : std::vector<std::uint64_t>{};
            MutexLock lock(pressesMutex_);
            const std::uint64_t fenced = typing_->fencedSequence();
            const auto after = XTypingProtocol::afterHeld(presses_, held.code, held.time, fenced, closed, lowered);
            // Keys already out behind a fence not heard yet are no go-ahead: only lowering the fence lets them
            // through, and the press would then go on or be swallowed with them lost.
            nothingAfter = after == XTypingProtocol::AfterHeld::nothing && !fenced;
            // The keys go out behind it and need what was changed for them.
            if (nothingAfter) held.undo = nullptr;
            if (after != XTypingProtocol::AfterHeld::fencedKeys) return false;
            // Once the held press is swallowed, the fenced keys come next: they go on to the focused window.
            typing_->lowerFence(fenced);
            return true;
        });
        return swallowed || nothingAfter;
    }

    std::optional<std::uint64_t> holdKeyboard(double timestamp) override {
        if (!options_.active || !shared_->enabled || shared_->closed || !x_->isConnected() || x_->isHotKeyHeld())
            return std::nullopt;
        const auto time = std::uint32_t(std::llround(timestamp * 1000));
        std::optional<std::uint8_t> code;
        {
            MutexLock lock(pressesMutex_);
            const auto found = std::find_if(
                presses_.rbegin(), presses_.rend(),
                [&](const XTypingProtocol::HeardPress& press) { return press.time == time && !press.own; });
            if (found != presses_.rend()) code = found->code;
        }
        if (!code) return std::nullopt;
        xcb_connection_t* holder = keyboardHolder();
        if (!holder) return std::nullopt;
        MutexLock lock(shared_->mutex);
        // A held press already keeps the keyboard: it is answered on its own.
        if (shared_->closed || shared_->keyboardHolder != holder ||
            std::any_of(shared_->pending.begin(), shared_->pending.end(),
                        [](const auto& held) { return held.keyboard; }))
            return std::nullopt;
        // Synchronous for the keyboard: what the user presses from now on waits until the grab ends. While a
        // grab of ours holds a press the reader has yet to take, the server refuses it.
        const auto grab = reply(xcb_grab_keyboard_reply(
            holder, xcb_grab_keyboard(holder, 0, x_->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
            nullptr));
        if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS) return std::nullopt;
        const std::uint64_t id = nextHeldID_++;
        shared_->pending.push_back({id, true, SteadyClock::now() + heldBound(true), *code, time, true});
        // The reader learns of the new bound when the marker wakes it.
        x_->sync(std::chrono::milliseconds(0));
        return id;
    }

    bool catchUpOnKeyPresses(double timeout) override {
        // The recording's data comes on a connection of its own. A first marker on the shared one comes
        // back in the server's round that also sent whatever it recorded before; a second, once that
        // round is out; the reader serves the recording after each marker it hands out, so by the
        // third the presses are counted.
        const auto until = SteadyClock::now() + std::chrono::duration<double>(timeout);
        for (int round = 0; round < 3; ++round) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now());
            if (left.count() <= 0 || !x_->sync(left)) return false;
        }
        return true;
    }

    std::function<void()> releaser(std::uint64_t heldID) const override {
        return [shared = shared_, heldID] { shared->answer(heldID, TapDecision::pass); };
    }

    bool changeWhileHeld(std::uint64_t heldID, const std::function<void()>& change,
                         std::function<void()> undo) override {
        return shared_->changeWhileHeld(heldID, change, std::move(undo));
    }

    bool isEnabled() const override { return shared_->enabled && !shared_->closed; }
    bool isOnOrReportingOff() const override {
        MutexLock lock(shared_->mutex);
        return (shared_->enabled || shared_->reportDue) && !shared_->closed;
    }
    void enable() override {
        if (shared_->closed) return;
        // The repeat delay may have changed since; the next held key is bound by the new one.
        if (options_.active) readRepeatDelay();
        MutexLock lock(shared_->mutex);
        shared_->enabled = true;
    }

    void invalidate() override {
        if (invalidated_) return;
        invalidated_ = true;
        // From here on the reader passes every held press straight on.
        shared_->enabled = false;
        {
            MutexLock lock(holdsMutex_);
            holdsClosed_ = true;
            for (const auto& [claim, states] : made_) drop(claim, states);
            made_.clear();
            x_->releaseGrabs(this);
        }
        if (x_->isConnected()) {
            xcb_flush(x_->get());
            // Presses the grabs took before they went reach the reader, which passes them on.
            x_->sync();
        }
        subscription_.reset();
        if (recorder_) recorder_->remove(this);
        recorder_.reset();
        {
            // Nothing stays held: whatever still waits for a decision goes on to its window.
            MutexLock lock(shared_->mutex);
            for (const auto& held : shared_->pending)
                if (held.wholeKeyboard) {
                    if (held.undo && x_->isConnected()) held.undo();
                    shared_->letGoOfKeyboard();
                }
            if (shared_->keyboardHolder) xcb_disconnect(std::exchange(shared_->keyboardHolder, nullptr));
            if (x_->isConnected()) {
                for (const auto& held : shared_->pending) {
                    if (held.wholeKeyboard) continue;
                    if (held.undo) held.undo();
                    xcb_allow_events(x_->get(), held.keyboard ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_REPLAY_POINTER,
                                     XCB_CURRENT_TIME);
                }
                // A swallowed press whose button is still down keeps the pointer ours until its release:
                // the pointer goes back to the session now.
                if (shared_->swallowedButton && (queryPointer().mask & buttonsMask)) {
                    xcb_ungrab_pointer(x_->get(), XCB_CURRENT_TIME);
                    Log::tap.info("The pointer grab of a swallowed press ended with its tap");
                }
                // The replay done before the tap is gone.
                std::free(xcb_get_input_focus_reply(x_->get(), xcb_get_input_focus(x_->get()), nullptr));
            }
            shared_->pending.clear();
            shared_->closed = true;
        }
        ownQueue_.reset();
    }

private:
    // The connection for our holds of the whole keyboard, made at the first; null where none can be.
    xcb_connection_t* keyboardHolder() {
        {
            MutexLock lock(shared_->mutex);
            if (shared_->closed) return nullptr;
            // A broken one can hold nothing any more.
            if (shared_->keyboardHolder && xcb_connection_has_error(shared_->keyboardHolder) &&
                std::none_of(shared_->pending.begin(), shared_->pending.end(),
                             [](const auto& held) { return held.wholeKeyboard; }))
                xcb_disconnect(std::exchange(shared_->keyboardHolder, nullptr));
            if (shared_->keyboardHolder) return shared_->keyboardHolder;
        }
        xcb_connection_t* holder = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(holder)) {
            xcb_disconnect(holder);
            return nullptr;
        }
        MutexLock lock(shared_->mutex);
        if (shared_->closed || shared_->keyboardHolder) {
            xcb_disconnect(holder);
            return shared_->closed ? nullptr : shared_->keyboardHolder;
        }
        return shared_->keyboardHolder = holder;
    }

    // The server repeats a key held down long enough also while our grab keeps the keyboard waiting: the
    // repeat then waits behind the key's release, comes after it, and leaves the key down for good. A held
    // key is therefore let go well before the session's repeat delay.
    SteadyClock::duration heldBound(bool keyboard) const {
        const std::chrono::milliseconds delay{shared_->repeatDelay.load()};
        if (!keyboard || delay.count() <= 0) return config_.holdTimeout;
        return std::min<SteadyClock::duration>(config_.holdTimeout, delay / 2);
    }

    void readRepeatDelay() {
        if (!x_->isConnected()) return;
        xcb_connection_t* c = x_->get();
        const auto used = reply(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
        if (!used || !used->supported) return;
        const auto controls =
            reply(xcb_xkb_get_controls_reply(c, xcb_xkb_get_controls(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
        if (!controls) return;
        shared_->repeatDelay = controls->enabledControls & XCB_XKB_BOOL_CTRL_REPEAT_KEYS ? controls->repeatDelay : 0;
    }

    void ungrab(const XConnection::Grab& claim, const std::vector<std::uint16_t>& states) {
        if (!x_->isConnected()) return;
        for (std::uint16_t state : states) {
            if (claim.kind == XConnection::Grab::Kind::key)
                xcb_ungrab_key(x_->get(), claim.code, x_->root(), state);
            else
                xcb_ungrab_button(x_->get(), claim.code, x_->root(), state);
        }
    }

    // Ungrabs. A press the grab took just before still comes to us, with the device frozen until we answer
    // it: it is known for a while as ours to let go.
    void drop(const XConnection::Grab& claim, const std::vector<std::uint16_t>& states) REQUIRES(holdsMutex_) {
        ungrab(claim, states);
        const auto now = SteadyClock::now();
        std::erase_if(dropped_, [&](const Dropped& d) { return d.claim == claim || d.until <= now; });
        dropped_.push_back({claim, now + droppedLifetime});
    }

    // Whether the server's replay of a press our grab took types what the key types now: it hands a replayed press
    // on in the first group, and applications that read the group from the event type that group's character.
    bool replaysAsTyped(const XConnection::Grab& claim) REQUIRES(holdsMutex_) {
        if (claim.kind != XConnection::Grab::Kind::key || group_ == 0 || !holdsKeymap_) return true;
        holdsKeymap_->refresh();
        if (!holdsKeymap_->isValid() || group_ >= holdsKeymap_->groupCount()) return true;
        const auto same = [&](bool shift) {
            holdsMutex_.assertHeld();
            return holdsKeymap_->keysym(claim.code, 0, shift) == holdsKeymap_->keysym(claim.code, group_, shift);
        };
        if (claim.state == XCB_MOD_MASK_ANY) return same(false) && same(true);
        return same(claim.state & XCB_MOD_MASK_SHIFT);
    }

    // The group changed: keys held for another group that would be replayed as another character are let go of
    // before a key can come in it (our own switches are heard before the keys typed after them are let through),
    // the others held again. A key held for this group stays: its owner types it in its place when it lets it go.
    void followGroup(std::uint32_t group) {
        MutexLock lock(holdsMutex_);
        if (holdsClosed_ || !holdsKeymap_ || group == group_ || !x_->isConnected()) return;
        group_ = group;
        bool changed = false;
        for (const auto& [claim, states] : made_) {
            const auto madeIn = madeIn_.find(claim);
            const bool replays = replaysAsTyped(claim) || (madeIn != madeIn_.end() && madeIn->second == group);
            if (!replays && !suspended_.contains(claim)) {
                drop(claim, states);
                suspended_.insert(claim);
                changed = true;
            } else if (replays && suspended_.erase(claim)) {
                std::erase_if(dropped_, [&](const Dropped& d) { return d.claim == claim; });
                for (std::uint16_t state : states)
                    xcb_grab_key(x_->get(), 1, x_->root(), state, claim.code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
                changed = true;
            }
        }
        if (changed) xcb_flush(x_->get());
    }

    std::optional<std::uint32_t> serverGroup() {
        if (!x_->isConnected()) return std::nullopt;
        const auto state =
            reply(xcb_xkb_get_state_reply(x_->get(), xcb_xkb_get_state(x_->get(), XCB_XKB_ID_USE_CORE_KBD), nullptr));
        return state ? std::optional<std::uint32_t>(state->group) : std::nullopt;
    }

    // Grabs what is newly held and lets go of what no longer is; grabs that stay are not touched.
    void applyHolds(std::vector<TapHold> holds) {
        const std::uint16_t lockMask = modifiers_.lockMask();
        const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, modifiers_.numLock, lockMask};
        // Lock variants count as one combination among our own classes.
        std::map<XConnection::Grab, std::vector<std::uint16_t>> wanted;
        for (const TapHold& hold : holds) {
            std::vector<std::uint16_t> states;
            if (!hold.modifiers)
                states.push_back(XCB_MOD_MASK_ANY);
            else
                for (std::uint16_t lockBits : locks) states.push_back(modifiers_.stateFor(*hold.modifiers) | lockBits);
            const bool key = hold.kind == TapHold::Kind::key;
            const auto keycode = key ? KeyCodeTable::xKeycode(std::uint16_t(hold.code)) : std::nullopt;
            if (key && !keycode) continue;
            const std::uint8_t code = key ? *keycode : xButton(hold.code);
            const auto kind = key ? XConnection::Grab::Kind::key : XConnection::Grab::Kind::button;
            const std::uint16_t claimed =
                hold.modifiers ? modifiers_.stateFor(*hold.modifiers) : std::uint16_t(XCB_MOD_MASK_ANY);
            wanted[{kind, code, claimed}] = std::move(states);
        }
        // The owner's holds are for the group of the moment, which the reader may hear of only after them. Asked
        // only for grabs to be made, which wait for the server anyway.
        const bool makes = [&] {
            MutexLock lock(holdsMutex_);
            return std::ranges::any_of(wanted, [&](const auto& entry) {
                holdsMutex_.assertHeld();
                return !made_.contains(entry.first);
            });
        }();
        const std::optional<std::uint32_t> group = xkbEvents_ && makes ? serverGroup() : std::nullopt;
        std::vector<xcb_void_cookie_t> cookies;
        {
            MutexLock lock(holdsMutex_);
            if (holdsClosed_ || !x_->isConnected()) return;
            for (auto it = made_.begin(); it != made_.end();) {
                if (wanted.contains(it->first)) {
                    ++it;
                    continue;
                }
                drop(it->first, it->second);
                suspended_.erase(it->first);
                madeIn_.erase(it->first);
                x_->releaseGrab(it->first, this);
                it = made_.erase(it);
            }
            for (const auto& [claim, states] : wanted) {
                if (made_.contains(claim)) continue;
                std::erase_if(dropped_, [&](const Dropped& d) { return d.claim == claim; });
                if (!x_->claimGrab(claim, this)) {
                    Log::tap.notice("A key or button of an active tap is held by another of our taps or hot keys");
                    continue;
                }
                made_[claim] = states;
                madeIn_[claim] = group.value_or(group_);
                for (std::uint16_t state : states)
                    cookies.push_back(
                        claim.kind == XConnection::Grab::Kind::key
                            ? xcb_grab_key_checked(x_->get(), 1, x_->root(), state, claim.code, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_SYNC)
                            : xcb_grab_button_checked(
                                  x_->get(), 0, x_->root(), XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                  XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, claim.code, state));
            }
            options_.holds = std::move(holds);
        }
        xcb_flush(x_->get());
        for (auto cookie : cookies)
            if (const auto error = requestError(x_->get(), cookie))
                Log::tap.notice("A key or button of an active tap is held by another client: {}",
                                int(error->error_code));
    }

    // Whether a press is one our own grabs took.
    bool grabbed(TapHold::Kind kind, std::uint8_t code, std::uint16_t state) const {
        MutexLock lock(holdsMutex_);
        return std::any_of(made_.begin(), made_.end(), [&](const auto& entry) {
            holdsMutex_.assertHeld();
            return !suspended_.contains(entry.first) && takes(entry.first, kind, code, state);
        });
    }

    // Whether a press is one a grab we have just let go of took.
    bool tookAsDropped(TapHold::Kind kind, std::uint8_t code, std::uint16_t state) const {
        const auto now = SteadyClock::now();
        MutexLock lock(holdsMutex_);
        return std::any_of(dropped_.begin(), dropped_.end(),
                           [&](const Dropped& d) { return d.until > now && takes(d.claim, kind, code, state); });
    }

    bool takes(const XConnection::Grab& grab, TapHold::Kind kind, std::uint8_t code, std::uint16_t state) const {
        const auto wanted = kind == TapHold::Kind::key ? XConnection::Grab::Kind::key : XConnection::Grab::Kind::button;
        const std::uint16_t modifiers = state & 0xFF & ~modifiers_.lockMask();
        return grab.kind == wanted && grab.code == code && (grab.state == XCB_MOD_MASK_ANY || grab.state == modifiers);
    }

    // A keycode's key; a spare keycode another program mapped (as our poster does while a key is down)
    // is the key of its symbol, so that a program typing by symbol is heard too.
    std::optional<std::uint16_t> virtualKeyCode(std::uint8_t keycode) {
        if (const auto known = KeyCodeTable::virtualKeyCode(keycode)) return known;
        if (!keymap_ || !keymap_->isValid()) return std::nullopt;
        keymap_->refresh();
        return KeyCodeTable::virtualKeyCodeOfSymbol(keymap_->keysym(keycode, 0, false));
    }

    bool isHotKey(std::uint8_t keycode, std::uint16_t state) {
        return x_->isHotKey(keycode, std::uint16_t(state & 0xFF & ~modifiers_.lockMask()));
    }

    // What a key types with the modifiers of `state`, in the group the server last reported.
    std::u16string textOf(std::uint8_t keycode, std::uint16_t state) {
        if (!keymap_ || !keymap_->isValid()) return {};
        keymap_->refresh();
        return utf16(
            keymap_->text(keycode, keymap_->notifiedGroup(), state & XCB_MOD_MASK_SHIFT, state & XCB_MOD_MASK_LOCK));
    }

    // The server hands a press our grab held on with the group dropped from its state: applications that read the
    // group from the event type the first group's character. Read with the group its text was read with.
    bool passesAsAnother(const xcb_key_press_event_t& press) {
        if (!keymap_ || !keymap_->isValid()) return false;
        keymap_->refresh();
        const std::uint32_t group = keymap_->notifiedGroup();
        const bool shift = press.state & XCB_MOD_MASK_SHIFT, lock = press.state & XCB_MOD_MASK_LOCK;
        return group != 0 &&
               keymap_->text(press.detail, 0, shift, lock) != keymap_->text(press.detail, group, shift, lock);
    }

public:
    // A decision that takes too long: the event goes on, and the tap is disabled as the owner will hear.
    void expireHeld() {
        expectOnThread(x_->isReaderThread());
        if (awaited_ && awaited_->until <= SteadyClock::now()) {
            // No grab took it: the server had handed it on before the grab was in place. It went to its
            // application, and is heard as any other press.
            const Awaited recorded = *awaited_;
            awaited_.reset();
            passedOn_.push_back(recorded);
            if (passedOn_.size() > 16) passedOn_.pop_front();
            processDeviceEvent(recorded.press, recorded.own, false);
            replayDeferred();
        }
        // The recording never reached them: their grabs answered them long ago.
        std::erase_if(early_, [](const Early& early) { return early.until <= SteadyClock::now(); });
        std::vector<std::uint64_t> late;
        {
            MutexLock lock(shared_->mutex);
            for (const auto& held : shared_->pending)
                if (held.deadline <= SteadyClock::now()) late.push_back(held.id);
        }
        for (std::uint64_t id : late)
            if (shared_->answer(id, TapDecision::pass)) {
                Log::tap.error("An event tap kept a held event too long; the event was passed on");
                // Taken while the tap is still on, when nothing can go by unheard.
                const std::uint64_t missed = shared_->missed;
                bool wentOff = false;
                {
                    MutexLock lock(shared_->mutex);
                    if (shared_->enabled && !shared_->closed) {
                        shared_->takenBeforeOff = shared_->taken.load();
                        shared_->reportDue = true;
                        shared_->enabled = false;
                        wentOff = true;
                    }
                }
                if (wentOff) {
                    InputEvent disabled;
                    disabled.type = InputEventType::tapDisabledByTimeout;
                    deliver(disabled, std::nullopt, missed);
                }
            }
    }

    std::optional<SteadyClock::time_point> nextDeadline() {
        MutexLock lock(shared_->mutex);
        std::optional<SteadyClock::time_point> next;
        if (awaited_) next = awaited_->until;
        if (!early_.empty()) next = next ? std::min(*next, early_.front().until) : early_.front().until;
        for (const auto& held : shared_->pending) next = next ? std::min(*next, held.deadline) : held.deadline;
        return next;
    }

    // The recording stopped: nothing more will be heard.
    void recordingBroke() { shared_->enabled = false; }

private:
    // Whether the tap is on is asked only here, in order with the callbacks: the owner turns it back on from the
    // report that it went off, so whatever the report does not count as missed comes after and is heard. What was
    // taken before it went off comes ahead of the report and is heard too, as the key let go at the bound among it.
    // `missedBefore`: that report, with what was missed before the tap went off; it comes while the tap is off.
    void deliver(const InputEvent& event, std::optional<std::uint64_t> heldID,
                 std::optional<std::uint64_t> missedBefore = std::nullopt) {
        const std::uint64_t ticket = ++shared_->taken;
        executor_->post([shared = shared_, event = InputEvent(event), heldID, missedBefore, ticket]() mutable {
            const bool on = shared->enabled;
            const bool heard = !shared->closed && (on || missedBefore || ticket <= shared->takenBeforeOff);
            // A press let go while the callbacks before it ran (its bound passed) went on already: the callback
            // hears it as one that was not held, with nothing left to decide and nothing to wait for. So does one
            // still held while the tap is off, which lets every press go on at once.
            if (heldID && heard && !on) shared->answer(*heldID, TapDecision::pass);
            if (heldID && !shared->isPending(*heldID)) {
                event.held = false;
                heldID.reset();
            }
            if (missedBefore) event.missedNothing = shared->missed == *missedBefore;
            TapDecision decision = TapDecision::pass;
            if (heard) {
                try {
                    decision = shared->callback(event);
                } catch (...) {
                    Log::tap.error("An event tap callback failed; the event was passed on");
                    decision = TapDecision::pass;
                }
            } else if (!event.own) {
                ++shared->missed;
            }
            if (missedBefore) {
                MutexLock lock(shared->mutex);
                shared->reportDue = false;
            }
            if (heldID) shared->answer(*heldID, decision);
        });
    }

    struct Pointer {
        double x = 0, y = 0;
        std::uint16_t mask = 0;
    };
    Pointer queryPointer() {
        Pointer pointer;
        if (auto p = reply(xcb_query_pointer_reply(x_->get(), xcb_query_pointer(x_->get(), x_->root()), nullptr))) {
            pointer.x = p->root_x;
            pointer.y = p->root_y;
            pointer.mask = p->mask;
        }
        return pointer;
    }

    // A press one of our grabs holds.
    void handleHeld(const xcb_generic_event_t& event) {
        expectOnThread(x_->isReaderThread());
        const std::uint8_t type = event.response_type & 0x7F;
        if (xkbEvents_ && type == xkbEvents_ &&
            reinterpret_cast<const std::uint8_t*>(&event)[1] == XCB_XKB_STATE_NOTIFY)
            return followGroup(reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event).group);
        if (type != XCB_KEY_PRESS && type != XCB_BUTTON_PRESS) return;
        const bool keyboard = type == XCB_KEY_PRESS;
        // Key and button presses share their layout.
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(&event);
        // Other classes' grabs share the connection: only what our grabs hold is ours to answer.
        if (press->event != x_->root()) return;
        const auto kind = keyboard ? TapHold::Kind::key : TapHold::Kind::button;
        if (!grabbed(kind, press->detail, press->state)) {
            // Taken by a grab we let go of meanwhile: nobody else would answer it, and until then the
            // device waits. It goes on to its window and is heard as any other press.
            if (tookAsDropped(kind, press->detail, press->state)) replayDropped(keyboard);
            return;
        }
        if (keyboard) notePress(press->time);
        if (keyboard && typing_->isFenceHolding()) {
            // Our poster's key, which the raised fence took from the focused window: not held, and
            // heard where the recording puts it, which also tells whose it is.
            fencedArrived(*press);
            return;
        }
        // The press waits in its grab from now on, and is answered in time whatever the recording does.
        const std::uint64_t id = nextHeldID_++;
        {
            MutexLock lock(shared_->mutex);
            shared_->pending.push_back({id, keyboard, SteadyClock::now() + heldBound(keyboard),
                                        keyboard ? press->detail : std::uint8_t(0), press->time});
        }
        if (awaited_ && awaited_->code == press->detail && awaited_->time == press->time) {
            const std::uint64_t own = awaited_->own;
            awaited_.reset();
            hold(*press, keyboard, id, own);
            replayDeferred();
            return;
        }
        // A held press before it kept the device waiting longer than the recording waited for this one, which
        // went on as a press no grab took: it was heard already, and goes on now instead of at its bound.
        const auto passed = std::find_if(passedOn_.begin(), passedOn_.end(), [&](const Awaited& recorded) {
            return recorded.code == press->detail && recorded.time == press->time &&
                   ((recorded.press.response_type & 0x7F) == XCB_KEY_PRESS) == keyboard;
        });
        if (passed != passedOn_.end()) {
            passedOn_.erase(passed);
            shared_->answer(id, TapDecision::pass);
            return;
        }
        // The grab's connection can be ahead of the recording's: the keys pressed before this one may not
        // have been handed out yet. The owner hears of it where the recording puts it.
        early_.push_back({*press, keyboard, id, SteadyClock::now() + earlyLifetime});
        if (early_.size() > 16) early_.pop_front();
    }

    void replayDropped(bool keyboard) {
        MutexLock lock(shared_->mutex);
        // A press still held keeps the device: it is answered on its own.
        if (!x_->isConnected() || std::any_of(shared_->pending.begin(), shared_->pending.end(),
                                              [&](const Shared::Pending& held) { return held.keyboard == keyboard; }))
            return;
        xcb_allow_events(x_->get(), keyboard ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_REPLAY_POINTER, XCB_CURRENT_TIME);
        xcb_flush(x_->get());
    }

    // The recording reached a press whose grab came first: it is handed out now, after every key before it.
    bool takeEarly(bool keyboard, std::uint8_t code, std::uint32_t time, std::uint64_t own) {
        const auto found = std::find_if(early_.begin(), early_.end(), [&](const Early& early) {
            return early.keyboard == keyboard && early.press.detail == code && early.press.time == time;
        });
        if (found == early_.end()) return false;
        const Early early = *found;
        early_.erase(found);
        hold(early.press, early.keyboard, early.id, own);
        return true;
    }

    InputEvent keyInput(const xcb_key_press_event_t& press) {
        InputEvent input;
        input.type = InputEventType::keyDown;
        setLocation(input, press.root_x, press.root_y);
        input.flags = modifiers_.eventFlags(press.state);
        input.timestamp = press.time / 1000.0;
        input.keyCode = virtualKeyCode(press.detail).value_or(0xFFFF);
        input.autorepeat = down_.test(press.detail);
        down_.set(press.detail);
        input.text = textOf(press.detail, press.state);
        input.hotKey = isHotKey(press.detail, press.state);
        return input;
    }

    void hold(const xcb_key_press_event_t& event, bool keyboard, std::uint64_t id, std::uint64_t own) {
        const auto* press = &event;
        // The tap is off: the press goes on at once.
        const bool off = !shared_->enabled;
        if (off) shared_->answer(id, TapDecision::pass);
        InputEvent input;
        if (keyboard) {
            input = keyInput(*press);
            input.own = own != 0;
            input.passesAsAnother = !off && passesAsAnother(*press);
        } else {
            setLocation(input, press->root_x, press->root_y);
            input.flags = modifiers_.eventFlags(press->state);
            input.timestamp = press->time / 1000.0;
            input.buttonNumber = buttonNumber(press->detail);
            input.type = input.buttonNumber == 0   ? InputEventType::leftMouseDown
                         : input.buttonNumber == 1 ? InputEventType::rightMouseDown
                                                   : InputEventType::otherMouseDown;
            countClick(input.buttonNumber, press->time, press->root_x, press->root_y);
            input.clickCount = clicks_.count;
        }
        if (!wants(options_.events, input.type)) {
            shared_->answer(id, TapDecision::pass);
            return;
        }
        // Its bound ran out before the recording reached it, or the tap is off: it went on, and is heard as any
        // other press.
        if (off || !shared_->isPending(id)) {
            deliver(input, std::nullopt);
            return;
        }
        input.held = true;
        input.heldID = id;
        deliver(input, id);
    }

public:
    // One device event as the server processed it. The recording and the grabs come on two
    // connections: what the recording hears after a press our grabs hold waits until that press came
    // through its grab, so that the owner hears of a release after its press.
    // `own`: the number of our posters' sequence the press is of; 0 for another's.
    void handleDeviceEvent(const xcb_key_press_event_t& event, std::uint64_t own) {
        expectOnThread(x_->isReaderThread());
        // The recording hears presses as the server takes them, also those waiting behind a held key.
        if ((event.response_type & 0x7F) == XCB_KEY_PRESS) {
            notePress(event.time);
            const std::uint8_t fence = typing_->fenceKey();
            MutexLock lock(pressesMutex_);
            presses_.push_back({event.detail, event.time, fence && event.detail == fence, own});
            if (presses_.size() > 256) presses_.pop_front();
        }
        if (awaited_)
            deferred_.push_back({event, own});
        else
            processDeviceEvent(event, own);
    }

private:
    void notePress(std::uint32_t time) {
        // Server times wrap after 49 days; a newer press counts as newer across the wrap.
        const std::uint32_t last = lastKeyPress_.load();
        if (last == 0 || std::int32_t(time - last) > 0) lastKeyPress_ = time;
    }

    void fencedArrived(const xcb_key_press_event_t& press) {
        if (awaited_ && awaited_->code == press.detail && awaited_->time == press.time) {
            const Awaited recorded = *awaited_;
            awaited_.reset();
            deliverFenced(recorded.press, recorded.own);
            replayDeferred();
            return;
        }
        heldSeen_.push_back({press.detail, press.time, {}, press, 0});
        if (heldSeen_.size() > 16) heldSeen_.pop_front();
    }

    void deliverFenced(const xcb_key_press_event_t& press, std::uint64_t own) {
        InputEvent input = keyInput(press);
        input.own = own != 0;
        if (wants(options_.events, input.type)) deliver(input, std::nullopt);
    }

    // A recorded press our grab holds: its held twin may still be on its way.
    void awaitHeld(TapHold::Kind kind, const xcb_key_press_event_t& press, std::uint16_t state, std::uint64_t own) {
        const std::uint8_t code = press.detail;
        const std::uint32_t time = press.time;
        if (!grabbed(kind, code, state)) return;
        const auto seen = std::find_if(heldSeen_.begin(), heldSeen_.end(),
                                       [&](const Awaited& held) { return held.code == code && held.time == time; });
        if (seen != heldSeen_.end()) {
            const xcb_key_press_event_t fenced = seen->press;
            heldSeen_.erase(seen);
            deliverFenced(fenced, own);
            return;
        }
        awaited_ = Awaited{code, time, SteadyClock::now() + std::chrono::milliseconds(200), press, own};
    }

    void replayDeferred() {
        while (!awaited_ && !deferred_.empty()) {
            const auto deferred = deferred_.front();
            deferred_.pop_front();
            processDeviceEvent(deferred.event, deferred.own);
        }
    }

    // (Key, button and motion events share their layout.) `mayBeHeld` false: a press no grab of ours took.
    void processDeviceEvent(const xcb_key_press_event_t& event, std::uint64_t own, bool mayBeHeld = true) {
        const std::uint8_t kind = event.response_type & 0x7F;
        // Caps Lock a program turned off or on (ours, with a retype) comes with no key to toggle it here.
        if (keymap_)
            if (const auto lock = keymap_->takeRequestedCapsLock())
                state_ = *lock ? (state_ | XCB_MOD_MASK_LOCK) : (state_ & ~XCB_MOD_MASK_LOCK);
        const std::uint16_t stateBefore = state_;
        InputEvent input;
        setLocation(input, event.root_x, event.root_y);
        input.timestamp = event.time / 1000.0;
        const std::uint32_t detail = event.detail;
        using T = InputEventType;

        switch (kind) {
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE: {
                const bool down = kind == XCB_KEY_PRESS;
                const auto keyCode = virtualKeyCode(std::uint8_t(detail));
                trackModifierKey(std::uint8_t(detail), down);
                if (!keyCode) return;
                if (!down) down_.reset(detail);
                input.keyCode = *keyCode;
                input.own = own != 0;
                if (modifierFlagOfKey(*keyCode)) {
                    input.type = T::flagsChanged;
                    input.flags = modifiers_.eventFlags(state_);
                } else {
                    input.type = down ? T::keyDown : T::keyUp;
                    input.flags = modifiers_.eventFlags(stateBefore);
                    // A held key comes through its grab.
                    if (down && mayBeHeld && takeEarly(true, std::uint8_t(detail), event.time, own)) return;
                    if (down && mayBeHeld && grabbed(TapHold::Kind::key, std::uint8_t(detail), stateBefore)) {
                        awaitHeld(TapHold::Kind::key, event, stateBefore, own);
                        return;
                    }
                    if (down) {
                        input.autorepeat = down_.test(detail);
                        down_.set(detail);
                        input.text = textOf(std::uint8_t(detail), stateBefore);
                        input.hotKey = isHotKey(std::uint8_t(detail), stateBefore);
                    }
                }
                break;
            }
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE: {
                const bool down = kind == XCB_BUTTON_PRESS;
                input.flags = modifiers_.eventFlags(stateBefore);
                if (detail >= 4 && detail <= 7) {
                    if (!down) return;
                    input.type = T::scrollWheel;
                    input.scrollDeltaY = detail == 4 ? 1 : detail == 5 ? -1 : 0;
                    input.scrollDeltaX = detail == 6 ? 1 : detail == 7 ? -1 : 0;
                    break;
                }
                input.buttonNumber = buttonNumber(detail);
                if (input.buttonNumber < 0) return;
                const std::uint16_t buttonMask = std::uint16_t(XCB_BUTTON_MASK_1 << (detail - 1));
                if (detail <= 5) state_ = down ? (state_ | buttonMask) : (state_ & ~buttonMask);
                if (down) countClick(input.buttonNumber, event.time, event.root_x, event.root_y);
                input.clickCount = clicks_.count;
                const bool left = input.buttonNumber == 0, right = input.buttonNumber == 1;
                input.type = down ? (left    ? T::leftMouseDown
                                     : right ? T::rightMouseDown
                                             : T::otherMouseDown)
                                  : (left    ? T::leftMouseUp
                                     : right ? T::rightMouseUp
                                             : T::otherMouseUp);
                if (down && mayBeHeld && takeEarly(false, std::uint8_t(detail), event.time, 0)) return;
                if (down && mayBeHeld && grabbed(TapHold::Kind::button, std::uint8_t(detail), stateBefore)) {
                    awaitHeld(TapHold::Kind::button, event, stateBefore, 0);
                    return;
                }
                break;
            }
            case XCB_MOTION_NOTIFY: {
                input.flags = modifiers_.eventFlags(state_);
                if (state_ & XCB_BUTTON_MASK_1) {
                    input.type = T::leftMouseDragged;
                    input.buttonNumber = 0;
                } else if (state_ & XCB_BUTTON_MASK_3) {
                    input.type = T::rightMouseDragged;
                    input.buttonNumber = 1;
                } else if (state_ & XCB_BUTTON_MASK_2) {
                    input.type = T::otherMouseDragged;
                    input.buttonNumber = 2;
                } else {
                    input.type = T::mouseMoved;
                }
                if (input.type != T::mouseMoved) input.clickCount = clicks_.count;
                break;
            }
            default:
                return;
        }
        if (wants(options_.events, input.type)) deliver(input, std::nullopt);
    }

private:
    // The modifier state, kept from the recorded keys themselves.
    void trackModifierKey(std::uint8_t keycode, bool down) {
        // The key of that name may switch the layout instead (grp:caps_toggle), and another key may be Caps
        // Lock (caps:swapescape).
        if (keysymIs(keycode, state_ & XCB_MOD_MASK_SHIFT, {XKB_KEY_Caps_Lock}, 66)) {
            if (down) state_ ^= XCB_MOD_MASK_LOCK;  // it toggles on its press
            return;
        }
        std::uint16_t bit = 0;
        switch (keycode) {
            case 50:
            case 62:
                bit = XCB_MOD_MASK_SHIFT;
                break;
            case 37:
            case 105:
                bit = XCB_MOD_MASK_CONTROL;
                break;
            case 64:
            case 108:
                bit = modifiers_.alt;
                break;
            case 133:
            case 134:
                bit = modifiers_.super;
                break;
            default:
                // AltGr may sit on any key (Caps Lock, Menu, the Windows keys, the one by Left Shift).
                if (!keysymIs(keycode, false, {XKB_KEY_ISO_Level3_Shift, XKB_KEY_Mode_switch}, 92)) return;
                bit = modifiers_.level3;
                break;
        }
        state_ = down ? (state_ | bit) : (state_ & ~bit);
    }

    // Whether the key types one of `keysyms` in the current group; without a keymap, whether it is the key
    // that usually does.
    bool keysymIs(std::uint8_t keycode, bool shifted, std::initializer_list<xkb_keysym_t> keysyms,
                  std::uint8_t usualKey) {
        if (!keymap_ || !keymap_->isValid()) return keycode == usualKey;
        keymap_->refresh();
        return std::ranges::find(keysyms, keymap_->keysym(keycode, keymap_->notifiedGroup(), shifted)) != keysyms.end();
    }

    // Taps report global points; X gives root ones.
    void setLocation(InputEvent& input, std::int16_t rootX, std::int16_t rootY) {
        const Point p = x_->geometry().toGlobal(Point{double(rootX), double(rootY)});
        input.x = p.x;
        input.y = p.y;
    }

    // Presses of one button close in time and place count up; anything else starts again at one.
    void countClick(std::int64_t button, std::uint32_t time, double x, double y) {
        // The grab and the recording both see a held press: count it once.
        if (clicks_.count > 0 && clicks_.button == button && clicks_.time == time && clicks_.x == x && clicks_.y == y)
            return;
        const Pointer pointer{x, y, 0};
        const bool continues = clicks_.count > 0 && clicks_.button == button &&
                               time - clicks_.time <= std::uint32_t(config_.doubleClickInterval.count()) &&
                               std::abs(pointer.x - clicks_.x) <= config_.doubleClickDistance &&
                               std::abs(pointer.y - clicks_.y) <= config_.doubleClickDistance;
        clicks_ = {button, time, pointer.x, pointer.y, continues ? clicks_.count + 1 : 1};
    }

    EventTapOptions options_;
    XRecordEventTaps::Config config_;
    std::shared_ptr<XTypingProtocol> typing_;
    std::shared_ptr<XConnection> x_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<TaskQueue> executor_;
    std::shared_ptr<SerialQueue> ownQueue_;
    std::shared_ptr<XRecordEventTaps::Recorder> recorder_;
    std::shared_ptr<void> subscription_;
    mutable Mutex holdsMutex_;  // what is held: also options_.holds
    // Our grabs by their claim (without lock bits), with every lock variant made.
    std::map<XConnection::Grab, std::vector<std::uint16_t>> made_ GUARDED_BY(holdsMutex_);
    // Made, but let go of while the group is one their key would be replayed in as another character.
    std::set<XConnection::Grab> suspended_ GUARDED_BY(holdsMutex_);
    std::map<XConnection::Grab, std::uint32_t> madeIn_ GUARDED_BY(holdsMutex_);  // the group each was made in
    std::unique_ptr<XkbKeymap> holdsKeymap_ GUARDED_BY(holdsMutex_);  // its own: the reader refreshes `keymap_`
    std::uint32_t group_ GUARDED_BY(holdsMutex_) = 0;
    std::uint8_t xkbEvents_ = 0;  // the first XKB event code; set before any event is handled
    struct Dropped {
        XConnection::Grab claim;
        SteadyClock::time_point until;
    };
    static constexpr auto droppedLifetime = std::chrono::seconds(2);
    std::vector<Dropped> dropped_ GUARDED_BY(holdsMutex_);  // grabs let go of lately
    bool holdsClosed_ GUARDED_BY(holdsMutex_) = false;
    std::unique_ptr<XkbKeymap> keymap_;           // for what keys type
    std::bitset<256> down_;                       // keys down, as the presses and releases came
    std::atomic<std::uint32_t> lastKeyPress_{0};  // server milliseconds
    Mutex pressesMutex_;
    // The newest key presses, in the order the server took them.
    std::deque<XTypingProtocol::HeardPress> presses_ GUARDED_BY(pressesMutex_);
    std::uint16_t state_ = 0;  // modifiers and buttons down now
    XModifiers modifiers_;
    bool invalidated_ = false;
    std::atomic<std::uint64_t> nextHeldID_{1};
    struct Awaited {
        std::uint8_t code;
        std::uint32_t time;
        SteadyClock::time_point until;
        xcb_key_press_event_t press{};  // as recorded; fenced presses: as their grab had them
        std::uint64_t own = 0;
    };
    std::optional<Awaited> awaited_;  // a held press the recording heard before its grab did
    std::deque<Awaited> passedOn_;    // awaited presses whose grab was too late, heard as no grab's
    std::deque<Awaited> heldSeen_;    // fenced presses the recording has yet to hear
    struct Early {
        xcb_key_press_event_t press;  // key and button presses share their layout
        bool keyboard;
        std::uint64_t id;
        SteadyClock::time_point until;
    };
    static constexpr auto earlyLifetime = std::chrono::seconds(2);
    std::deque<Early> early_;  // held presses the recording has yet to reach
    struct Deferred {
        xcb_key_press_event_t event;
        std::uint64_t own;
    };
    std::deque<Deferred> deferred_;
    struct Clicks {
        std::int64_t button = -1;
        std::uint32_t time = 0;
        double x = 0, y = 0;
        std::int64_t count = 0;
    } clicks_;
};

}  // namespace

bool XRecordEventTaps::Recorder::begin() {
    if (!x_->isConnected()) return false;
    // The one connection of our own besides the shared one: RECORD sends its data as an endless reply.
    data_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(data_)) return false;
    context_ = xcb_generate_id(x_->get());
    xcb_record_range_t range{};
    range.device_events.first = XCB_KEY_PRESS;
    range.device_events.last = XCB_MOTION_NOTIFY;
    const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    if (requestError(x_->get(), xcb_record_create_context_checked(x_->get(), context_, 0, 1, 1, &clients, &range))) {
        context_ = 0;
        return false;
    }
    recording_ = xcb_record_enable_context(data_, context_);
    xcb_flush(data_);
    source_ = x_->addSource({xcb_get_file_descriptor(data_), [this] { serve(); }, [this] { return deadline(); }});
    return true;
}

void XRecordEventTaps::Recorder::serve() {
    MutexLock lock(mutex_);
    if (!broken_) {
        // Reading events pulls the recorded data in; it comes as replies to the one enabling request.
        while (xcb_generic_event_t* event = xcb_poll_for_event(data_)) std::free(event);
        void* data = nullptr;
        while (xcb_poll_for_reply(data_, recording_.sequence, &data, nullptr) && data) {
            handleRecorded(static_cast<xcb_record_enable_context_reply_t*>(data));
            std::free(data);
            data = nullptr;
        }
        if (xcb_connection_has_error(data_)) {
            Log::tap.error("The X connection of the event taps broke");
            broken_ = true;
            for (XRecordTap* tap : taps_) tap->recordingBroke();
        }
    }
    for (XRecordTap* tap : taps_) tap->expireHeld();
    letGoRepeatedKeys();
}

void XRecordEventTaps::Recorder::letGoRepeatedKeys() {
    const std::vector<std::uint8_t> repeated = late_->takeRepeated();
    if (repeated.empty() || !x_->isConnected()) return;
    {
        std::unique_lock sending = typing_->sendingLock();
        for (std::uint8_t code : repeated)
            xcb_test_fake_input(x_->get(), XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(x_->get());
    }
    Log::tap.notice("A key the server repeated behind its release while it was held was let go");
}

std::optional<std::chrono::steady_clock::time_point> XRecordEventTaps::Recorder::deadline() {
    MutexLock lock(mutex_);
    std::optional<std::chrono::steady_clock::time_point> next;
    for (XRecordTap* tap : taps_)
        if (const auto deadline = tap->nextDeadline()) next = next ? std::min(*next, *deadline) : *deadline;
    // A late key is watched for its repeat as soon as the recording brings it.
    if (late_->watching()) {
        const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        next = next ? std::min(*next, soon) : soon;
    }
    return next;
}

void XRecordEventTaps::Recorder::handleRecorded(const xcb_record_enable_context_reply_t* reply) {
    if (reply->category != 0) return;  // only what came from the server
    const std::uint8_t* data = xcb_record_enable_context_data(reply);
    const int length = xcb_record_enable_context_data_length(reply);
    for (int offset = 0; offset + 32 <= length; offset += 32) {
        const auto& event = *reinterpret_cast<const xcb_key_press_event_t*>(data + offset);
        const std::uint8_t type = event.response_type & 0x7F;
        std::uint64_t own = 0;
        if (type == XCB_KEY_PRESS)
            ownDown_[event.detail] = own = typing_->takeOwnPress(event.detail);
        else if (type == XCB_KEY_RELEASE)
            own = std::exchange(ownDown_[event.detail], 0);
        late_->heard(event);
        for (XRecordTap* tap : taps_) tap->handleDeviceEvent(event, own);
    }
}

XRecordEventTaps::XRecordEventTaps(std::shared_ptr<XTypingProtocol> typing, std::shared_ptr<TaskQueue> mainQueue)
    : XRecordEventTaps(std::move(typing), std::move(mainQueue), Config{}) {}

XRecordEventTaps::XRecordEventTaps(std::shared_ptr<XTypingProtocol> typing, std::shared_ptr<TaskQueue> mainQueue,
                                   Config config)
    : typing_(std::move(typing)), x_(typing_->connection()), mainQueue_(std::move(mainQueue)), config_(config) {}

XRecordEventTaps::~XRecordEventTaps() = default;

std::unique_ptr<EventTap> XRecordEventTaps::create(const EventTapOptions& options, Callback callback) {
    auto tap = std::make_unique<XRecordTap>(options, std::move(callback), typing_, mainQueue_, config_);
    const auto recorder = [this]() -> std::shared_ptr<Recorder> {
        MutexLock lock(mutex_);
        auto shared = recorder_.lock();
        if (!shared) recorder_ = shared = Recorder::start(typing_);
        return shared;
    };
    if (!tap->start(recorder)) {
        tap->invalidate();
        return nullptr;
    }
    return tap;
}

}  // namespace tekstush
