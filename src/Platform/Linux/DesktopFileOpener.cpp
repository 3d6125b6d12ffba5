/*
 * Hands files to the desktop. Opening goes through Qt, while revealing turns the paths into URIs
 * and sends them in one ShowItems call over a session bus connection that lasts for that call.
 * Both report failure as false, and revealing blocks until the file manager replies or the
 * time-out passes.
 */
#include "Platform/Linux/DesktopFileOpener.h"

#include "Core/Foundation/Log.h"
#include "Platform/Linux/DBus.h"

#include <QDesktopServices>
#include <QUrl>

namespace tekstush {

bool DesktopFileOpener::open(const std::filesystem::path& file) {
    std::error_code error;
    // The error_code overload keeps exists from throwing, for instance on a folder that can't be
    // read; such a file counts as missing.
    if (!file.is_absolute() || !std::filesystem::exists(file, error)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

std::vector<std::string> DesktopFileOpener::uris(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> result;
    for (const auto& file : files)
        if (file.is_absolute())
            result.push_back(
                QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded).toStdString());
    return result;
}

bool DesktopFileOpener::reveal(const std::vector<std::filesystem::path>& files) {
    const auto list = uris(files);
    if (list.empty()) return false;
    const auto bus = dbus::Connection::session();
    if (!bus) return false;
    auto message = dbus::methodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                    "org.freedesktop.FileManager1", "ShowItems");
    if (!message) return false;
    const char* startup = "";
    DBusMessageIter arguments, array;
    dbus_message_iter_init_append(message.get(), &arguments);
    bool built = dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "s", &array);
    for (const auto& uri : list) {
        const char* data = uri.c_str();
        // After one failed append, built stays false and the remaining appends are skipped.
        built = built && dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &data);
    }
    built = built && dbus_message_iter_close_container(&arguments, &array) &&
            dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &startup);
    if (!built) return false;
    if (!bus->call(message, 2.0)) {
        Log::app.notice("No file manager answered to show a file");
        return false;
    }
    return true;
}

}  // namespace tekstush
