#include "Platform/Linux/XSecureInput.h"

#include "Core/Foundation/Log.h"
#include "Platform/Accessibility.h"
#include "Platform/Linux/X11ActiveWindow.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace tekstush {

namespace {

constexpr double focusTimeout = 0.1;
constexpr int eventWaitMs = 200;
// Far enough ahead of the server's clock to stay ahead while the request travels, and well within
// the half of the 32-bit millisecond clock that the server reads as "later".
constexpr std::uint32_t probeLead = 3'600'000;
constexpr auto timeReadInterval = std::chrono::minutes(10);
constexpr auto fieldAnswerLifetime = std::chrono::seconds(1);

}  // namespace

XSecureInput::XSecureInput(std::shared_ptr<XConnection> x, std::shared_ptr<Accessibility> accessibility)
    : x_(std::move(x)), accessibility_(std::move(accessibility)) {
    if (!x_->isConnected()) return;
    xcb_connection_t* connection = x_->get();
    // An unmapped window whose property changes give us the server's clock.
    window_ = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, 0, window_, x_->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    timeAtom_ = x_->atom("_TEKSTUSH_SERVER_TIME");
    subscription_ = x_->subscribe([this](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.window != window_ || notify.atom != timeAtom_) return;
        {
            std::lock_guard lock(timeMutex_);
            lastTime_ = notify.time;
            ++timesSeen_;
        }
        timeSeen_.notify_all();
    });
    xcb_flush(connection);
}

XSecureInput::~XSecureInput() {
    subscription_.reset();
    if (window_ && x_->isConnected()) {
        xcb_destroy_window(x_->get(), window_);
        xcb_flush(x_->get());
    }
}

std::optional<std::uint32_t> XSecureInput::serverTime() {
    // The server's clock runs as ours does: one reading carried forward spares every later check a
    // round trip through the reader thread. It is read again now and then in case the clocks drift.
    const auto now = std::chrono::steady_clock::now();
    if (anchor_ && now - anchor_->at < timeReadInterval)
        return anchor_->server +
               std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - anchor_->at).count());
    if (!timeAtom_ || x_->isReaderThread()) return std::nullopt;
    std::unique_lock lock(timeMutex_);
    const std::uint64_t before = timesSeen_;
    xcb_change_property(x_->get(), XCB_PROP_MODE_APPEND, window_, timeAtom_, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(x_->get());
    if (!timeSeen_.wait_for(lock, std::chrono::milliseconds(eventWaitMs), [&] { return timesSeen_ != before; }))
        return std::nullopt;
    anchor_ = Anchor{lastTime_, now};
    return lastTime_;
}

