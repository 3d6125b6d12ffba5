#include "Platform/Linux/XRecordEventTaps.h"

#include "Core/Foundation/Log.h"
#include "Platform/KeyPoster.h"
#include "Platform/Linux/KeyCodeTable.h"
#include "Platform/Linux/XModifiers.h"

#include <xcb/xcb.h>
#include <xcb/record.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace tekstush {
namespace {

using Clock = std::chrono::steady_clock;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> reply(T* value) {
    return Reply<T>(value, &std::free);
}

bool wants(std::uint64_t mask, InputEventType type) {
    const auto raw = static_cast<std::uint32_t>(type);
    return raw < 64 && (mask & (std::uint64_t(1) << raw));
}

// X buttons <-> button numbers: 1 left, 3 right, 2 middle, 8 and up the side buttons (4 to 7 scroll).
std::int64_t buttonNumber(std::uint32_t xButton) {
    switch (xButton) {
        case 1: return 0;
        case 3: return 1;
        case 2: return 2;
        default: return xButton >= 8 ? std::int64_t(xButton) - 5 : -1;
    }
}
std::uint8_t xButton(std::uint32_t number) {
    switch (number) {
        case 0: return 1;
        case 1: return 3;
        case 2: return 2;
        default: return std::uint8_t(number + 5);
    }
}

// The flag a modifier key stands for (virtual key codes of the left and right keys).
std::uint64_t modifierFlagOfKey(std::uint16_t keyCode) {
    switch (keyCode) {
        case 55: case 54: return KeyEventFlags::command;
        case 56: case 60: return KeyEventFlags::shift;
        case 58: case 61: return KeyEventFlags::option;
        case 59: case 62: return KeyEventFlags::control;
        case 57: return 0x10000;  // Caps Lock
        default: return 0;
    }
}

// What callbacks and the reader share; outlives the tap for callbacks still queued.
struct Shared {
    EventTaps::Callback callback;
    std::atomic<bool> enabled{false};
    std::atomic<bool> closed{false};

    std::mutex mutex;  // the connection's grab answers and `pending`
    xcb_connection_t* connection = nullptr;
    struct Pending {
        std::uint64_t id;
        bool keyboard;
        Clock::time_point deadline;
    };
    std::vector<Pending> pending;

    // Answers a held event once; false when it was answered already.
    bool answer(std::uint64_t id, TapDecision decision) {
        std::lock_guard lock(mutex);
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->id != id) continue;
            const bool pass = decision == TapDecision::pass;
            const std::uint8_t mode = it->keyboard ? (pass ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_ASYNC_KEYBOARD)
                                                   : (pass ? XCB_ALLOW_REPLAY_POINTER : XCB_ALLOW_ASYNC_POINTER);
            pending.erase(it);
            if (!closed) {
                xcb_allow_events(connection, mode, XCB_CURRENT_TIME);
                xcb_flush(connection);
            }
            return true;
        }
        return false;
    }
};

class XRecordTap final : public EventTap {
public:
    XRecordTap(const EventTapOptions& options, EventTaps::Callback callback, std::shared_ptr<TaskQueue> mainQueue,
              const XRecordEventTaps::Config& config)
        : options_(options), config_(config) {
        shared_ = std::make_shared<Shared>();
        shared_->callback = std::move(callback);
        if (options_.threadName) {
            ownQueue_ = std::make_shared<SerialQueue>(*options_.threadName);
            executor_ = ownQueue_;
        } else {
            executor_ = std::move(mainQueue);
        }
        if (!options_.active) options_.holds.clear();
    }

    ~XRecordTap() override { invalidate(); }

    bool start() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return false;
        shared_->connection = connection_;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const auto* extension = xcb_get_extension_data(connection_, &xcb_record_id);
        if (!extension || !extension->present) return false;
        modifiers_ = XModifiers::read(connection_);
        const Pointer initial = queryPointer();
        state_ = initial.mask;

