#include "Platform/Linux/AccessibilityBusFlags.h"

#include "Platform/Linux/DBus.h"

namespace tekstush::AccessibilityBusFlags {

namespace {

constexpr const char* statusInterface = "org.a11y.Status";

dbus::Message property(const char* method, const char* name) {
    auto message = dbus::methodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", method);
    if (!message) return message;
    dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &statusInterface, DBUS_TYPE_STRING, &name,
                             DBUS_TYPE_INVALID);
    return message;
}

std::optional<bool> get(const dbus::Connection& bus, const char* name, double timeout) {
    auto message = property("Get", name);
    if (!message) return std::nullopt;
    return dbus::readVariantBool(bus.call(message, timeout));
}

bool set(const dbus::Connection& bus, const char* name, bool value, double timeout) {
    auto message = dbus::methodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
    if (!message) return false;
    DBusMessageIter it, variant;
    dbus_message_iter_init_append(message.get(), &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &statusInterface);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "b", &variant);
    const dbus_bool_t on = value ? TRUE : FALSE;
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &on);
    dbus_message_iter_close_container(&it, &variant);
    return static_cast<bool>(bus.call(message, timeout));
}

}  // namespace

std::optional<Flags> read(double timeout) {
    const auto bus = dbus::Connection::session();
    if (!bus) return std::nullopt;
    const auto enabled = get(*bus, "IsEnabled", timeout);
    const auto screenReader = get(*bus, "ScreenReaderEnabled", timeout);
    if (!enabled || !screenReader) return std::nullopt;
    return Flags{*enabled, *screenReader};
}

bool switchOn(double timeout) {
    const auto bus = dbus::Connection::session();
    if (!bus) return false;
    const bool enabled = set(*bus, "IsEnabled", true, timeout);
    const bool screenReader = set(*bus, "ScreenReaderEnabled", true, timeout);
    return enabled && screenReader;
}

}  // namespace tekstush::AccessibilityBusFlags
