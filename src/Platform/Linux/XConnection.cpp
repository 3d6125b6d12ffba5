/*
 * Runs one X connection on two threads. One blocks waiting for events and queues them; the other
 * takes the queue, passes each event to the subscribers, serves the extra sources and sleeps in
 * poll until a descriptor, a deadline or the eventfd wakes it. A sync marker travels the same
 * path, so its arrival proves that earlier events were handled. Atoms and the table of grabs have
 * mutexes of their own and may be used from other threads.
 */
#include "Platform/Linux/XConnection.h"

#include "Core/Foundation/Log.h"
#include "Platform/Linux/XReply.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tekstush {

// The reader walks a copy of the list, which keeps a removed subscriber alive; the flag stops it
// from being called from that copy.
struct XConnection::Subscriber {
    EventHandler handler;
    bool active = true;  // under dispatchMutex_
};

// Shared with the reader's copy of the list in the same way; its descriptor is set to -1 once it
// hangs up.
struct XConnection::SourceEntry {
    Source source;
    bool active = true;  // under dispatchMutex_
};

// A failure still returns an object, one with no threads started, so callers must ask
// isConnected().
std::shared_ptr<XConnection> XConnection::open() {
    std::shared_ptr<XConnection> x(new XConnection());
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        // Even a failed xcb_connect returns an object that has to be released.
        xcb_disconnect(connection);
        return x;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Screen number 1 takes one step from the first root; running out of screens leaves rem at 0,
    // which is refused below.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem || !it.data) {
        xcb_disconnect(connection);
        return x;
    }
    x->connection_ = connection;
    x->screen_ = it.data;
    x->root_ = it.data->root;
    // A window of our own that carries the markers of sync().
    x->syncWindow_ = xcb_generate_id(connection);
    // Input-only and never mapped, it is merely an address for messages.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, x->syncWindow_, x->root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // atom() needs connection_ to be set already.
    x->syncAtom_ = x->atom("_TEKSTUSH_SYNC");
    xcb_flush(connection);
    x->wakeFD_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The threads start last because they read the fields above without a lock. They hold a raw
    // pointer: a shared one would keep the object alive while they run, and the destructor that
    // stops them would never be reached.
    x->reader_ = std::thread([raw = x.get()] {
        pthread_setname_np(pthread_self(), "tekstush-x11");
        raw->run();
    });
    x->waiter_ = std::thread([raw = x.get()] {
        pthread_setname_np(pthread_self(), "tekstush-x11in");
        raw->waitForEvents();
    });
    return x;
}

XConnection::~XConnection() {
    {
        MutexLock lock(syncMutex_);
        // Set before the message is sent, since the waiting thread looks at it only after an event
        // has arrived.
        stopping_ = true;
    }
    if (waiter_.joinable()) {
        // A message to ourselves ends the wait (a broken connection ends it at once).
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = syncWindow_;
        message.type = syncAtom_;
        xcb_send_event(connection_, 0, syncWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
        waiter_.join();
    }
    // The last holder let go from a handler: the reader ends by itself once it returns there.
    if (isReaderThread()) reader_.detach();
    if (reader_.joinable()) {
        // The reader may be in a poll without a time limit. The eventfd keeps its count, so a wake
        // sent just before the poll is not lost.
        wake();
        reader_.join();
    }
    // Events queued after the reader's last swap still belong to this list.
    for (xcb_generic_event_t* event : events_) std::free(event);
    if (wakeFD_ >= 0) close(wakeFD_);
    // Closing the connection releases every grab and selection it holds.
    if (connection_) xcb_disconnect(connection_);
}

// Only queues: handlers run on the reader thread, so a slow one does not hold up the reading of
// the connection. A null event means the connection has failed, and the reader is told through
// eventsEnded_.
void XConnection::waitForEvents() {
    for (;;) {
        xcb_generic_event_t* event = xcb_wait_for_event(connection_);
        {
            MutexLock lock(eventsMutex_);
            if (event)
                events_.push_back(event);
            else
                eventsEnded_ = true;
        }
        // The event is queued before the wake, so the reader finds it when it looks.
        wake();
        if (!event) return;
        MutexLock lock(syncMutex_);
        if (stopping_) return;
    }
}

bool XConnection::isConnected() const {
    return connection_ && !xcb_connection_has_error(connection_);
}

std::uint32_t XConnection::atom(std::string_view name) {
    if (!isConnected()) return 0;
    {
        MutexLock lock(atomsMutex_);
        if (const auto found = atoms_.find(name); found != atoms_.end()) return found->second;
    }
    // The round trip is made without the mutex. Two threads may ask for the same name at once; the
    // server gives both the same atom, and the second emplace changes nothing. A failure is not
    // cached, so a later call asks again.
    const auto r = reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(name.size()), name.data()), nullptr));
    if (!r) return 0;
    MutexLock lock(atomsMutex_);
    atoms_.emplace(std::string(name), r->atom);
    return r->atom;
}