        // The recording runs on a second connection, which it keeps busy.
        data_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(data_)) return false;
        context_ = xcb_generate_id(connection_);
        xcb_record_range_t range{};
        range.device_events.first = XCB_KEY_PRESS;
        range.device_events.last = XCB_MOTION_NOTIFY;
        const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
        if (auto error = xcb_request_check(connection_, xcb_record_create_context_checked(connection_, context_, 0, 1, 1,
                                                                                          &clients, &range))) {
            std::free(error);
            return false;
        }
        recording_ = xcb_record_enable_context(data_, context_);
        xcb_flush(data_);
        grabHolds();
        stopFD_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "tekstush-tap");
            run();
        });
        return true;
    }

    bool isEnabled() const override { return shared_->enabled && !shared_->closed; }
    void enable() override {
        if (!shared_->closed) shared_->enabled = true;
    }

    void invalidate() override {
        if (invalidated_) return;
        invalidated_ = true;
        // From here on the reader passes every held press straight on.
        shared_->enabled = false;
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            (void)!write(stopFD_, &one, sizeof one);
            thread_.join();
        }
        {
            // Nothing stays held, and no press the grabs took is lost: whatever waits for a decision, and
            // whatever the server sent that the reader did not read, goes on to its window.
            std::lock_guard lock(shared_->mutex);
            if (connection_ && !xcb_connection_has_error(connection_)) {
                std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
                while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                    const std::uint8_t type = event->response_type & 0x7F;
                    if (type == XCB_KEY_PRESS) xcb_allow_events(connection_, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
                    if (type == XCB_BUTTON_PRESS) xcb_allow_events(connection_, XCB_ALLOW_REPLAY_POINTER, XCB_CURRENT_TIME);
                    std::free(event);
                }
                for (const auto& held : shared_->pending)
                    xcb_allow_events(connection_, held.keyboard ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_REPLAY_POINTER,
                                     XCB_CURRENT_TIME);
                // The replay done before the connection goes.
                std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
            }
            shared_->pending.clear();
            shared_->closed = true;
        }
        if (stopFD_ >= 0) close(stopFD_);
        stopFD_ = -1;
        // Closing the connections drops the grabs and the recording.
        if (connection_ && context_) {
            xcb_record_disable_context(connection_, context_);
            xcb_record_free_context(connection_, context_);
            xcb_flush(connection_);
        }
        if (data_) xcb_disconnect(data_);
        data_ = nullptr;
        if (connection_) xcb_disconnect(connection_);
        connection_ = nullptr;
        ownQueue_.reset();
    }

