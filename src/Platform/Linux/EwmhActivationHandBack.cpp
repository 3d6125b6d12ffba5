/*
 * Remembers the last active window of another process and activates it again on request, at most
 * once for each time it was noted; without a connection both steps do nothing.
 */
#include "Platform/Linux/EwmhActivationHandBack.h"

#include "Platform/Linux/X11ActiveWindow.h"
#include "Platform/Linux/XReply.h"

#include <unistd.h>

#include <cstring>

namespace tekstush {

EwmhActivationHandBack::EwmhActivationHandBack(std::shared_ptr<XConnection> x) : x_(std::move(x)) {}

bool EwmhActivationHandBack::isOwn(std::uint32_t window) {
    xcb_connection_t* c = x_->get();
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, x_->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // A window without a process id counts as another's, so it can still be noted; the length test
    // also guards the four-byte copy.
    if (!r || xcb_get_property_value_length(r.get()) < 4) return false;
    std::uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(r.get()), sizeof pid);
    return pid == static_cast<std::uint32_t>(::getpid());
}

void EwmhActivationHandBack::noteActiveWindow() {
    if (!x_ || !x_->isConnected()) return;
    const auto window = activeWindow(x_->get(), x_->root(), ewmhAtoms(*x_));
    // When our own window is active, the earlier note stays.
    if (window && !isOwn(window)) noted_ = window;
}

void EwmhActivationHandBack::handBack() {
    if (!x_ || !x_->isConnected() || !noted_) return;
    xcb_connection_t* c = x_->get();
    const auto window = noted_;
    // Cleared before the window is checked, so one that is gone is not tried again.
    noted_ = 0;
    // A window that went away meanwhile is left alone: the window manager picks the next one itself.
    if (!reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr))) return;
    activateWindow(c, x_->root(), ewmhAtoms(*x_), window);
}

}  // namespace tekstush
