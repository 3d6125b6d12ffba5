#include "Platform/Linux/XSecureInput.h"

#include "Core/Foundation/Log.h"
#include "Platform/Accessibility.h"

#include <xcb/xcb.h>

#include <poll.h>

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

template <class T>
struct Freed {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Freed<T>>;

}  // namespace

XSecureInput::XSecureInput(std::shared_ptr<Accessibility> accessibility) : accessibility_(std::move(accessibility)) {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem || !it.data) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    root_ = it.data->root;
    // An unmapped window whose property changes give us the server's clock.
    window_ = xcb_generate_id(connection_);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, 0, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const char* name = "_TEKSTUSH_SERVER_TIME";
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    if (atom) timeAtom_ = atom->atom;
    xcb_flush(connection_);
}

XSecureInput::~XSecureInput() {
    if (connection_) xcb_disconnect(connection_);
}

std::optional<std::uint32_t> XSecureInput::serverTime() {
    if (!timeAtom_) return std::nullopt;
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, timeAtom_, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(eventWaitMs);
    for (;;) {
        while (auto* raw = xcb_poll_for_event(connection_)) {
            Reply<xcb_generic_event_t> event(raw);
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (notify->window == window_ && notify->atom == timeAtom_) return notify->time;
        }
        if (xcb_connection_has_error(connection_)) return std::nullopt;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

std::optional<bool> XSecureInput::isKeyboardGrabbedByAnotherClient() {
    std::lock_guard lock(mutex_);
    if (!connection_ || !probeIsSound_) return std::nullopt;
    const auto now = serverTime();
    if (!now) return std::nullopt;
    Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root_, *now + probeLead, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!reply) return std::nullopt;
    switch (reply->status) {
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
    case XCB_GRAB_STATUS_FROZEN: return true;
    case XCB_GRAB_STATUS_INVALID_TIME: return false;
    case XCB_GRAB_STATUS_SUCCESS:
        // This server checks the time after granting: the probe would steal the focus. Never again.
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        probeIsSound_ = false;
        Log::app.error("The X server granted a keyboard grab dated in the future; keyboard grabs are not checked");
        return std::nullopt;
    default: return std::nullopt;
    }
}

bool XSecureInput::isPasswordFieldFocused() {
    if (!accessibility_) return false;
    const auto element = accessibility_->systemFocusedElement(focusTimeout);
    return element && accessibility_->isSecureText(element->withTimeout(focusTimeout)).value_or(false);
}

bool XSecureInput::isEnabled() { return isKeyboardGrabbedByAnotherClient().value_or(false) || isPasswordFieldFocused(); }

}  // namespace tekstush
