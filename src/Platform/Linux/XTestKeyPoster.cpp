#include "Platform/Linux/XTestKeyPoster.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Platform/Linux/KeyCodeTable.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XModifiers.h"
#include "Platform/Linux/XReply.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XkbKeymap.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tekstush {
namespace {

// The X keycodes of the held modifiers the poster lets go for a sequence (left and right Shift,
// Ctrl, Alt, Super, and AltGr).
constexpr std::uint8_t modifierKeycodes[] = {50, 62, 37, 105, 64, 108, 133, 134, 92};

// Modifier flags and the left-hand key that stands for each in the session.
struct ModifierFlag {
    std::uint64_t flag;
    std::uint8_t keycode;
};
constexpr ModifierFlag modifierFlags[] = {
    {KeyEventFlags::super, 133}, {KeyEventFlags::alt, 64}, {KeyEventFlags::shift, 50}, {KeyEventFlags::ctrl, 37}};
constexpr std::uint64_t modifierMask =
    KeyEventFlags::super | KeyEventFlags::alt | KeyEventFlags::shift | KeyEventFlags::ctrl;

// The keys a retype types in place of a held one while the user's is still down: their spare keycodes stay
// mapped while the poster lives.
constexpr xkb_keysym_t heldKeySymbols[] = {XKB_KEY_space, XKB_KEY_BackSpace, XKB_KEY_Return};

// Milliseconds between the presses of a sequence that goes straight to the application (a sequence of 13
// presses, a word retyped, takes 60 ms).
constexpr std::uint32_t pressGap = 5;

// A character's code points, each typed by a press of its own; one empty part for a key without text.
std::vector<std::u16string> codePointParts(const std::u16string& text) {
    std::vector<std::u16string> parts;
    for (std::size_t i = 0, next = 0; i < text.size(); i = next) {
        codePointAt(text, i, &next);
        parts.emplace_back(text.substr(i, next - i));
    }
    if (parts.size() <= 1) return {text};
    return parts;
}

}  // namespace

XTestKeyPoster::XTestKeyPoster(std::shared_ptr<XTypingProtocol> typing, std::shared_ptr<TaskQueue> queue)
    : typing_(std::move(typing)), x_(typing_->connection()), queue_(std::move(queue)) {
    if (!x_->isConnected()) return;
    connection_ = x_->get();
    const auto* xtest = xcb_get_extension_data(connection_, &xcb_test_id);
    hasXTest_ = xtest && xtest->present;
    const auto* xinput = xcb_get_extension_data(connection_, &xcb_input_id);
    hasXInput_ = xinput && xinput->present;
    if (hasXInput_)
        if (auto version = reply(
                xcb_input_xi_query_version_reply(connection_, xcb_input_xi_query_version(connection_, 2, 0), nullptr));
            !version || version->major_version < 2)
            hasXInput_ = false;
    keymap_ = std::make_unique<XkbKeymap>(x_);
    if (!keymap_->isValid()) return;

    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int first = setup->min_keycode, last = setup->max_keycode;
    if (auto mapping = reply(xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, std::uint8_t(last - first + 1)),
            nullptr))) {
        keysymsPerKeycode_ = mapping->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        // Spare keycodes: no symbol at all, highest first; enough that one sequence never reuses one.
        for (int key = last; key >= first && freeSpares_.size() < 64; --key) {
            const xcb_keysym_t* row = syms + std::size_t(key - first) * keysymsPerKeycode_;
            if (std::all_of(row, row + keysymsPerKeycode_, [](xcb_keysym_t s) { return s == 0; }))
                freeSpares_.push_back(std::uint8_t(key));
        }
    }
    // A retype in place of a held Space, Backspace or Return types that key while the user's is still down.
    // Mapped now: a client that meets a new mapping in the middle of typing may take the key late.
    MutexLock lock(mutex_);
    for (const xkb_keysym_t keysym : heldKeySymbols) spareKeyFor(keysym);
    lead_ = takeVoidKey();
    if (!typing_->fenceKey())
        if ((fence_ = takeVoidKey())) typing_->setFenceKey(fence_);
}

