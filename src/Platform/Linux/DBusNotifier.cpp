/*
 * Shows a notification by building a Notify call by hand and sending it over a session bus
 * connection opened for that one call. The result is true only when the service replied without an
 * error within the time-out, so the caller's thread may be held for about a second.
 */
#include "Platform/Linux/DBusNotifier.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Platform/Linux/DBus.h"

#include <cstdint>

namespace tekstush {

bool DBusNotifier::notify(const std::u16string& title, const std::u16string& body) {
    const auto bus = dbus::Connection::session();
    if (!bus) return false;
    auto message = dbus::methodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications", "Notify");
    if (!message) return false;
    const std::string appName = "Текстуш", icon, summary = utf8(title), text = utf8(body);
    // libdbus takes the address of a char pointer for a string argument, hence these variables;
    // the strings they point into must live until the appends are done.
    const char* appNameData = appName.c_str();
    const char* iconData = icon.c_str();
    const char* summaryData = summary.c_str();
    const char* textData = text.c_str();
    // Zero asks for a new notification instead of replacing an earlier one.
    const dbus_uint32_t replaces = 0;
    const dbus_int32_t timeout = -1;  // the server's own
    DBusMessageIter arguments, actions, hints;
    dbus_message_iter_init_append(message.get(), &arguments);
    // The order and types must match the service's signature, susssasa{sv}i. The actions and hints
    // are opened and closed at once because empty arrays still have to be present.
    const bool built = dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &appNameData) &&
                       dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &replaces) &&
                       dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &iconData) &&
                       dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &summaryData) &&
                       dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &textData) &&
                       dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "s", &actions) &&
                       dbus_message_iter_close_container(&arguments, &actions) &&
                       dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
                       dbus_message_iter_close_container(&arguments, &hints) &&
                       dbus_message_iter_append_basic(&arguments, DBUS_TYPE_INT32, &timeout);
    if (!built) return false;
    // A desktop without a notification service answers with an error at once.
    if (!bus->call(message, 1.0)) {
        Log::app.notice("The desktop shows no notifications");
        return false;
    }
    return true;
}

}  // namespace tekstush
