/*
 * Finds out which service controls the keyboard groups by asking the bus which well-known names
 * are owned, and translates an XKB source such as "ru(winkeys)" into the form that service uses.
 * The two lookups work purely on text passed in and run no commands; both split the source into
 * layout and variant first. Failing to reach the bus or to get an answer counts as the name not
 * being owned, which leads to the X server.
 */
#include "Platform/Linux/DesktopGroupOwner.h"

#include "Platform/Linux/DBus.h"

#include <vector>

namespace tekstush::DesktopGroupOwner {
namespace {

bool hasOwner(const dbus::Connection& bus, const char* name) {
    auto call =
        dbus::methodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner");
    if (!call) return false;
    dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    const auto reply = bus.call(call, 0.5);
    dbus_bool_t owned = false;
    return reply && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID) && owned;
}

// "ru(winkeys)" -> layout "ru", variant "winkeys".
std::pair<std::string, std::string> split(std::string_view sourceID) {
    const auto open = sourceID.find('(');
    // Without a parenthesis the whole text is the layout. An empty source also stops at the first
    // test, so back() is not called on it.
    if (open == std::string_view::npos || sourceID.back() != ')') return {std::string(sourceID), {}};
    // For "ru(winkeys)" open is 2 and the size 11, so the variant is the 11 - 2 - 2 = 7 characters
    // from position 3.
    return {std::string(sourceID.substr(0, open)), std::string(sourceID.substr(open + 1, sourceID.size() - open - 2))};
}

}  // namespace

GroupOwner detect() {
    const auto bus = dbus::Connection::session();
    if (!bus || !bus->isConnected()) return GroupOwner::xServer;
    // GNOME is asked about first because ibus often runs inside a GNOME session, where GNOME's own
    // list still decides.
    if (hasOwner(*bus, "org.gnome.SettingsDaemon.Keyboard") || hasOwner(*bus, "org.gnome.Shell"))
        return GroupOwner::gnome;
    if (hasOwner(*bus, "org.freedesktop.IBus") || hasOwner(*bus, "org.freedesktop.portal.IBus"))
        return GroupOwner::ibus;
    return GroupOwner::xServer;
}

std::string_view name(GroupOwner owner) {
    switch (owner) {
        case GroupOwner::gnome:
            return "the GNOME input-source settings";
        case GroupOwner::ibus:
            return "ibus";
        case GroupOwner::xServer:
            break;
    }
    return "an XKB group lock";
}

std::optional<std::uint32_t> gnomeIndex(std::string_view sources, std::string_view sourceID) {
    const auto [layout, variant] = split(sourceID);
    const std::string wanted = variant.empty() ? layout : layout + "+" + variant;
    std::uint32_t index = 0;
    // The index counts every entry, not just the xkb ones: in "[('ibus', 'anthy'), ('xkb', 'us')]"
    // the source "us" is at 1.
    for (std::size_t at = sources.find('('); at != std::string_view::npos; at = sources.find('(', at + 1), ++index) {
        const auto end = sources.find(')', at);
        if (end == std::string_view::npos) break;
        // ('xkb', 'ru+winkeys'): the kind, then the name, each quoted.
        std::vector<std::string_view> quoted;
        // When no quote is left, find returns npos, which is greater than end, so the loop stops
        // there too.
        for (std::size_t q = sources.find('\'', at); q < end && quoted.size() < 2;) {
            const auto close = sources.find('\'', q + 1);
            if (close == std::string_view::npos || close > end) break;
            quoted.push_back(sources.substr(q + 1, close - q - 1));
            q = sources.find('\'', close + 1);
        }
        if (quoted.size() == 2 && quoted[0] == "xkb" && quoted[1] == wanted) return index;
    }
    return std::nullopt;
}

std::optional<std::string> ibusEngine(std::string_view engines, std::string_view sourceID) {
    const auto [layout, variant] = split(sourceID);
    // The closing colon makes the variant match exactly: "us" gives "xkb:us::", which fits
    // "xkb:us::eng" but not "xkb:us:intl:eng".
    const std::string prefix = "xkb:" + layout + ":" + variant + ":";
    std::size_t start = 0;
    while (start < engines.size()) {
        auto end = engines.find('\n', start);
        if (end == std::string_view::npos) end = engines.size();
        std::string_view line = engines.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (line.starts_with(prefix)) return std::string(line);
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace tekstush::DesktopGroupOwner
