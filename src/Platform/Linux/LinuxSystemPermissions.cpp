#include "Platform/Linux/LinuxSystemPermissions.h"

#include "Core/Foundation/Log.h"
#include "Platform/Linux/AccessibilityBusFlags.h"
#include "Platform/Linux/DBus.h"
#include "Platform/Linux/XConnection.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

extern char** environ;

namespace tekstush {

namespace {

constexpr double busTimeout = 0.2;

bool isWayland() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type && std::string_view(type) == "wayland") return true;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland && !(type && std::string_view(type) == "x11");
}

}  // namespace

LinuxSystemPermissions::LinuxSystemPermissions(std::shared_ptr<XConnection> x) : x_(std::move(x)) {}
LinuxSystemPermissions::~LinuxSystemPermissions() = default;

LinuxSystemPermissions::XServer LinuxSystemPermissions::xServer() {
    if (xServer_) return *xServer_;
    XServer answer;
    if (isWayland()) return answer;
    if (x_ && x_->isConnected()) {
        xcb_connection_t* c = x_->get();
        answer.reachable = true;
        const auto* xtest = xcb_get_extension_data(c, &xcb_test_id);
        answer.xtest = xtest && xtest->present;
        const auto* xinput = xcb_get_extension_data(c, &xcb_input_id);
        answer.xinput = xinput && xinput->present;
        xServer_ = answer;
    }
    return answer;
}

dbus::Connection* LinuxSystemPermissions::session() {
    if (session_ && session_->isConnected()) return session_.get();
    session_ = dbus::Connection::session();
    return session_.get();
}

bool LinuxSystemPermissions::isAccessibilityTrusted() {
    if (!xServer().xtest) return false;
    auto* bus = session();
    if (!bus) return false;
    // A launcher too busy to answer in time has taken nothing back: the last answer stands.
    bool late = false;
    const auto address = dbus::readString(
        bus->call(dbus::methodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), busTimeout, &late));
    if (late) return lastAccessibilityAnswer_;
    bool enabled = false;
    const bool busUp = address && !address->empty();
    if (busUp) {
        enabled = AccessibilityBusFlags::get(*bus, AccessibilityBusFlags::Switch::isEnabled, busTimeout, &late)
                      .value_or(false);
        if (late) return lastAccessibilityAnswer_;
        // A launcher started anew (after a crash, or by the next caller) takes the switch from the session's
        // stored settings, which may be off though accessibility was on: switch it on again, once per bus.
        if (!enabled && !grantedBus_.empty() && *address != grantedBus_ && *address != switchedOnBus_) {
            switchedOnBus_ = *address;
            Log::app.notice("The accessibility bus was started again with accessibility off; switching it on");
            if (AccessibilityBusFlags::set(*bus, AccessibilityBusFlags::Switch::isEnabled, true, busTimeout))
                enabled = AccessibilityBusFlags::get(*bus, AccessibilityBusFlags::Switch::isEnabled, busTimeout)
                              .value_or(false);
        }
        if (enabled)
            grantedBus_ = *address;
        else if (*address == grantedBus_)
            grantedBus_.clear();  // switched off on the bus it was on: that stands
    }
    if (busUp != lastBusUp_) {
        lastBusUp_ = busUp;
        if (!busUp) Log::app.notice("No accessibility bus answers in this session");
    }
    lastAccessibilityAnswer_ = enabled;
    return enabled;
}

bool LinuxSystemPermissions::isInputMonitoringGranted() {
    return xServer().xinput;
}
bool LinuxSystemPermissions::isScreenRecordingGranted() {
    return xServer().reachable;
}

void LinuxSystemPermissions::requestAccessibility() {
    auto* bus = session();
    if (!bus) {
        Log::app.error("Could not switch the session's accessibility on: no D-Bus session bus answers");
        return;
    }
    if (!AccessibilityBusFlags::set(*bus, AccessibilityBusFlags::Switch::isEnabled, true, busTimeout))
        Log::app.error("Could not switch the session's accessibility on");
}

Result<void> LinuxSystemPermissions::resetAccessibility(const std::string&) {
    return failure("В этой системе разрешение нельзя сбросить: оно не привязано к подписи программы");
}

Result<void> LinuxSystemPermissions::startRelauncher() {
    // Everything the helper needs is made before the fork: after it, only async-signal-safe calls.
    std::error_code error;
    std::string executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) return failure("Не удалось найти файл программы");
    // A program replaced on disk while running still starts from its path.
    if (constexpr std::string_view deleted = " (deleted)"; executable.ends_with(deleted))
        executable.resize(executable.size() - deleted.size());
    // A file of the proc file system tells no size: read it as a stream.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string cmdline(std::istreambuf_iterator<char>(in), {});
    if (cmdline.empty() || cmdline.size() > (1 << 20)) return failure("Не удалось прочитать аргументы программы");
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < cmdline.size();) {
        const auto end = cmdline.find('\0', start);
        arguments.push_back(cmdline.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t self = getpid();
    rlimit files{};
    const int maxFd = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? int(files.rlim_cur) : 65536;

    const pid_t child = fork();
    if (child < 0) return failure(std::string("Не удалось запустить перезапуск: ") + std::strerror(errno));
    if (child == 0) {
        // A session of its own, and a grandchild so that nobody has to reap it.
        setsid();
        const pid_t helper = fork();
        if (helper != 0) _exit(helper < 0 ? 1 : 0);
        // Our descriptors (sockets of the X server, the buses, the single-instance server) must
        // not live on in the helper or reach the new instance.
        for (int fd = 3; fd < maxFd; ++fd) close(fd);
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s) sigaction(s, &defaults, nullptr);

        // Wait for the old process to end: a process descriptor turns readable when it exits;
        // without one, poll its existence. Give up waiting after 30 s.
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, self, 0));
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            while (poll(&p, 1, 30000) < 0 && errno == EINTR) {
            }
            close(pidfd);
        } else {
            for (int i = 0; i < 1500 && kill(self, 0) == 0; ++i) {
                timespec pause{0, 20'000'000};
                nanosleep(&pause, nullptr);
            }
        }
        execve(executable.c_str(), argv.data(), environ);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return failure("Не удалось запустить перезапуск");
    return {};
}

}  // namespace tekstush
