#include "Platform/Linux/EwmhActivationHandBack.h"

#include "Platform/Linux/XReply.h"

#include <unistd.h>

#include <cstring>

namespace tekstush {

EwmhActivationHandBack::EwmhActivationHandBack(std::shared_ptr<XConnection> x) : x_(std::move(x)) {}

std::uint32_t EwmhActivationHandBack::windowProperty(std::uint32_t window, std::string_view name) {
    xcb_connection_t* c = x_->get();
    auto r = reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, x_->atom(name), XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!r || r->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(r.get()) < 4) return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(r.get()), sizeof value);
    return value;
}

bool EwmhActivationHandBack::isManaged() {
    // A window manager that ended leaves its check property on the root: one runs only while the window
    // named there names itself.
    const auto check = windowProperty(x_->root(), "_NET_SUPPORTING_WM_CHECK");
    return check && windowProperty(check, "_NET_SUPPORTING_WM_CHECK") == check;
}

std::uint32_t EwmhActivationHandBack::activeWindow() {
    xcb_connection_t* c = x_->get();
    if (!isManaged()) {
        auto focus = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        const bool window = focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT &&
                            focus->focus != x_->root();
        return window ? focus->focus : 0;
    }
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!r || r->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(r.get()) < 4) return 0;
    std::uint32_t window = 0;
    std::memcpy(&window, xcb_get_property_value(r.get()), sizeof window);
    return window;
}

bool EwmhActivationHandBack::isOwn(std::uint32_t window) {
    xcb_connection_t* c = x_->get();
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, x_->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.get()) < 4) return false;
    std::uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(r.get()), sizeof pid);
    return pid == static_cast<std::uint32_t>(::getpid());
}

void EwmhActivationHandBack::noteActiveWindow() {
    if (!x_ || !x_->isConnected()) return;
    const auto window = activeWindow();
    if (window && !isOwn(window)) noted_ = window;
}

void EwmhActivationHandBack::handBack() {
    if (!x_ || !x_->isConnected() || !noted_) return;
    xcb_connection_t* c = x_->get();
    const auto window = noted_;
    noted_ = 0;
    // A window that went away meanwhile is left alone: the window manager picks the next one itself.
    if (!reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr))) return;
    if (!isManaged()) {
        // Nobody else gives the keyboard back: without it, keys would go to no window at all.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(c);
        return;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x_->atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // from a pager: the user chose it, so focus-stealing rules do not apply
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, x_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

}  // namespace tekstush
