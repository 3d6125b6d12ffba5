/*
 * Turns key combinations into passive key grabs on the X root window and posts the id of a pressed
 * one to the main queue. Registration claims the combination on the shared connection first, then
 * asks the server, and records the grab only when both agree. Key events come back through the
 * connection's subscription into handle(), which matches them against the recorded grabs. The
 * mutex guards the grabs, the handler and the held-key state, since registration and events may
 * come from different threads.
 */
#include "Platform/Linux/XcbHotKeyRegistrar.h"

#include "Core/Foundation/Log.h"
#include "Platform/Linux/KeyCodeTable.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

#include <xcb/xcb.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <vector>

namespace tekstush {

XcbHotKeyRegistrar::XcbHotKeyRegistrar(std::shared_ptr<XConnection> x, std::shared_ptr<TaskQueue> mainQueue)
    : x_(std::move(x)), mainQueue_(std::move(mainQueue)) {
    if (!x_->isConnected()) {
        Log::hotKeys.error("No X display: global hot keys are unavailable");
        return;
    }
    xcb_connection_t* connection = x_->get();
    modifiers_ = x_->modifiers();
    x_->setHotKeyOwner(this);
    // Held keys then repeat as presses without releases, which tells a repeat from a new press.
    if (reply(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr))) {
        const std::uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        reply(xcb_xkb_per_client_flags_reply(
            connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0),
            nullptr));
    }
    // Subscribing comes last because handle() reads modifiers_, which must be filled in by then.
    subscription_ = x_->subscribe([this](const xcb_generic_event_t& event) { handle(event); });
}

XcbHotKeyRegistrar::~XcbHotKeyRegistrar() {
    // Events are cut off first, before the grabs they are matched against are given up.
    subscription_.reset();
    std::lock_guard lock(mutex_);
    if (x_->isConnected()) {
        for (const auto& [id, grab] : grabs_) ungrab(grab);
        xcb_flush(x_->get());
    }
    x_->releaseGrabs(this);
    // A key still held would leave the connection's flag set, since its release no longer reaches
    // handle().
    if (grabKey_ != 0) x_->setHotKeyHeld(false);
}

void XcbHotKeyRegistrar::setPressHandler(std::function<void(std::uint32_t id)> handler) {
    std::lock_guard lock(mutex_);
    // Posted tasks share this pointer, so a press already queued runs the handler it was posted
    // with even if another is set meanwhile.
    handler_ = std::make_shared<std::function<void(std::uint32_t)>>(std::move(handler));
}

std::expected<void, HotKeyRegistrarFailure> XcbHotKeyRegistrar::registerHotKey(std::uint32_t id, std::uint32_t keyCode,
                                                                               std::uint64_t modifiers) {
    // The range check comes before the narrowing below, where 0x10004 would turn into key code 4.
    if (!x_->isConnected() || keyCode > 0xFFFF)
        return std::unexpected(HotKeyRegistrarFailure{HotKeyRegistrarFailure::noSuchKeyStatus});
    const auto keycode = KeyCodeTable::xKeycode(std::uint16_t(keyCode));
    if (!keycode) return std::unexpected(HotKeyRegistrarFailure{HotKeyRegistrarFailure::noSuchKeyStatus});
    const Grab grab{*keycode, modifiers_.stateFor(modifiers)};
    // The server would let our second grab replace the first: refuse it as the system would.
    if (!x_->claimGrab({XConnection::Grab::Kind::key, grab.keycode, grab.state}, this))
        return std::unexpected(HotKeyRegistrarFailure{HotKeyRegistrarFailure::alreadyInUseStatus});
    {
        std::lock_guard lock(mutex_);
        for (const auto& [other, held] : grabs_)
            if (held == grab)
                return std::unexpected(HotKeyRegistrarFailure{HotKeyRegistrarFailure::alreadyInUseStatus});
    }
    xcb_connection_t* connection = x_->get();
    // Grabs match the modifier state exactly, so each lock state needs its own. With Control (4),
    // Caps Lock (2) and Num Lock on 16, the four states are 4, 6, 20 and 22.
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, modifiers_.numLock,
                                   std::uint16_t(XCB_MOD_MASK_LOCK | modifiers_.numLock)};
    // All four requests go out before the first answer is awaited, which saves waiting for the
    // server once per variant.
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t lockBits : locks)
        cookies.push_back(xcb_grab_key_checked(connection, 1, x_->root(), std::uint16_t(grab.state | lockBits),
                                               grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::int32_t status = 0;
    // Every cookie is checked even after a failure, but the first error decides the status. An
    // access error means that another client holds the combination.
    for (auto cookie : cookies)
        if (const auto error = requestError(connection, cookie); error && !status)
            status = error->error_code == XCB_ACCESS ? HotKeyRegistrarFailure::alreadyInUseStatus
                                                     : std::int32_t(error->error_code);
    if (status) {
        // Variants that did succeed belong to nobody now.
        ungrab(grab);
        xcb_flush(connection);
        x_->releaseGrab({XConnection::Grab::Kind::key, grab.keycode, grab.state}, this);
        return std::unexpected(HotKeyRegistrarFailure{status});
    }
    std::lock_guard lock(mutex_);
    grabs_[id] = grab;
    return {};
}

// Ungrabbing a variant that was never granted has no effect, so this also serves to undo a partly
// failed registration.
void XcbHotKeyRegistrar::ungrab(const Grab& grab) {
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, modifiers_.numLock,
                                   std::uint16_t(XCB_MOD_MASK_LOCK | modifiers_.numLock)};
    for (std::uint16_t lockBits : locks)
        xcb_ungrab_key(x_->get(), grab.keycode, x_->root(), std::uint16_t(grab.state | lockBits));
}

void XcbHotKeyRegistrar::unregisterHotKey(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto found = grabs_.find(id);
    if (found == grabs_.end()) return;
    ungrab(found->second);
    xcb_flush(x_->get());
    x_->releaseGrab({XConnection::Grab::Kind::key, found->second.keycode, found->second.state}, this);
    grabs_.erase(found);
}

void XcbHotKeyRegistrar::handle(const xcb_generic_event_t& event) {
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    const std::uint8_t type = event.response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    if (key.event != x_->root()) return;
    std::lock_guard lock(mutex_);
    if (type == XCB_KEY_RELEASE) {
        if (key.detail == grabKey_) {
            // The grab ends with the key that began it: other keys' releases go elsewhere from now on.
            down_.clear();
            grabKey_ = 0;
            x_->setHotKeyHeld(false);
        } else {
            down_.erase(key.detail);
        }
        return;
    }
    // Mouse buttons sit above the low eight bits and locks are ignored: 0x116 with lock bits 0x12
    // becomes 0x04, which matches a grab for Control.
    const std::uint16_t state = key.state & 0xFF & ~modifiers_.lockMask();
    const auto ours = std::find_if(grabs_.begin(), grabs_.end(), [&](const auto& entry) {
        return entry.second.keycode == key.detail && entry.second.state == state;
    });
    // Other classes' grabs share the connection: only a press of ours begins a grab of ours.
    if (grabKey_ == 0 && ours == grabs_.end()) return;
    if (!down_.insert(key.detail).second) return;  // a repeat of a held key
    // While a grab lasts, other keys arrive here too. They join down_, but the key that began the
    // grab stays the one that ends it.
    if (grabKey_ == 0) {
        grabKey_ = key.detail;
        x_->setHotKeyHeld(true);
    }
    if (ours != grabs_.end() && handler_) mainQueue_->post([handler = handler_, id = ours->first] { (*handler)(id); });
}

}  // namespace tekstush
