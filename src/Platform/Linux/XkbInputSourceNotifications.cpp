/*
 * Turns XKB events into calls of the registered observers on the main queue. The connection's
 * subscription passes events to handle, which picks the kind of notification; notify then posts at
 * most one pending delivery per kind, and that delivery calls the handlers. The observer table is
 * shared: observations and queued deliveries hold it weakly, so either may outlive the object that
 * made them.
 */
#include "Platform/Linux/XkbInputSourceNotifications.h"

#include "Core/Foundation/Log.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

#include <xcb/xcb.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <atomic>
#include <vector>

namespace tekstush {

struct XkbInputSourceNotifications::Observers {
    std::mutex mutex;
    // Ordered by id, so handlers run in the order they were registered. Each handler is shared, so
    // a delivery can keep it alive while its entry is erased.
    std::map<int, std::pair<InputSourceNotification, std::shared_ptr<std::function<void()>>>> entries;
    int nextID = 0;
    // One queued delivery per kind at a time.
    std::atomic<bool> queued[2] = {false, false};
};

namespace {

class XkbObservation final : public InputSourceNotifications::Observation {
public:
    XkbObservation(std::weak_ptr<XkbInputSourceNotifications::Observers> observers, int id)
        : observers_(std::move(observers)), id_(id) {}
    ~XkbObservation() override;

private:
    std::weak_ptr<XkbInputSourceNotifications::Observers> observers_;
    int id_;
};

}  // namespace

XkbInputSourceNotifications::XkbInputSourceNotifications(std::shared_ptr<XConnection> x,
                                                         std::shared_ptr<TaskQueue> mainQueue)
    : x_(std::move(x)), mainQueue_(std::move(mainQueue)), observers_(std::make_shared<Observers>()) {
    if (!x_->isConnected()) return;
    xcb_connection_t* connection = x_->get();
    // The server wants this request before any other XKB request of a client, so it comes ahead of
    // the event selection.
    const auto used = reply(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    const auto* extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!used || !used->supported || !extension || !extension->present) {
        Log::layout.error("No XKB: keyboard layout changes are not heard");
        return;
    }
    eventBase_ = extension->first_event;
    // Subscribed before the events are selected, so the first one finds its handler, and after
    // eventBase_ is set, since handle compares with it.
    subscription_ = x_->subscribe([this](const xcb_generic_event_t& event) { handle(event); });
    // Only these kinds change: other classes select other XKB events on the same connection.
    const std::uint16_t events =
        XCB_XKB_EVENT_TYPE_STATE_NOTIFY | XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_NAMES_NOTIFY;
    // The same mask says which kinds are affected and which are selected in full, so no details
    // per kind follow.
    xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0, 0, nullptr);
    xcb_flush(connection);
}

XkbInputSourceNotifications::~XkbInputSourceNotifications() {
    // The callback holds a bare this, so it goes before the members it uses.
    subscription_.reset();
}

XkbObservation::~XkbObservation() {
    if (auto observers = observers_.lock()) {
        // Handlers run without this mutex, so one may release its own observation. Releasing does
        // not wait for a handler that is already running.
        std::lock_guard lock(observers->mutex);
        observers->entries.erase(id_);
    }
}

std::unique_ptr<InputSourceNotifications::Observation> XkbInputSourceNotifications::observe(
    InputSourceNotification name, std::function<void()> handler) {
    std::lock_guard lock(observers_->mutex);
    const int id = observers_->nextID++;
    observers_->entries[id] = {name, std::make_shared<std::function<void()>>(std::move(handler))};
    return std::make_unique<XkbObservation>(observers_, id);
}

void XkbInputSourceNotifications::notify(InputSourceNotification name) {
    // Indexes the two flags of queued, so the values of the enum must stay 0 and 1.
    const int kind = static_cast<int>(name);
    if (observers_->queued[kind].exchange(true)) return;
    mainQueue_->post([weak = std::weak_ptr<Observers>(observers_), name, kind] {
        auto observers = weak.lock();
        if (!observers) return;
        // Cleared before the handlers are read and called: an event that comes during this round
        // queues another one instead of being lost.
        observers->queued[kind] = false;
        std::vector<std::pair<int, std::shared_ptr<std::function<void()>>>> handlers;
        {
            // Only the copying is done under the lock, so handlers may call observe. An observer
            // added by a handler waits for the next round.
            std::lock_guard lock(observers->mutex);
            for (const auto& [id, entry] : observers->entries)
                if (entry.first == name) handlers.emplace_back(id, entry.second);
        }
        for (const auto& [id, handler] : handlers) {
            // An observer released by an earlier handler of this round hears nothing more.
            {
                std::lock_guard lock(observers->mutex);
                if (!observers->entries.contains(id)) continue;
            }
            (*handler)();
        }
    });
}

void XkbInputSourceNotifications::handle(const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client and is masked off: with a base of 85, both
    // 85 and 213 match.
    if ((event.response_type & 0x7F) != eventBase_) return;
    // The second byte of every XKB event names its kind.
    const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(&event)[1];
    if (kind == XCB_XKB_STATE_NOTIFY) {
        const auto& state = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
        // Pressing Shift also changes the state; only a change of the locked group counts as
        // another layout.
        if (state.changed & XCB_XKB_STATE_PART_GROUP_LOCK)
            notify(InputSourceNotification::selectedKeyboardInputSourceChanged);
    } else if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_NAMES_NOTIFY) {
        notify(InputSourceNotification::enabledKeyboardInputSourcesChanged);
    }
}

}  // namespace tekstush