private:
    void grabHolds() {
        const std::uint16_t lockMask = modifiers_.lockMask();
        const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, modifiers_.numLock, lockMask};
        std::vector<xcb_void_cookie_t> cookies;
        for (const TapHold& hold : options_.holds) {
            std::vector<std::uint16_t> states;
            if (!hold.modifiers)
                states.push_back(XCB_MOD_MASK_ANY);
            else
                for (std::uint16_t lockBits : locks) states.push_back(modifiers_.stateFor(*hold.modifiers) | lockBits);
            for (std::uint16_t state : states) {
                if (hold.kind == TapHold::Kind::key) {
                    const auto keycode = KeyCodeTable::xKeycode(std::uint16_t(hold.code));
                    if (!keycode) continue;
                    cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, state, *keycode, XCB_GRAB_MODE_ASYNC,
                                                           XCB_GRAB_MODE_SYNC));
                } else {
                    cookies.push_back(xcb_grab_button_checked(
                        connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                        XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, xButton(hold.code), state));
                }
            }
        }
        for (auto cookie : cookies)
            if (auto error = xcb_request_check(connection_, cookie)) {
                Log::tap.notice("A key or button of an active tap is held by another client: {}", int(error->error_code));
                std::free(error);
            }
    }

    void run() {
        pollfd fds[] = {{xcb_get_file_descriptor(connection_), POLLIN, 0},
                        {xcb_get_file_descriptor(data_), POLLIN, 0},
                        {stopFD_, POLLIN, 0}};
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                handleHeld(event);
                std::free(event);
            }
            // Reading events pulls the recorded data in; it comes as replies to the one enabling request.
            while (xcb_generic_event_t* event = xcb_poll_for_event(data_)) std::free(event);
            void* data = nullptr;
            while (xcb_poll_for_reply(data_, recording_.sequence, &data, nullptr) && data) {
                handleRecorded(static_cast<xcb_record_enable_context_reply_t*>(data));
                std::free(data);
                data = nullptr;
            }
            if (xcb_connection_has_error(connection_) || xcb_connection_has_error(data_)) {
                Log::tap.error("The X connection of an event tap broke");
                shared_->enabled = false;
                return;
            }
            int timeout = -1;
            {
                std::lock_guard lock(shared_->mutex);
                for (const auto& held : shared_->pending) {
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(held.deadline - Clock::now()).count();
                    timeout = timeout < 0 ? int(std::max<long>(left, 0)) : std::min(timeout, int(std::max<long>(left, 0)));
                }
            }
            if (poll(fds, 3, timeout) < 0 && errno != EINTR) return;
            if (fds[2].revents) return;
            expireHeld();
        }
    }

    // A decision that takes too long: the event goes on, and the tap is disabled as the owner will hear.
    void expireHeld() {
        std::vector<std::uint64_t> late;
        {
            std::lock_guard lock(shared_->mutex);
            for (const auto& held : shared_->pending)
                if (held.deadline <= Clock::now()) late.push_back(held.id);
        }
        for (std::uint64_t id : late)
            if (shared_->answer(id, TapDecision::pass)) {
                Log::tap.error("An event tap kept a held event too long; the event was passed on");
                if (shared_->enabled.exchange(false)) {
                    InputEvent disabled;
                    disabled.type = InputEventType::tapDisabledByTimeout;
                    deliver(disabled, std::nullopt, true);
                }
            }
    }

    void deliver(const InputEvent& event, std::optional<std::uint64_t> heldID, bool evenWhenDisabled = false) {
        executor_->post([shared = shared_, event, heldID, evenWhenDisabled] {
            TapDecision decision = TapDecision::pass;
            if (!shared->closed && (shared->enabled || evenWhenDisabled)) {
                try {
                    decision = shared->callback(event);
                } catch (...) {
                    Log::tap.error("An event tap callback failed; the event was passed on");
                    decision = TapDecision::pass;
                }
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
        if (auto p = reply(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr))) {
            pointer.x = p->root_x;
            pointer.y = p->root_y;
            pointer.mask = p->mask;
        }
        return pointer;
    }

    bool holdMatches(TapHold::Kind kind, std::uint32_t code, std::uint16_t state) const {
        const std::uint16_t modifiers = state & 0xFF & ~modifiers_.lockMask();
        for (const TapHold& hold : options_.holds) {
            if (hold.kind != kind) continue;
            const bool sameCode = kind == TapHold::Kind::key ? KeyCodeTable::xKeycode(std::uint16_t(hold.code)) == code
                                                             : xButton(hold.code) == code;
            if (sameCode && (!hold.modifiers || modifiers_.stateFor(*hold.modifiers) == modifiers)) return true;
        }
        return false;
    }

    // A press one of our grabs holds.
    void handleHeld(const xcb_generic_event_t* event) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (type != XCB_KEY_PRESS && type != XCB_BUTTON_PRESS) return;
        const bool keyboard = type == XCB_KEY_PRESS;
        // Key and button presses share their layout.
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        const std::uint64_t id = nextHeldID_++;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->pending.push_back({id, keyboard, Clock::now() + config_.holdTimeout});
        }
        if (!shared_->enabled) {
            shared_->answer(id, TapDecision::pass);
            return;
        }
        InputEvent input;
        input.x = press->root_x;
        input.y = press->root_y;
        input.flags = modifiers_.eventFlags(press->state);
        input.timestamp = press->time / 1000.0;
        if (keyboard) {
            input.type = InputEventType::keyDown;
            input.keyCode = KeyCodeTable::virtualKeyCode(press->detail).value_or(0xFFFF);
        } else {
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
        deliver(input, id);
    }

    void handleRecorded(const xcb_record_enable_context_reply_t* reply) {
        if (reply->category != 0) return;  // only what came from the server
        const std::uint8_t* data = xcb_record_enable_context_data(reply);
        const int length = xcb_record_enable_context_data_length(reply);
        for (int offset = 0; offset + 32 <= length; offset += 32)
            handleDeviceEvent(*reinterpret_cast<const xcb_key_press_event_t*>(data + offset));
    }

    // One device event as the server processed it (key, button and motion events share their layout).
    void handleDeviceEvent(const xcb_key_press_event_t& event) {
        const std::uint8_t kind = event.response_type & 0x7F;
        const std::uint16_t stateBefore = state_;
        InputEvent input;
        input.x = event.root_x;
        input.y = event.root_y;
        input.timestamp = event.time / 1000.0;
        const std::uint32_t detail = event.detail;
        using T = InputEventType;

        switch (kind) {
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE: {
                const bool down = kind == XCB_KEY_PRESS;
                const auto keyCode = KeyCodeTable::virtualKeyCode(std::uint8_t(detail));
                trackModifierKey(std::uint8_t(detail), down);
                if (!keyCode) return;
                input.keyCode = *keyCode;
                if (modifierFlagOfKey(*keyCode)) {
                    input.type = T::flagsChanged;
                    input.flags = modifiers_.eventFlags(state_);
                } else {
                    input.type = down ? T::keyDown : T::keyUp;
                    input.flags = modifiers_.eventFlags(stateBefore);
                    // A held key comes through its grab.
                    if (down && holdMatches(TapHold::Kind::key, detail, stateBefore)) return;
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
                input.type = down ? (left ? T::leftMouseDown : right ? T::rightMouseDown : T::otherMouseDown)
                                  : (left ? T::leftMouseUp : right ? T::rightMouseUp : T::otherMouseUp);
                if (down && holdMatches(TapHold::Kind::button, detail, stateBefore)) return;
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
            default: return;
        }
        if (shared_->enabled && wants(options_.events, input.type)) deliver(input, std::nullopt);
    }

    // The modifier state, kept from the recorded keys themselves.
    void trackModifierKey(std::uint8_t keycode, bool down) {
        std::uint16_t bit = 0;
        switch (keycode) {
            case 50: case 62: bit = XCB_MOD_MASK_SHIFT; break;
            case 37: case 105: bit = XCB_MOD_MASK_CONTROL; break;
            case 64: case 108: bit = modifiers_.alt; break;
            case 133: case 134: bit = modifiers_.super; break;
            case 66:  // Caps Lock toggles on its press
                if (down) state_ ^= XCB_MOD_MASK_LOCK;
                return;
            default: return;
        }
        state_ = down ? (state_ | bit) : (state_ & ~bit);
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
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<TaskQueue> executor_;
    std::shared_ptr<SerialQueue> ownQueue_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_connection_t* data_ = nullptr;
    xcb_record_context_t context_ = 0;
    xcb_record_enable_context_cookie_t recording_{};
    std::uint16_t state_ = 0;  // modifiers and buttons down now
    XModifiers modifiers_;
    int stopFD_ = -1;
    std::thread thread_;
    bool invalidated_ = false;
    std::uint64_t nextHeldID_ = 1;
    struct Clicks {
        std::int64_t button = -1;
        std::uint32_t time = 0;
        double x = 0, y = 0;
        std::int64_t count = 0;
    } clicks_;
};

}  // namespace

XRecordEventTaps::XRecordEventTaps(std::shared_ptr<TaskQueue> mainQueue) : XRecordEventTaps(std::move(mainQueue), Config{}) {}

XRecordEventTaps::XRecordEventTaps(std::shared_ptr<TaskQueue> mainQueue, Config config)
    : mainQueue_(std::move(mainQueue)), config_(config) {}

std::unique_ptr<EventTap> XRecordEventTaps::create(const EventTapOptions& options, Callback callback) {
    auto tap = std::make_unique<XRecordTap>(options, std::move(callback), mainQueue_, config_);
    if (!tap->start()) {
        tap->invalidate();
        return nullptr;
    }
    return tap;
}

}  // namespace tekstush
