// Search with no browser installed: the address goes nowhere, and a desktop notification says so.

#include "Core/Foundation/Queue.h"
#include "Core/Popup/Control/PopupActions.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Linux/DBus.h"
#include "Platform/Linux/DBusNotifier.h"
#include "Platform/Linux/DesktopUrlOpener.h"
#include "Platform/X11/XSession.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tekstush {
namespace {

// The desktop's notification service as far as the session bus can tell: it takes the name and answers
// the first Notify, keeping its summary and body.
class NotificationService {
public:
    NotificationService() {
        connection_ = dbus::Connection::session();
        if (!connection_) return;
        DBusError error;
        dbus_error_init(&error);
        // The flag makes the request fail at once when somebody else holds the name, instead of
        // waiting in line for it. Then owned_ stays false and no thread starts.
        owned_ = dbus_bus_request_name(connection_->raw(), "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                       &error) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&error);
        // Started last, because serve() uses connection_ from its first step.
        if (owned_) thread_ = std::thread([this] { serve(); });
    }
    // stop_ is set before the join, and serve() looks at it between reads of at most 50 ms, so the
    // wait is short. The thread has to be joined here: destroying a std::thread that is still
    // joinable ends the program. Without the name there is no thread, hence the check.
    ~NotificationService() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool owned() const { return owned_; }
    // Written by the service thread and not locked. Read them only after received has turned true,
    // which is stored once both are complete.
    std::string summary, body;
    std::atomic<bool> received{false};

private:
    void serve() {
        while (!stop_ && !received) {
            // Waits at most 50 ms for traffic, which bounds how long a stop request goes
            // unnoticed.
            dbus_connection_read_write(connection_->raw(), 50);
            while (DBusMessage* message = dbus_connection_pop_message(connection_->raw())) {
                if (dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify")) {
                    const char *app = nullptr, *icon = nullptr, *title = nullptr, *text = nullptr;
                    dbus_uint32_t replaces = 0;
                    // The types follow the order of Notify's leading arguments; those after the
                    // body are left unread. The strings belong to the message, so they are copied
                    // before it is released below. A pointer that was not filled in stays null and
                    // becomes an empty string.
                    dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &app, DBUS_TYPE_UINT32, &replaces,
                                          DBUS_TYPE_STRING, &icon, DBUS_TYPE_STRING, &title, DBUS_TYPE_STRING, &text,
                                          DBUS_TYPE_INVALID);
                    summary = title ? title : "";
                    body = text ? text : "";
                    DBusMessage* reply = dbus_message_new_method_return(message);
                    const dbus_uint32_t id = 1;
                    dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
                    dbus_connection_send(connection_->raw(), reply, nullptr);
                    // Sending only queues the reply. The loop ends once received is set, so the
                    // reply is pushed out here or the caller might never get its id.
                    dbus_connection_flush(connection_->raw());
                    dbus_message_unref(reply);
                    received = true;
                }
                // A popped message belongs to the caller, whether or not it was a Notify.
                dbus_message_unref(message);
            }
        }
    }
    std::unique_ptr<dbus::Connection> connection_;
    bool owned_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(DesktopNotifications, SearchWithNoBrowserInstalledSaysSo) {
    TEKSTUSH_REQUIRE_X_SESSION();
    // No program on the path a desktop opener could hand the address to.
    const std::string path = std::getenv("PATH");
    // The process id keeps test runs that overlap from sharing the directory.
    const auto empty = std::filesystem::temp_directory_path() / ("tekstush-nobrowser-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    ::setenv("PATH", empty.c_str(), 1);
    ::unsetenv("BROWSER");
    ::unsetenv("DEFAULT_BROWSER");
    // QGuiApplication keeps references to argc and argv, so they must outlive it.
    static int argc = 1;
    static char name[] = "test_LinuxSystem";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication application(argc, argv);

    DBusNotifier notifier;
    // Asked before the service below takes the name, so there is nobody to answer. The same
    // notifier is used again afterwards: an early failure must not keep it from reaching a service
    // that appears later.
    EXPECT_FALSE(notifier.notify(u"Текстуш", u"никто не слушает")) << "the session has no notification service";

    NotificationService service;
    ASSERT_TRUE(service.owned());
    DesktopUrlOpener opener;
    AppSettings settings(std::make_shared<FakeDefaults>());
    settings.searchURLTemplate.set(u"https://example.org/?q={query}");
    PopupActions::Services services;
    services.opener = &opener;
    services.notifier = &notifier;
    services.mainQueue = std::make_shared<ManualQueue>();
    PopupActions actions(settings, services);
    struct Host final : PopupActionsHost {
        std::optional<PopupContext> current{PopupContext{u"слово", false, 77, {}, std::string("org.xfce.mousepad")}};
        const std::optional<PopupContext>& context() const override { return current; }
        const std::optional<PopupDetail>& currentDetail() const override { return detail; }
        void hide() override {}
        void showDetail(std::optional<PopupDetail> d) override { detail = std::move(d); }
        std::optional<PopupDetail> detail;
    } host;
    actions.host = &host;
    actions.perform(PopupActionID::builtIn(TextAction::search));
    // The answer comes on the service's own thread, so the test waits for the flag before it reads
    // the texts.
    EXPECT_TRUE(testing::eventually([&] { return service.received.load(); }));
    EXPECT_EQ(service.summary, "Текстуш");
    EXPECT_EQ(service.body, "Ссылку нечем открыть: не найден браузер");

    ::setenv("PATH", path.c_str(), 1);
    // Removed only after PATH points back to the real programs, which other tests in this process
    // start by name.
    std::filesystem::remove_all(empty);
}

}  // namespace
}  // namespace tekstush