std::uint8_t XTestKeyPoster::takeVoidKey() {
    const auto found = std::find_if(freeSpares_.begin(), freeSpares_.end(),
                                    [](std::uint8_t keycode) { return !KeyCodeTable::virtualKeyCode(keycode); });
    if (found == freeSpares_.end()) return 0;
    const std::uint8_t keycode = *found;
    freeSpares_.erase(found);
    mapVoid(keycode);
    return keycode;
}

void XTestKeyPoster::mapVoid(std::uint8_t keycode) {
    // A symbol that types nothing: programs looking for a free keycode to type by symbol pass it by.
    std::vector<xcb_keysym_t> syms(keysymsPerKeycode_, XKB_KEY_VoidSymbol);
    xcb_change_keyboard_mapping(connection_, 1, keycode, keysymsPerKeycode_, syms.data());
    xcb_flush(connection_);
}

std::optional<std::uint8_t> XTestKeyPoster::voidKey(std::uint8_t keycode, bool ours) {
    if (!keycode) return std::nullopt;
    if (keymap_->keysym(keycode, 0, false) == XKB_KEY_VoidSymbol) return keycode;
    // A new keymap of the session took our symbol away: mapped again, and the keymap read again.
    if (!ours) return std::nullopt;
    mapVoid(keycode);
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    x_->sync();
    keymap_->refresh();
    if (keymap_->keysym(keycode, 0, false) != XKB_KEY_VoidSymbol) return std::nullopt;
    return keycode;
}

std::optional<std::uint8_t> XTestKeyPoster::fence() {
    const std::uint8_t keycode = typing_->fenceKey();
    return voidKey(keycode, keycode && keycode == fence_);
}

XTestKeyPoster::~XTestKeyPoster() {
    if (connection_ && !xcb_connection_has_error(connection_)) {
        giveBackSpares(true);
        if (fence_ && typing_->fenceKey() == fence_) typing_->setFenceKey(0);
        for (const std::uint8_t keycode : {fence_, lead_})
            if (keycode) giveBack(keycode, XKB_KEY_VoidSymbol);
        // Out before the connection may close: the keymap is the session's again.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    keymap_.reset();
}

std::optional<std::uint32_t> XTestKeyPoster::mappedKeysym(std::uint8_t keycode) {
    auto mapping =
        reply(xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, keycode, 1), nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0) return std::nullopt;
    return xcb_get_keyboard_mapping_keysyms(mapping.get())[0];
}

void XTestKeyPoster::giveBack(std::uint8_t keycode, std::uint32_t keysym) {
    const auto mapped = mappedKeysym(keycode);
    // A new keymap of the session (setxkbmap) may have put a key of its own there.
    if (mapped != keysym) {
        if (mapped == 0u) freeSpares_.insert(std::ranges::upper_bound(freeSpares_, keycode, std::greater{}), keycode);
        return;
    }
    std::vector<xcb_keysym_t> none(keysymsPerKeycode_, 0);
    xcb_change_keyboard_mapping(connection_, 1, keycode, keysymsPerKeycode_, none.data());
    freeSpares_.insert(std::ranges::upper_bound(freeSpares_, keycode, std::greater{}), keycode);
}

void XTestKeyPoster::giveBackSpares(bool all) {
    if (!keysymsPerKeycode_) return;
    const auto now = std::chrono::steady_clock::now();
    bool gave = false;
    for (auto it = spares_.begin(); it != spares_.end();) {
        const bool kept = std::ranges::find(heldKeySymbols, it->keysym) != std::end(heldKeySymbols);
        if (!all && (kept || now - it->used < spareHoldTime)) {
            ++it;
            continue;
        }
        giveBack(it->keycode, it->keysym);
        it = spares_.erase(it);
        gave = true;
    }
    if (gave) xcb_flush(connection_);
}

