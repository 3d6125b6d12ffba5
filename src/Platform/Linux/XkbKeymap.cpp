/*
 * Keeps an xkbcommon keymap of the core keyboard in step with the X server and answers from it
 * which groups exist and what a key types. Server events only leave marks in the atomics `stale_`,
 * `group_` and `requestedCapsLock_`; the keymap itself is replaced in `load()`, run by the
 * constructor and by `refresh()`. Callers therefore refresh first and then ask. Caps Lock and
 * group locks bypass the keymap: they are read from or requested of the server for `deviceID_`.
 */
#include "Platform/Linux/XkbKeymap.h"

#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tekstush {
namespace {

// Empty parts are kept, because a part's position is its group number: ",winkeys" gives "" and
// "winkeys", so the variant stays with the second group.
std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

}  // namespace

XkbKeymap::XkbKeymap(std::shared_ptr<XConnection> x) : x_(std::move(x)) {
    // An early return leaves `context_` and `keymap_` null, which the other methods test before
    // they use them.
    if (!x_->isConnected()) return;
    connection_ = x_->get();
    // Must come before the other XKB requests on this connection; it also yields `eventBase_`, the
    // one event code all XKB events share.
    if (!xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventBase_, nullptr))
        return;
    deviceID_ = xkb_x11_get_core_keyboard_device_id(connection_);
    if (deviceID_ < 0) return;
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const std::uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                   XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                   XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                   XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events(connection_, std::uint16_t(deviceID_), events, 0, events, mapParts, mapParts, nullptr);
    // Listening starts before the first load, so a keymap change during the load still sets
    // `stale_` and the next `refresh()` picks it up.
    subscription_ = x_->subscribe([this](const xcb_generic_event_t& event) { handleEvent(event); });
    load();
    group_ = currentGroup();
}

XkbKeymap::~XkbKeymap() {
    // The handler captures `this`, so it is dropped before the rest is torn down.
    subscription_.reset();
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

void XkbKeymap::load() {
    if (!context_) return;
    xkb_keymap* fresh = xkb_x11_keymap_new_from_device(context_, connection_, deviceID_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!fresh) return;  // keep the old one
    // A pointer obtained from `keymap()` may die here unless its holder took a reference, so it
    // must not be kept across `refresh()`.
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = fresh;
    readGroupIDs();
}

// Builds one entry per keymap group, so an index into `groups_` is the group number. Names come
// from the keymap, ids from the root window's property, matched by position.
void XkbKeymap::readGroupIDs() {
    groups_.clear();
    // The rules names the keymap was made from: rules, model, layouts, variants, options.
    std::vector<std::string> layouts, variants;
    const char name[] = "_XKB_RULES_NAMES";
    if (const std::uint32_t atom = x_->atom(name)) {
        // The length 1024 counts 32-bit units, so at most 4096 bytes are read.
        const auto names = reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, x_->root(), atom, XCB_ATOM_STRING, 0, 1024), nullptr));
        if (names && names->format == 8) {
            const char* data = static_cast<const char*>(xcb_get_property_value(names.get()));
            const int length = xcb_get_property_value_length(names.get());
            std::vector<std::string> fields;
            // Fields end with a NUL, and empty ones keep their place. Layouts "us,ru" with
            // variants ",winkeys" become the ids "us" and "ru(winkeys)".
            for (int start = 0; start < length && fields.size() < 5;) {
                const int end = int(std::find(data + start, data + length, '\0') - data);
                fields.emplace_back(data + start, end - start);
                start = end + 1;
            }
            if (fields.size() > 2) layouts = splitCommas(fields[2]);
            if (fields.size() > 3) variants = splitCommas(fields[3]);
        }
    }
    for (std::uint32_t group = 0; group < groupCount(); ++group) {
        const char* layoutName = xkb_keymap_layout_get_name(keymap_, group);
        Group entry;
        entry.name = layoutName ? layoutName : "";
        if (group < layouts.size() && !layouts[group].empty()) {
            entry.id = layouts[group];
            if (group < variants.size() && !variants[group].empty()) entry.id += "(" + variants[group] + ")";
        } else {
            // Without a rules layout the id is numbered from one: index 2 becomes "group3".
            entry.id = "group" + std::to_string(group + 1);
        }
        groups_.push_back(std::move(entry));
    }
}

void XkbKeymap::handleEvent(const xcb_generic_event_t& event) {
    // The top bit only marks events sent by another client, so it is masked off. A zero base means
    // the extension was never set up.
    if (!eventBase_ || (event.response_type & 0x7f) != eventBase_) return;
    // The second byte of every XKB event names its kind.
    const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(&event)[1];
    if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) stale_ = true;
    if (kind == XCB_XKB_STATE_NOTIFY) {
        const auto& state = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
        if (state.deviceID == deviceID_) group_ = state.group;
        // No key caused it: a key's own change is heard with the key.
        if (state.deviceID == deviceID_ && state.keycode == 0 && (state.changed & XCB_XKB_STATE_PART_MODIFIER_LOCK))
            requestedCapsLock_ = (state.lockedMods & XCB_MOD_MASK_LOCK) ? 1 : 0;
    }
}

std::optional<bool> XkbKeymap::takeRequestedCapsLock() {
    // Reading and resetting in one step means a request arriving meanwhile is either returned now
    // or kept for the next call.
    const int lock = requestedCapsLock_.exchange(-1);
    if (lock < 0) return std::nullopt;
    return lock == 1;
}