std::optional<bool> XSecureInput::isKeyboardGrabbedByAnotherClient() {
    std::lock_guard lock(mutex_);
    if (!x_->isConnected() || !probeIsSound_) return std::nullopt;
    // Our own hot key's grab began only because no other client held the keyboard, and none can take it
    // before that grab ends.
    if (x_->isHotKeyHeld()) return false;
    const auto now = serverTime();
    if (!now) return std::nullopt;
    xcb_connection_t* connection = x_->get();
    const auto grab = reply(xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, x_->root(), *now + probeLead, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!grab) return std::nullopt;
    switch (grab->status) {
        case XCB_GRAB_STATUS_ALREADY_GRABBED:
        case XCB_GRAB_STATUS_FROZEN:
            return true;
        case XCB_GRAB_STATUS_INVALID_TIME:
            return false;
        case XCB_GRAB_STATUS_SUCCESS:
            // This server checks the time after granting: the probe would steal the focus. Never again.
            xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
            xcb_flush(connection);
            probeIsSound_ = false;
            Log::app.error("The X server granted a keyboard grab dated in the future; keyboard grabs are not checked");
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

XSecureInput::Field XSecureInput::focusedField() {
    // With no window manager nothing says which application the keys go to (the focus may follow the
    // pointer), so a terminal or a password prompt cannot be told from another window.
    if (x_->isConnected() && !x_->isReaderThread()) {
        const bool managed = isWindowManaged(x_->get(), x_->root(), ewmhAtoms(*x_));
        if (lastManaged_.exchange(managed) && !managed)
            Log::layout.notice(
                "No window manager runs: which application the keys go to cannot be told, so typing "
                "is left alone until one runs");
        if (!managed) return Field::hidden;
    }
    if (!accessibility_) return Field::other;
    if (const auto element = accessibility_->systemFocusedElement(focusTimeout))
        return accessibility_->isSecureText(element->withTimeout(focusTimeout)).value_or(false) ? Field::password
                                                                                                : Field::other;
    // An application whose windows answer too slowly goes unnamed by the bus, and its window names it: it is
    // looked for on the bus all the same, as the registry itself answers that.
    auto pid = accessibility_->focusedApplicationPID(focusTimeout);
    if (!pid) pid = focusedWindowPID();
    const auto application = pid ? accessibility_->application(*pid, focusTimeout) : std::nullopt;
    // Started before this bus and not on it, it may have been on a bus that ended: applications do not move.
    const bool offAnEarlierBus =
        pid && !application && accessibility_->startedBeforeBus(*pid, focusTimeout).value_or(false);
    if (!offAnEarlierBus && (!application || !accessibility_->hidesContents(*application).value_or(false)))
        return Field::other;
    {
        std::lock_guard lock(mutex_);
        if (!hiddenLogged_.insert(*pid).second) return Field::hidden;
        if (hiddenLogged_.size() > 64) hiddenLogged_ = {*pid};
    }
    if (offAnEarlierBus)
        Log::layout.notice(
            "The application in front started before the accessibility bus or its registry and is not listed there: "
            "a password field there cannot be told from another field, so typing there is left alone");
    else
        Log::layout.notice(
            "The application in front (Chromium or Electron) keeps its contents off the accessibility bus: a "
            "password field there cannot be told from another field, so typing there is left alone");
    return Field::hidden;
}

std::optional<std::int32_t> XSecureInput::focusedWindowPID() {
    if (!x_->isConnected() || x_->isReaderThread()) return std::nullopt;
    xcb_connection_t* connection = x_->get();
    const auto focus = reply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus) return std::nullopt;
    const xcb_atom_t pidAtom = x_->atom("_NET_WM_PID");
    // The focus may rest on a child of the window that names its process.
    xcb_window_t window = focus->focus;
    for (int depth = 0;
         depth < 8 && window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != x_->root(); ++depth) {
        const auto property = reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (property && property->format == 32 && xcb_get_property_value_length(property.get()) == 4) {
            const auto pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
            return pid > 0 && pid <= 0x7FFFFFFF ? std::optional(std::int32_t(pid)) : std::nullopt;
        }
        const auto tree = reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree) return std::nullopt;
        window = tree->parent;
    }
    return std::nullopt;
}

bool XSecureInput::isPasswordFieldFocused() {
    return focusedField() == Field::password;
}

bool XSecureInput::isEnabled() {
    return fieldInFront() == Field::password;
}

XSecureInput::Field XSecureInput::recentFocusedField() {
    // Asking the focused application costs round trips through the bus, which an application busy with the
    // keys answers late, while the keys wait: while no application announced a focus change since the last
    // answer, that answer still holds.
    const auto moves = accessibility_ ? accessibility_->focusMoves() : std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        if (moves && field_ && field_->focusMoves == *moves && now - field_->at < fieldAnswerLifetime)
            return field_->field;
    }
    const Field field = focusedField();
    std::lock_guard lock(mutex_);
    if (moves)
        field_ = FieldAnswer{field, *moves, now};
    else
        field_.reset();
    return field;
}

XSecureInput::Field XSecureInput::fieldInFront() {
    if (isKeyboardGrabbedByAnotherClient().value_or(false)) return Field::password;
    return focusedField();
}

XSecureInput::Field XSecureInput::keysGoTo(bool keyHeld) {
    // While our own hot key is held, the keys go to its grab, not to the field.
    if (x_->isConnected() && x_->isHotKeyHeld()) return Field::password;
    // A passive grab of ours only takes a key while no client holds the keyboard; another key asks the server.
    if (!keyHeld && isKeyboardGrabbedByAnotherClient().value_or(false)) return Field::password;
    return recentFocusedField();
}

bool XSecureInput::isEnabledWhileHoldingKey() {
    return keysGoTo(true) == Field::password;
}

bool XSecureInput::isTypingPrivate(bool keyHeld) {
    return keysGoTo(keyHeld) != Field::other;
}

}  // namespace tekstush