void XTestKeyPoster::scheduleGiveBack() {
    if (!queue_ || giveBackScheduled_) return;
    const bool lent = std::ranges::any_of(spares_, [](const Spare& spare) {
        return std::ranges::find(heldKeySymbols, spare.keysym) == std::end(heldKeySymbols);
    });
    if (!lent) return;
    giveBackScheduled_ = true;
    const double seconds = std::chrono::duration<double>(spareHoldTime).count() + 0.1;
    queue_->postAfter(seconds, [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        MutexLock lock(self->mutex_);
        self->giveBackScheduled_ = false;
        if (!self->connection_ || xcb_connection_has_error(self->connection_)) return;
        self->giveBackSpares(false);
        self->scheduleGiveBack();
    });
}

void XTestKeyPoster::fake(std::uint8_t keycode, bool down) {
    if (down) pressed_.push_back(keycode);
    faked_.emplace_back(keycode, down);
}

void XTestKeyPoster::sendFaked(std::uint32_t pressGap) {
    bool first = true;
    for (const auto& [keycode, down] : faked_) {
        // The server waits this long before it takes the key (the request's time field is a delay).
        const std::uint32_t delay = down && !first ? pressGap : XCB_CURRENT_TIME;
        if (down) first = false;
        xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, delay, XCB_NONE, 0, 0, 0);
    }
    faked_.clear();
}

std::optional<std::uint8_t> XTestKeyPoster::spareKeyFor(std::uint32_t keysym) {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = spares_.begin(); it != spares_.end(); ++it)
        if (it->keysym == keysym) {
            Spare spare = *it;
            spares_.erase(it);
            // A new keymap of the session (setxkbmap) takes our mapping away: the keycode is made again. The
            // server has the last word, as our keymap may not have seen our own mapping yet.
            if (keymap_->keysym(spare.keycode, 0, false) != keysym && mappedKeysym(spare.keycode) != keysym) {
                giveBack(spare.keycode, keysym);
                break;
            }
            spare.used = now;
            spares_.push_back(spare);
            return spare.keycode;
        }
    if (!keysymsPerKeycode_ || freeSpares_.empty()) return std::nullopt;
    // The highest: a program looking a symbol up takes its lowest keycode, which stays the keyboard's own.
    const std::uint8_t keycode = freeSpares_.front();
    freeSpares_.erase(freeSpares_.begin());
    std::vector<xcb_keysym_t> syms(keysymsPerKeycode_, keysym);
    xcb_change_keyboard_mapping(connection_, 1, keycode, keysymsPerKeycode_, syms.data());
    spares_.push_back({keycode, keysym, now});
    // Clients reload the keymap when they see the change; it must be in place before the key comes.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return keycode;
}

std::optional<XTestKeyPoster::Key> XTestKeyPoster::keyForText(const std::u16string& text, std::uint16_t keyCode,
                                                              bool shift, std::uint32_t group) {
    const auto position = KeyCodeTable::xKeycode(keyCode);
    if (text.empty()) {
        if (!position) return std::nullopt;
        return upKey(*position, shift, group);
    }
    const std::string wanted = utf8(text);
    // The key as pressed, when it types the character in the current layout (keypad keys depend on
    // Num Lock, so another key is taken for them).
    const bool keypad = keyCode >= 65 && keyCode <= 92;
    if (position && !keypad && keymap_->text(*position, group, shift, false) == wanted)
        return upKey(*position, shift, group);
    std::size_t next = 0;
    const char32_t codePoint = codePointAt(text, 0, &next);
    xkb_keymap* map = keymap_->keymap();
    // Line breaks and tabs are the keys that make them; no keysym types them as text.
    const xkb_keysym_t control = codePoint == U'\n' || codePoint == U'\r' ? XKB_KEY_Return
                                 : codePoint == U'\t'                     ? XKB_KEY_Tab
                                                                          : XKB_KEY_NoSymbol;
    if (control != XKB_KEY_NoSymbol) {
        for (xkb_keycode_t key = xkb_keymap_min_keycode(map); key <= xkb_keymap_max_keycode(map) && key < 256; ++key)
            if (keymap_->keysym(key, group, false) == control && !down_.test(key)) return Key{std::uint8_t(key), false};
        if (const auto spare = spareKeyFor(control)) return Key{*spare, false};
        return std::nullopt;
    }
    // Another key of the current layout, unshifted or shifted.
    for (int level = 0; level < 2; ++level)
        for (xkb_keycode_t key = xkb_keymap_min_keycode(map); key <= xkb_keymap_max_keycode(map) && key < 256; ++key)
            if (!down_.test(key) && xkb_keysym_to_utf32(keymap_->keysym(key, group, level == 1)) == codePoint &&
                keymap_->text(key, group, level == 1, false) == wanted)
                return upKey(std::uint8_t(key), level == 1, group);
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(codePoint);
    if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
    if (const auto spare = spareKeyFor(keysym)) return Key{*spare, false};
    return std::nullopt;
}

