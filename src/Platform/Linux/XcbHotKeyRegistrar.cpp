#include "Platform/Linux/XcbHotKeyRegistrar.h"

#include "Core/Foundation/Log.h"
#include "Platform/Linux/HotKeyGrab.h"
#include "Platform/Linux/KeyCodeTable.h"

#include <xcb/xcb.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tekstush {

XcbHotKeyRegistrar::XcbHotKeyRegistrar(std::shared_ptr<TaskQueue> mainQueue) : mainQueue_(std::move(mainQueue)) {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) {
        Log::hotKeys.error("No X display: global hot keys are unavailable");
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    modifiers_ = XModifiers::read(connection_);
    // Held keys then repeat as presses without releases, which tells a repeat from a new press.
    if (auto xkb = xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr)) {
        std::free(xkb);
        const std::uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        std::free(xcb_xkb_per_client_flags_reply(
            connection_,
            xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0),
            nullptr));
    }
    stopFD_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

XcbHotKeyRegistrar::~XcbHotKeyRegistrar() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)!write(stopFD_, &one, sizeof one);
        thread_.join();
    }
    if (stopFD_ >= 0) close(stopFD_);
    if (grabKey_ != 0) HotKeyGrab::setHeld(false);
    // Closing the connection releases every grab it made.
    if (connection_) xcb_disconnect(connection_);
}

void XcbHotKeyRegistrar::setPressHandler(std::function<void(std::uint32_t id)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::make_shared<std::function<void(std::uint32_t)>>(std::move(handler));
}

std::expected<void, HotKeyRegistrarFailure> XcbHotKeyRegistrar::registerHotKey(std::uint32_t id, std::uint32_t keyCode,
                                                                               std::uint64_t modifiers) {
    if (!connection_ || xcb_connection_has_error(connection_) || keyCode > 0xFFFF)
        return std::unexpected(HotKeyRegistrarFailure{HotKeyRegistrarFailure::noSuchKeyStatus});
    const auto keycode = KeyCodeTable::xKeycode(std::uint16_t(keyCode));
    if (!keycode) return std::unexpected(HotKeyRegistrarFailure{HotKeyRegistrarFailure::noSuchKeyStatus});
    const Grab grab{*keycode, modifiers_.stateFor(modifiers)};
    {
        // The server would let our second grab replace the first: refuse it as the system would.
        std::lock_guard lock(mutex_);
        for (const auto& [other, held] : grabs_)
            if (held == grab) return std::unexpected(HotKeyRegistrarFailure{HotKeyRegistrarFailure::alreadyInUseStatus});
    }
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, modifiers_.numLock,
                                   std::uint16_t(XCB_MOD_MASK_LOCK | modifiers_.numLock)};
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t lockBits : locks)
        cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, std::uint16_t(grab.state | lockBits), grab.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::int32_t status = 0;
    for (auto cookie : cookies)
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            if (!status)
                status = error->error_code == XCB_ACCESS ? HotKeyRegistrarFailure::alreadyInUseStatus
                                                         : std::int32_t(error->error_code);
            std::free(error);
        }
    if (status) {
        // Variants that did succeed belong to nobody now.
        ungrab(grab);
        xcb_flush(connection_);
        return std::unexpected(HotKeyRegistrarFailure{status});
    }
    std::lock_guard lock(mutex_);
    grabs_[id] = grab;
    return {};
}

void XcbHotKeyRegistrar::ungrab(const Grab& grab) {
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, modifiers_.numLock,
                                   std::uint16_t(XCB_MOD_MASK_LOCK | modifiers_.numLock)};
    for (std::uint16_t lockBits : locks)
        xcb_ungrab_key(connection_, grab.keycode, root_, std::uint16_t(grab.state | lockBits));
}

void XcbHotKeyRegistrar::unregisterHotKey(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto found = grabs_.find(id);
    if (found == grabs_.end()) return;
    ungrab(found->second);
    xcb_flush(connection_);
    grabs_.erase(found);
}

void XcbHotKeyRegistrar::run() {
    pollfd fds[] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {stopFD_, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handle(event);
            std::free(event);
        }
        if (xcb_connection_has_error(connection_)) {
            Log::hotKeys.error("The X connection of the hot keys broke");
            return;
        }
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
    }
}

void XcbHotKeyRegistrar::handle(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    std::lock_guard lock(mutex_);
    if (type == XCB_KEY_RELEASE) {
        if (key->detail == grabKey_) {
            // The grab ends with the key that began it: other keys' releases go elsewhere from now on.
            down_.clear();
            grabKey_ = 0;
            HotKeyGrab::setHeld(false);
        } else {
            down_.erase(key->detail);
        }
        return;
    }
    if (!down_.insert(key->detail).second) return;  // a repeat of a held key
    if (grabKey_ == 0) {
        grabKey_ = key->detail;
        HotKeyGrab::setHeld(true);
    }
    const std::uint16_t state = key->state & 0xFF & ~modifiers_.lockMask();
    for (const auto& [id, grab] : grabs_)
        if (grab.keycode == key->detail && grab.state == state) {
            if (handler_) mainQueue_->post([handler = handler_, id = id] { (*handler)(id); });
            return;
        }
}

}  // namespace tekstush
