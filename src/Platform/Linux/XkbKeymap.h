#pragma once
// The session's keymap as xkbcommon sees it, reloaded when the server's keymap changes.

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class XConnection;

class XkbKeymap {
public:
    // Selects keymap-change events on the connection and follows them.
    explicit XkbKeymap(std::shared_ptr<XConnection> x);
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    bool isValid() const { return keymap_ != nullptr; }
    // Reloads the keymap when the server reported a change since the last call. Call before each use.
    void refresh();

    xkb_keymap* keymap() const { return keymap_; }
    std::uint32_t groupCount() const;
    // The locked (effective) group of the core keyboard now.
    std::uint32_t currentGroup();
    // The effective group as the server's state notifications last told it; no round trip, so the
    // connection's reader thread may ask.
    std::uint32_t notifiedGroup() const;
    // Caps Lock as a request rather than a key last set it (a program turning the lock off or on), told once;
    // none when no request changed it since. From the server's state notifications.
    std::optional<bool> takeRequestedCapsLock();
    // Caps Lock of the core keyboard; setting it changes the lock without a key event.
    bool capsLockOn();
    void setCapsLock(bool on);
    // Locks the core keyboard to a group, as a layout switch key would, and returns once the server carried it
    // out; false when it could not be asked.
    bool lockGroup(std::uint32_t group);
    // The same request, sent without a wait; usable after the keymap is gone. None for a group the keymap lacks.
    std::function<bool()> groupLock(std::uint32_t group) const;
    // The group ids of the rules ("us", "ru(winkeys)") and the keymap's names ("English (US)").
    struct Group {
        std::string id;
        std::string name;
    };
    std::vector<Group> groups() const { return groups_; }
    // The group of a rules id; none when the keymap has no such group.
    std::optional<std::uint32_t> groupIndex(const std::string& id) const;

    // What the key types in the group with Shift and Caps Lock as given and Num Lock on (no other
    // modifiers), as
    // UTF-8; empty for dead keys and keys without a symbol.
    std::string text(xkb_keycode_t key, std::uint32_t group, bool shift, bool capsLock) const;
    // The keysym the key gives in the group at the shift level (0 none, 1 shift).
    xkb_keysym_t keysym(xkb_keycode_t key, std::uint32_t group, bool shift) const;
    // Whether the group types every letter a-z without modifiers.
    bool typesASCIILetters(std::uint32_t group) const;

private:
    void load();
    void readGroupIDs();
    void handleEvent(const xcb_generic_event_t& event);

    std::shared_ptr<XConnection> x_;
    xcb_connection_t* connection_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::int32_t deviceID_ = -1;
    std::uint8_t eventBase_ = 0;
    std::atomic<bool> stale_{false};
    std::atomic<std::uint32_t> group_{0};
    std::atomic<int> requestedCapsLock_{-1};  // -1: none since the last take
    std::vector<Group> groups_;
    std::shared_ptr<void> subscription_;
};

}  // namespace tekstush