std::optional<std::uint8_t> XTestKeyPoster::capsLockKey(std::uint32_t group) const {
    xkb_keymap* map = keymap_->keymap();
    for (xkb_keycode_t key = xkb_keymap_min_keycode(map); key <= xkb_keymap_max_keycode(map) && key < 256; ++key)
        if (keymap_->keysym(key, group, false) == XKB_KEY_Caps_Lock && !down_.test(key)) return std::uint8_t(key);
    return std::nullopt;
}

std::optional<XTestKeyPoster::Key> XTestKeyPoster::upKey(std::uint8_t keycode, bool shift, std::uint32_t group) {
    const xkb_keysym_t keysym = keymap_->keysym(keycode, group, shift);
    // A press one of our grabs holds and lets go reaches its window in the first group (the server drops the
    // group from a key it replays): a key that types another character there goes by the spare of its symbol.
    const bool replayedInFirstGroup = group != 0 && keysym != XKB_KEY_NoSymbol &&
                                      keymap_->keysym(keycode, 0, shift) != keysym &&
                                      x_->isOurKeyGrab(keycode, shift ? XCB_MOD_MASK_SHIFT : 0);
    if (!down_.test(keycode) && !replayedInFirstGroup) return Key{keycode, shift};
    if (keysym == XKB_KEY_NoSymbol) return Key{keycode, shift};
    if (const auto spare = spareKeyFor(keysym)) return Key{*spare, false};
    return Key{keycode, shift};
}