std::string XConnection::atomName(std::uint32_t value) {
    if (!isConnected() || value == XCB_ATOM_NONE) return {};
    {
        MutexLock lock(atomsMutex_);
        // The cache is keyed by name, so a value is found by walking it.
        for (const auto& [name, known] : atoms_)
            if (known == value) return name;
    }
    const auto r = reply(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, value), nullptr));
    if (!r) return {};
    std::string name(xcb_get_atom_name_name(r.get()), std::size_t(xcb_get_atom_name_name_length(r.get())));
    MutexLock lock(atomsMutex_);
    atoms_.emplace(name, value);
    return name;
}

const XModifiers& XConnection::modifiers() {
    MutexLock lock(atomsMutex_);
    // Read on the first call and kept, even when that call finds no connection. The reference
    // points into this object.
    if (!modifiers_) modifiers_ = isConnected() ? XModifiers::read(connection_) : XModifiers{};
    return *modifiers_;
}

std::shared_ptr<void> XConnection::subscribe(EventHandler handler) {
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->handler = std::move(handler);
    {
        MutexLock lock(dispatchMutex_);
        subscribers_.push_back(subscriber);
    }
    // The handle holds a null pointer, but its deleter still runs when the last copy goes, and
    // that ends the subscription. It tests as false even while it is active, and it uses this
    // object, so it must be released first.
    return std::shared_ptr<void>(nullptr, [this, subscriber](void*) {
        // Handlers run under this mutex, so a release on another thread waits for a running
        // handler, and none is called after it.
        MutexLock lock(dispatchMutex_);
        subscriber->active = false;
        std::erase(subscribers_, subscriber);
    });
}

std::shared_ptr<void> XConnection::addSource(Source source) {
    auto entry = std::make_shared<SourceEntry>();
    entry->source = std::move(source);
    {
        MutexLock lock(dispatchMutex_);
        sources_.push_back(entry);
    }
    // The reader may be asleep with the old list of descriptors; waking makes it build a new one.
    wake();
    return std::shared_ptr<void>(nullptr, [this, entry](void*) {
        {
            MutexLock lock(dispatchMutex_);
            entry->active = false;
            std::erase(sources_, entry);
        }
        wake();
    });
}

// Several wakes add up in the counter and are cleared by one read. A write can be refused only
// when the counter is nearly full, and then the descriptor is readable anyway, so the result is
// ignored.
void XConnection::wake() {
    if (wakeFD_ < 0) return;
    const std::uint64_t one = 1;
    (void)!write(wakeFD_, &one, sizeof one);
}

