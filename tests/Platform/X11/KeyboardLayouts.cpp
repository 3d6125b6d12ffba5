/*
 * Sets the X session's keyboard up for tests and types on it as a user would. Layouts and key
 * repeat go through the setxkbmap and xset tools, while the current group and the fake key presses
 * go straight to the server over a connection opened for that one call. The repeat setting is put
 * back when its object goes; the layouts stay until someone sets others.
 */
#include "Platform/X11/XSession.h"

#include <xcb/xcb.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <thread>

namespace tekstush::testing {

// One empty variant goes with each layout, so "us,ru" gets ",". This drops variants set earlier.
// True means that the first layout is also the current one.
bool useKeyboardLayouts(const std::string& layouts, bool clearOptions) {
    std::vector<std::string> argv{"setxkbmap", "-layout", layouts, "-variant",
                                  std::string(std::size_t(std::ranges::count(layouts, ',')), ',')};
    // An empty option makes setxkbmap drop the options set before, instead of adding to them.
    if (clearOptions) argv.insert(argv.end(), {"-option", ""});
    if (run(argv).status != 0) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // The server refuses other XKB requests from a client that has not done this first.
    auto* extension = xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr);
    const bool supported = extension && extension->supported;
    std::free(extension);
    xcb_generic_error_t* error = nullptr;
    // Modifiers are left alone and only the group is locked. The check waits for the server's
    // answer, so the group is in place on return.
    if (supported)
        error = xcb_request_check(connection, xcb_xkb_latch_lock_state_checked(connection, XCB_XKB_ID_USE_CORE_KBD, 0,
                                                                               0, 1, XCB_XKB_GROUP_1, 0, 0, 0));
    const bool locked = supported && !error;
    std::free(error);
    xcb_disconnect(connection);
    return locked;
}

namespace {

// The session's repeat delay and rate, empty when xset does not tell.
std::vector<std::string> keyRepeat() {
    // Kept in a named variable because the matches point into it. "repeat delay: 660 repeat rate:
    // 25" gives {"660", "25"}.
    const std::string settings = run({"xset", "q"}).output;
    std::smatch found;
    if (!std::regex_search(settings, found, std::regex(R"(repeat delay:\s*(\d+)\s*repeat rate:\s*(\d+))"))) return {};
    return {found[1], found[2]};
}

}  // namespace

// The old setting is read before xset changes it.
KeyRepeat::KeyRepeat(int delay) : old_(keyRepeat()) {
    run({"xset", "r", "rate", std::to_string(delay), "25"});
    // xset exits with 0 also when it refuses a value: the server's settings tell.
    const auto now = keyRepeat();
    set_ = now.size() == 2 && now[0] == std::to_string(delay);
}

KeyRepeat::~KeyRepeat() {
    // Without a known old setting there is nothing to put back, and the new one stays.
    if (old_.size() == 2) run({"xset", "r", "rate", old_[0], old_[1]});
}

// The text picks keys, not characters: under another layout the same keys type that layout's
// characters. The whole text is looked up first, so an unknown character returns false before any
// key is sent.
bool typeByKeys(std::string_view text, std::chrono::milliseconds beat) {
    // The main block of the US layout, key by key, unshifted and shifted.
    constexpr std::string_view plain = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./";
    // The three tables share an index: "A" is at 26, as is "a", and keycodes[26] is 38, so it
    // becomes Shift with key 38.
    constexpr std::string_view shifted = "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?";
    constexpr std::uint8_t keycodes[] = {49, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 26,
                                         27, 28, 29, 30, 31, 32, 33, 34, 35, 51, 38, 39, 40, 41, 42, 43,
                                         44, 45, 46, 47, 48, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61};
    static_assert(std::size(keycodes) == plain.size() && plain.size() == shifted.size());
    constexpr std::uint8_t space = 65, enter = 36, tab = 23, shift = 50;
    struct Stroke {
        std::uint8_t keycode;
        bool shift;
    };
    std::vector<Stroke> strokes;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            strokes.push_back({c == ' ' ? space : c == '\n' ? enter : tab, false});
        } else if (const auto at = plain.find(c); at != std::string_view::npos) {
            strokes.push_back({keycodes[at], false});
        } else if (const auto up = shifted.find(c); up != std::string_view::npos) {
            strokes.push_back({keycodes[up], true});
        } else {
            return false;
        }
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool sent = !xcb_connection_has_error(connection);
    const auto key = [&](std::uint8_t keycode, bool press) {
        xcb_test_fake_input(connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
    };
    for (std::size_t i = 0; sent && i < strokes.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(beat);
        // Shift goes down before the key and up after it, so it does not carry over to the next
        // stroke.
        if (strokes[i].shift) key(shift, true);
        key(strokes[i].keycode, true);
        key(strokes[i].keycode, false);
        if (strokes[i].shift) key(shift, false);
        // Each key reaches the server before the next beat, as a keyboard's keys do.
        auto* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        // No reply means the connection is lost, which ends the loop and makes the result false.
        sent = reply != nullptr;
        std::free(reply);
    }
    xcb_disconnect(connection);
    return sent;
}

}  // namespace tekstush::testing