std::set<std::uint8_t> XTestKeyPoster::heldModifierKeys() {
    std::set<std::uint8_t> held;
    down_.reset();
    auto keys = reply(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    if (!keys) return held;
    for (int keycode = 0; keycode < 256; ++keycode)
        if (keys->keys[keycode / 8] & (1u << (keycode % 8))) down_.set(std::size_t(keycode));
    for (std::uint8_t keycode : modifierKeycodes)
        if (keys->keys[keycode / 8] & (1u << (keycode % 8))) held.insert(keycode);
    return held;
}

std::set<std::uint8_t> XTestKeyPoster::physicallyHeld(const std::set<std::uint8_t>& candidates) {
    std::set<std::uint8_t> held;
    if (!hasXInput_ || candidates.empty()) return held;
    auto devices = reply(xcb_input_xi_query_device_reply(
        connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!devices) return held;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        const auto* info = it.data;
        if (info->type != XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD) continue;
        const std::string name(xcb_input_xi_device_info_name(info), xcb_input_xi_device_info_name_length(info));
        if (name.find("XTEST") != std::string::npos) continue;
        auto state = reply(xcb_input_query_device_state_reply(
            connection_, xcb_input_query_device_state(connection_, std::uint8_t(info->deviceid)), nullptr));
        if (!state) continue;
        for (auto cls = xcb_input_query_device_state_classes_iterator(state.get()); cls.rem;
             xcb_input_input_state_next(&cls)) {
            if (cls.data->class_id != XCB_INPUT_INPUT_CLASS_KEY) continue;
            const auto* keys = reinterpret_cast<const xcb_input_key_state_t*>(cls.data);
            for (std::uint8_t keycode : candidates)
                if (keys->keys[keycode / 8] & (1u << (keycode % 8))) held.insert(keycode);
        }
    }
    return held;
}

bool XTestKeyPoster::post(const std::vector<SyntheticKeyEvent>& events) {
    return post(events, {}) == Outcome::posted;
}

KeyPoster::Outcome XTestKeyPoster::post(const std::vector<SyntheticKeyEvent>& events,
                                        const std::function<bool()>& goAhead) {
    return post(events, goAhead, InLayout{});
}

KeyPoster::Outcome XTestKeyPoster::post(const std::vector<SyntheticKeyEvent>& events,
                                        const std::function<bool()>& goAhead, const InLayout& inLayout) {
    // A hot key still held would take our keys (the paste's Ctrl+V right after Super+Alt+V).
    if (!x_->waitUntilHotKeyReleased(std::chrono::seconds(1)))
        Log::hotKeys.notice("Keys posted while a hot key is still held");
    MutexLock lock(mutex_);
    if (!hasXTest_ || !keymap_ || !keymap_->isValid() || xcb_connection_has_error(connection_)) return Outcome::failed;
    keymap_->refresh();
    giveBackSpares(false);
    std::uint32_t group = keymap_->currentGroup();
    if (inLayout.select) {
        const auto found = keymap_->groupIndex(inLayout.layout);
        if (!found) return Outcome::failed;
        group = *found;
    }
    const auto held = heldModifierKeys();
    const bool capsLock = keymap_->capsLockOn();

    std::uint64_t explicitModifiers = 0;  // held by the sequence's own modifier key events
    std::set<std::uint8_t> implicitDown;  // modifiers we press to give a key its flags
    std::set<std::uint8_t> explicitDown;
    std::map<std::uint16_t, std::uint8_t> pressed;  // virtual key code -> X keycode still down

    // Called only below, with `mutex_` held.
    const auto setImplicit = [&](std::uint64_t wanted) {
        mutex_.assertHeld();
        for (const auto& modifier : modifierFlags) {
            const bool want = (wanted & modifier.flag) && !(explicitModifiers & modifier.flag);
            const bool down = implicitDown.contains(modifier.keycode);
            if (want && !down) {
                fake(modifier.keycode, true);
                implicitDown.insert(modifier.keycode);
            } else if (!want && down) {
                fake(modifier.keycode, false);
                implicitDown.erase(modifier.keycode);
            }
        }
    };

    // Every key is found before the first goes out: mapping a spare key waits for the clients, and a
    // key the user typed meanwhile would land in the middle of the sequence.
    std::vector<std::vector<std::optional<Key>>> keysOf(events.size());
    for (std::size_t e = 0; e < events.size(); ++e) {
        const auto& event = events[e];
        if (modifierFlagOfKey(event.keyCode) || !event.down) continue;
        const auto parts = codePointParts(event.text);
        for (const auto& part : parts) {
            keysOf[e].push_back(keyForText(part, event.keyCode, event.flags & KeyEventFlags::shift, group));
            if (keysOf[e].back()) continue;
            // Part of a text would read as neither what was there nor what was meant.
            if (!event.text.empty()) {
                Log::tap.notice("No key types a character of the sequence; nothing of it was posted");
                return Outcome::failed;
            }
            break;
        }
    }
    // Keys sent while a key is held wait behind whatever the user pressed meanwhile. Behind a fence they
    // can go first and be asked about afterwards: the answer is then exact, and should it be no, the
    // fence keeps them from the applications.
    const std::uint8_t fence = goAhead ? this->fence().value_or(0) : 0;
    // The layout changes right before the keys typed for it, so that no key of the user's comes between.
    if (inLayout.select && !inLayout.select()) return Outcome::withheld;
    if (goAhead && !fence && !goAhead()) return Outcome::withheld;
    if (goAhead && !fence) Log::tap.notice("Keys sent in place of a held key without a fence");
    // The taps tell our keys by the order they go out in: a first key no one else presses keeps a press of
    // the user's heard meanwhile from being taken for our first.
    const bool marked =
        std::any_of(events.begin(), events.end(), [](const SyntheticKeyEvent& event) { return event.marker != 0; });
    const std::uint8_t lead = marked && !fence ? voidKey(lead_, true).value_or(0) : 0;
    // No key another thread of ours sends lands in the middle of the sequence.
    std::unique_lock sending = typing_->sendingLock();
    pressed_.clear();
    faked_.clear();
    if (fence) {
        typing_->raiseFence();
        fake(fence, true);
    } else if (lead) {
        fake(lead, true);
        fake(lead, false);
    }

    // The user's modifiers and Caps Lock would change what our keys mean: off for the sequence. Keys that
    // may wait behind a held key would meet a lock request the server carried out at once: Caps Lock then
    // goes off and on again by taps of its key among ours.
    for (std::uint8_t keycode : held) fake(keycode, false);
    const bool mayWait = goAhead || down_.any();
    const std::optional<std::uint8_t> capsKey = capsLock && mayWait ? capsLockKey(group) : std::nullopt;
    const auto tapCapsLock = [&] {
        mutex_.assertHeld();
        for (const bool down : {true, false}) fake(*capsKey, down);
    };
    if (capsKey)
        tapCapsLock();
    else if (capsLock)
        keymap_->setCapsLock(false);
    for (std::size_t e = 0; e < events.size(); ++e) {
        const auto& event = events[e];
        if (const std::uint64_t flag = modifierFlagOfKey(event.keyCode)) {
            const auto keycode = KeyCodeTable::xKeycode(event.keyCode);
            if (!keycode) continue;
            if (implicitDown.erase(*keycode)) fake(*keycode, false);
            fake(*keycode, event.down);
            if (event.down) {
                explicitModifiers |= flag;
                explicitDown.insert(*keycode);
            } else {
                explicitModifiers &= ~flag;
                explicitDown.erase(*keycode);
            }
        } else if (event.down) {
            // A character of several code points goes out one code point per press; the last stays
            // down until the event's key up.
            const auto& keys = keysOf[e];
            std::optional<Key> key;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                key = keys[i];
                if (!key) break;
                setImplicit((event.flags & modifierMask & ~KeyEventFlags::shift) |
                            (key->shift ? KeyEventFlags::shift : 0));
                fake(key->keycode, true);
                if (i + 1 < keys.size()) {
                    fake(key->keycode, false);
                }
            }
            if (!key) continue;  // the event cannot be made; the rest goes on
            if (const auto previous = pressed.find(event.keyCode); previous != pressed.end())
                fake(previous->second, false);
            pressed[event.keyCode] = key->keycode;
        } else {
            const auto down = pressed.find(event.keyCode);
            if (down == pressed.end()) continue;
            fake(down->second, false);
            pressed.erase(down);
        }
    }
    // Nothing stays down that the sequence pressed.
    for (const auto& [code, keycode] : pressed) fake(keycode, false);
    for (std::uint8_t keycode : implicitDown) fake(keycode, false);
    for (std::uint8_t keycode : explicitDown) fake(keycode, false);
    if (capsKey) tapCapsLock();
    if (fence) fake(fence, false);
    // Known before the taps can hear them: another thread's request may flush the connection at any time.
    // The fence or lead key first: a press of one of the sequence's keys the recording brings before it is
    // the user's.
    const std::uint64_t sequence = marked || fence ? typing_->noteOwnPresses(pressed_) : 0;
    // Keys that go straight to the application arrive a little apart: LibreOffice takes keys that arrive
    // together out of order, the typed text before the Backspaces. Keys that wait behind a held one come
    // out together whatever their gaps.
    sendFaked(mayWait ? 0 : pressGap);
    if (capsLock && !capsKey) keymap_->setCapsLock(true);
    xcb_flush(connection_);
    sending.unlock();
    const Outcome outcome = fence && !goAhead() ? Outcome::withheld : Outcome::posted;
    // Asked about no more: a later look never takes this fence for its own.
    if (fence) typing_->endFencedSequence(sequence);

    // Press again what the user still holds.
    for (std::uint8_t keycode : physicallyHeld(held)) fake(keycode, true);
    sendFaked();
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    scheduleGiveBack();
    return outcome;
}

}  // namespace tekstush
