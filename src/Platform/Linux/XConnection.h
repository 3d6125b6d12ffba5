#pragma once
// The program's one connection to the X server, shared by every X class. Requests go out from any
// thread; events are handed, in order, to every class that subscribed (each picks its own window's or
// grab's events) by one thread of the connection's own, the reader. A second small thread only waits
// for events: a thread waiting for a reply may take events off the socket, and only xcb's own wait
// hears of them. It also keeps the atom
// cache, the session's modifier bits and the grab state: which passive grabs our classes made (one
// client can no longer refuse itself a combination, so we do) and whether one of our hot keys holds
// the keyboard now. How our poster and taps type over it is `XTypingProtocol`'s.
//
// Subscribers run on the reader thread: they must return quickly and must never wait for another event
// (a class that waits for events, like a clipboard read, waits on another thread for what its
// subscriber hands over).

#include "Core/Foundation/ThreadSafety.h"
#include "Platform/Linux/RootGeometry.h"
#include "Platform/Linux/XModifiers.h"

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tekstush {

class XConnection {
public:
    // Connects to $DISPLAY. Without a display the object exists but is not connected: every X class
    // given it then works as without X.
    static std::shared_ptr<XConnection> open();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // The connection; null without a display.
    xcb_connection_t* get() const { return connection_; }
    bool isConnected() const;
    xcb_window_t root() const { return root_; }
    const xcb_screen_t* screen() const { return screen_; }

    // The monitors, for turning root coordinates into global ones and back; kept by `QtScreens`.
    RootGeometry& geometry() { return geometry_; }

    // Atoms by name, interned once; 0 when the server cannot make one.
    std::uint32_t atom(std::string_view name);
    std::string atomName(std::uint32_t atom);
    // Super, Alt and Num Lock bits of the session, read once.
    const XModifiers& modifiers();

    using EventHandler = std::function<void(const xcb_generic_event_t&)>;
    // Every event from now on, on the reader thread. Once the returned handle is released the handler
    // is not running and never runs again (released from within the handler, it is not called again).
    [[nodiscard]] std::shared_ptr<void> subscribe(EventHandler handler);

    // Another connection the reader thread serves (the recording's data connection, which X keeps
    // busy). `serve` runs whenever that connection may have data, and at every `deadline` it names.
    struct Source {
        int fd = -1;
        std::function<void()> serve;
        std::function<std::optional<std::chrono::steady_clock::time_point>()> deadline;
    };
    [[nodiscard]] std::shared_ptr<void> addSource(Source source);

    // Returns once every event the server sent before the call has been handed out, or after `limit`
    // (false). On the reader thread it returns at once.
    bool sync(std::chrono::milliseconds limit = std::chrono::seconds(1));
    bool isReaderThread() const { return std::this_thread::get_id() == reader_.get_id(); }

    // A passive key or button grab of ours, by X keycode or button and modifier state (lock bits
    // left out; XCB_MOD_MASK_ANY for every state).
    struct Grab {
        enum class Kind { key, button } kind;
        std::uint8_t code;
        std::uint16_t state;
        auto operator<=>(const Grab&) const = default;
    };
    // Claims a grab for `owner`; false when another of our classes holds the same one, as the server
    // refuses another client's. Claims end with releaseGrab or releaseGrabs.
    bool claimGrab(const Grab& grab, const void* owner);
    void releaseGrab(const Grab& grab, const void* owner);
    void releaseGrabs(const void* owner);

    // The claims of `owner` are our hot keys, until it releases all its grabs.
    void setHotKeyOwner(const void* owner);
    // Whether a press of X keycode `code` with modifier `state` (lock bits left out) is one of our hot keys.
    bool isHotKey(std::uint8_t code, std::uint16_t state);
    // Whether one of our key grabs takes a press of X keycode `code` with modifier `state` (lock bits left out).
    bool isOurKeyGrab(std::uint8_t code, std::uint16_t state);

    // While the key of one of our hot keys is down, the server hands the whole keyboard to its grab:
    // keys we post then would reach our own grab instead of the focused window.
    void setHotKeyHeld(bool held);
    bool isHotKeyHeld();
    // Waits until no hot key of ours is held, at most `limit`; answers whether the keyboard is free.
    bool waitUntilHotKeyReleased(std::chrono::milliseconds limit);

private:
    XConnection() = default;
    void run();
    void waitForEvents();
    void dispatch(const xcb_generic_event_t& event);
    void wake();

    xcb_connection_t* connection_ = nullptr;
    RootGeometry geometry_;
    const xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t syncWindow_ = 0;
    std::uint32_t syncAtom_ = 0;

    Mutex atomsMutex_;
    std::map<std::string, std::uint32_t, std::less<>> atoms_ GUARDED_BY(atomsMutex_);
    std::optional<XModifiers> modifiers_ GUARDED_BY(atomsMutex_);

    // Held while handlers run, so that a released subscription is never called afterwards.
    RecursiveMutex dispatchMutex_;
    struct Subscriber;
    std::vector<std::shared_ptr<Subscriber>> subscribers_ GUARDED_BY(dispatchMutex_);
    struct SourceEntry;
    std::vector<std::shared_ptr<SourceEntry>> sources_ GUARDED_BY(dispatchMutex_);

    Mutex syncMutex_;
    std::condition_variable synced_;
    std::uint32_t syncSent_ GUARDED_BY(syncMutex_) = 0;
    std::uint32_t syncSeen_ GUARDED_BY(syncMutex_) = 0;
    bool broken_ GUARDED_BY(syncMutex_) = false;

    Mutex grabsMutex_;
    std::condition_variable hotKeyReleased_;
    std::map<Grab, const void*> grabs_ GUARDED_BY(grabsMutex_);
    const void* hotKeyOwner_ GUARDED_BY(grabsMutex_) = nullptr;
    bool hotKeyHeld_ GUARDED_BY(grabsMutex_) = false;

    // Events the waiting thread took, for the reader.
    Mutex eventsMutex_;
    std::vector<xcb_generic_event_t*> events_ GUARDED_BY(eventsMutex_);
    bool eventsEnded_ GUARDED_BY(eventsMutex_) = false;  // the connection broke

    int wakeFD_ = -1;
    bool stopping_ GUARDED_BY(syncMutex_) = false;
    std::thread reader_;
    std::thread waiter_;
};

}  // namespace tekstush