bool XConnection::sync(std::chrono::milliseconds limit) {
    // The reader itself dispatches the marker, so waiting on that thread would be waiting for
    // itself.
    if (!isConnected() || isReaderThread()) return isConnected();
    std::uint32_t marker;
    {
        MutexLock lock(syncMutex_);
        if (broken_) return false;
        marker = ++syncSent_;
    }
    // The server queues the marker behind every event it sent us before.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = syncWindow_;
    message.type = syncAtom_;
    message.data.data32[0] = marker;
    xcb_send_event(connection_, 0, syncWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    MutexLock lock(syncMutex_);
    // Markers are numbered in order; a wrapped counter still compares by distance.
    return lock.waitFor(synced_, limit, [&] {
        syncMutex_.assertHeld();
        // For marker 5, a seen 7 gives 2 and ends the wait, while 4 gives -1. After a wrap, marker
        // 1 against a seen 0xFFFFFFFF gives -2 and goes on waiting.
        return broken_ || std::int32_t(syncSeen_ - marker) >= 0;
    }) && !broken_;
}

void XConnection::dispatch(const xcb_generic_event_t& event) {
    // The top bit marks events made by xcb_send_event, as our markers are: 0xA1 masked is 0x21, a
    // client message.
    if ((event.response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (message.window == syncWindow_ && message.type == syncAtom_) {
            {
                MutexLock lock(syncMutex_);
                // Markers of threads that sent at once may come in either order: the newest counts.
                if (std::int32_t(message.data.data32[0] - syncSeen_) > 0) syncSeen_ = message.data.data32[0];
            }
            synced_.notify_all();
            return;
        }
    }
    {
        MutexLock lock(dispatchMutex_);
        // A copy: handlers may subscribe or unsubscribe while they run.
        const auto subscribers = subscribers_;
        for (const auto& subscriber : subscribers)
            if (subscriber->active) subscriber->handler(event);
    }
}

void XConnection::run() {
    using Clock = std::chrono::steady_clock;
    std::vector<pollfd> fds;
    std::vector<xcb_generic_event_t*> events;
    for (;;) {
        bool ended;
        {
            MutexLock lock(eventsMutex_);
            // The swap hands over the whole queue at once, so handlers run without eventsMutex_
            // and new events can be queued meanwhile.
            events.swap(events_);
            ended = eventsEnded_;
        }
        for (xcb_generic_event_t* event : events) {
            dispatch(*event);
            std::free(event);
        }
        events.clear();
        // Read under the same lock as the last swap, so the events before the break have been
        // dispatched by now. Setting broken_ releases the threads waiting in sync().
        if (ended) {
            Log::app.error("The connection to the X server broke");
            MutexLock lock(syncMutex_);
            broken_ = true;
            synced_.notify_all();
            return;
        }
        std::optional<Clock::time_point> next;
        // The wake descriptor is always entry 0, so polled[i] belongs to fds[i + 1].
        fds.assign({{wakeFD_, POLLIN, 0}});
        std::vector<std::shared_ptr<SourceEntry>> polled;
        {
            MutexLock lock(dispatchMutex_);
            const auto sources = sources_;
            for (const auto& entry : sources) {
                if (!entry->active) continue;
                // Called on every pass, whether or not its descriptor was readable, so it must
                // cope with having nothing to do.
                if (entry->source.serve) entry->source.serve();
                // Serving may have removed this very source.
                if (!entry->active) continue;
                if (entry->source.fd >= 0) {
                    fds.push_back({entry->source.fd, POLLIN, 0});
                    polled.push_back(entry);
                }
                if (entry->source.deadline)
                    if (const auto deadline = entry->source.deadline())
                        next = next ? std::min(*next, *deadline) : *deadline;
            }
        }
        int timeout = -1;
        // Rounded up: 2.3 ms left waits 3 ms, whereas 2 would wake early and then spin on zero
        // timeouts. A past deadline gives 0; one over a minute away is worked out again on a later
        // pass.
        if (next)
            timeout = int(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count(), 0, 60'000));
        if (poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR) return;
        {
            // A source whose connection closed would wake us for ever; its deadlines still count.
            MutexLock lock(dispatchMutex_);
            for (std::size_t i = 0; i < polled.size(); ++i)
                if (fds[i + 1].revents & (POLLHUP | POLLERR | POLLNVAL)) polled[i]->source.fd = -1;
        }
        // Reading resets the counter; otherwise every later poll would return at once.
        if (fds[0].revents) {
            std::uint64_t count;
            (void)!read(wakeFD_, &count, sizeof count);
        }
        MutexLock lock(syncMutex_);
        if (stopping_) return;
    }
}

// Only keeps the table; no request goes to the server. If A holds code 38 with state 4, B is
// refused 38 with state 4 or with any state, but may have 38 with state 1. An owner's own grabs
// never conflict.
bool XConnection::claimGrab(const Grab& grab, const void* owner) {
    MutexLock lock(grabsMutex_);
    for (const auto& [held, holder] : grabs_) {
        if (held.kind != grab.kind || held.code != grab.code) continue;
        const bool overlaps =
            held.state == grab.state || held.state == XCB_MOD_MASK_ANY || grab.state == XCB_MOD_MASK_ANY;
        if (overlaps && holder != owner) return false;
    }
    grabs_[grab] = owner;
    return true;
}

void XConnection::releaseGrab(const Grab& grab, const void* owner) {
    MutexLock lock(grabsMutex_);
    // A grab held by another owner is left in place.
    if (const auto found = grabs_.find(grab); found != grabs_.end() && found->second == owner) grabs_.erase(found);
}

void XConnection::releaseGrabs(const void* owner) {
    MutexLock lock(grabsMutex_);
    std::erase_if(grabs_, [&](const auto& entry) { return entry.second == owner; });
    // Owners are compared by address only, so a departed one must not stay behind to match a
    // newcomer.
    if (hotKeyOwner_ == owner) hotKeyOwner_ = nullptr;
}

void XConnection::setHotKeyOwner(const void* owner) {
    MutexLock lock(grabsMutex_);
    hotKeyOwner_ = owner;
}

// The state must match exactly; a grab for any state is not considered here, unlike in
// isOurKeyGrab.
bool XConnection::isHotKey(std::uint8_t code, std::uint16_t state) {
    MutexLock lock(grabsMutex_);
    const auto found = grabs_.find({Grab::Kind::key, code, state});
    return hotKeyOwner_ && found != grabs_.end() && found->second == hotKeyOwner_;
}

bool XConnection::isOurKeyGrab(std::uint8_t code, std::uint16_t state) {
    MutexLock lock(grabsMutex_);
    return grabs_.contains({Grab::Kind::key, code, state}) ||
           grabs_.contains({Grab::Kind::key, code, XCB_MOD_MASK_ANY});
}

void XConnection::setHotKeyHeld(bool held) {
    {
        MutexLock lock(grabsMutex_);
        hotKeyHeld_ = held;
    }
    // The flag changes under the mutex before the notification, so a waiter cannot check the old
    // value and then miss the signal.
    if (!held) hotKeyReleased_.notify_all();
}

bool XConnection::isHotKeyHeld() {
    MutexLock lock(grabsMutex_);
    return hotKeyHeld_;
}

// Waits on the flag, not on a key event, so a key already released causes no wait. It must not run
// on the thread that is to report the release.
bool XConnection::waitUntilHotKeyReleased(std::chrono::milliseconds limit) {
    MutexLock lock(grabsMutex_);
    return lock.waitFor(hotKeyReleased_, limit, [&] {
        grabsMutex_.assertHeld();
        return !hotKeyHeld_;
    });
}

}  // namespace tekstush