std::uint32_t XkbKeymap::notifiedGroup() const {
    // At least 1, so that the remainder is defined without a keymap. With two groups, a notified
    // group 3 wraps to 1.
    const std::uint32_t count = std::max<std::uint32_t>(groupCount(), 1);
    return group_ % count;
}

void XkbKeymap::refresh() {
    if (!context_) return;
    // The flag is cleared before loading, so a change reported during the load sets it again.
    if (stale_.exchange(false)) load();
}

std::uint32_t XkbKeymap::groupCount() const {
    return keymap_ ? xkb_keymap_num_layouts(keymap_) : 0;
}

std::uint32_t XkbKeymap::currentGroup() {
    if (deviceID_ < 0) return 0;
    const auto state =
        reply(xcb_xkb_get_state_reply(connection_, xcb_xkb_get_state(connection_, std::uint16_t(deviceID_)), nullptr));
    if (!state) return 0;
    const std::uint32_t count = std::max<std::uint32_t>(groupCount(), 1);
    return std::uint32_t(state->group) % count;
}

bool XkbKeymap::capsLockOn() {
    if (deviceID_ < 0) return false;
    const auto state =
        reply(xcb_xkb_get_state_reply(connection_, xcb_xkb_get_state(connection_, std::uint16_t(deviceID_)), nullptr));
    return state && (state->lockedMods & XCB_MOD_MASK_LOCK);
}

void XkbKeymap::setCapsLock(bool on) {
    if (deviceID_ < 0) return;
    // The mask names Lock alone, so other locked modifiers such as Num Lock keep their state, and
    // the group is not touched.
    xcb_xkb_latch_lock_state(connection_, std::uint16_t(deviceID_), XCB_MOD_MASK_LOCK, on ? XCB_MOD_MASK_LOCK : 0, 0, 0,
                             0, 0, 0);
}

bool XkbKeymap::lockGroup(std::uint32_t group) {
    const auto lock = groupLock(group);
    if (!lock || !lock()) return false;
    // The server handles a connection's requests in order, so this reply, itself of no interest,
    // shows that the lock was processed.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return true;
}

std::function<bool()> XkbKeymap::groupLock(std::uint32_t group) const {
    if (deviceID_ < 0 || group >= groupCount()) return {};
    // Captures the shared connection and plain values, not `this`, so the function may outlive the
    // keymap object.
    return [x = x_, device = std::uint16_t(deviceID_), group = std::uint8_t(group)] {
        if (!x->isConnected()) return false;
        xcb_xkb_latch_lock_state(x->get(), device, 0, 0, 1, group, 0, 0, 0);
        xcb_flush(x->get());
        return true;
    };
}

std::optional<std::uint32_t> XkbKeymap::groupIndex(const std::string& id) const {
    const auto found = std::ranges::find(groups_, id, &Group::id);
    if (found == groups_.end()) return std::nullopt;
    return std::uint32_t(found - groups_.begin());
}

// Works on a fresh state each time, so the modifiers really held or locked on the keyboard do not
// affect the answer.
std::string XkbKeymap::text(xkb_keycode_t key, std::uint32_t group, bool shift, bool capsLock) const {
    if (!keymap_) return {};
    xkb_state* state = xkb_state_new(keymap_);
    if (!state) return {};
    xkb_mod_mask_t depressed = 0, locked = 0;
    if (shift) depressed |= 1u << xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    if (capsLock) locked |= 1u << xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CAPS);
    // Keypad keys type their digits, as they do on the keyboards the key codes come from.
    if (const xkb_mod_index_t numLock = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_NUM); numLock != XKB_MOD_INVALID)
        locked |= 1u << numLock;
    xkb_state_update_mask(state, depressed, 0, locked, 0, 0, group);
    char buffer[64];
    const int length = xkb_state_key_get_utf8(state, key, buffer, sizeof buffer);
    xkb_state_unref(state);
    // The returned length is what the full text needs, so 64 or more means it was cut to fit; such
    // text is dropped whole.
    if (length <= 0 || std::size_t(length) >= sizeof buffer) return {};
    return std::string(buffer, std::size_t(length));
}

xkb_keysym_t XkbKeymap::keysym(xkb_keycode_t key, std::uint32_t group, bool shift) const {
    if (!keymap_) return XKB_KEY_NoSymbol;
    const xkb_keysym_t* syms = nullptr;
    // Takes the level directly, without a modifier state; a level with no symbol or with several
    // gives `XKB_KEY_NoSymbol`.
    const int count = xkb_keymap_key_get_syms_by_level(keymap_, key, group, shift ? 1 : 0, &syms);
    return count == 1 ? syms[0] : XKB_KEY_NoSymbol;
}

bool XkbKeymap::typesASCIILetters(std::uint32_t group) const {
    if (!keymap_) return false;
    std::uint32_t letters = 0;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_); key <= xkb_keymap_max_keycode(keymap_) && key < 256;
         ++key) {
        const xkb_keysym_t sym = keysym(key, group, false);
        // One bit per letter, a in bit 0 to z in bit 25, so a letter found on two keys counts once
        // and the complete set is 0x3FFFFFF.
        if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) letters |= 1u << (sym - XKB_KEY_a);
    }
    return letters == (1u << 26) - 1;
}

}  // namespace tekstush
