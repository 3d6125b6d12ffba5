#include "App/SingleInstance.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tekstush {

namespace {

constexpr std::string_view openSettingsRequest = "open-settings\n";
constexpr int peerTimeoutMs = 200;

// The folder must be ours and closed to everyone else, so no other user can plant or read the socket.
Result<void> checkPrivateFolder(const std::filesystem::path& folder) {
    if (auto made = ensureFolder(folder); !made) return made;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::unexpected(Error{"Папка для связи запущенных копий программы недоступна."});
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return std::unexpected(Error{"Папка для связи запущенных копий программы открыта другим пользователям."});
    return {};
}

bool fillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool peerIsUs(int connection) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

// Tells the running instance; it may still be setting up its socket, so a refused connection is retried briefly.
bool knock(const std::filesystem::path& socketPath) {
    sockaddr_un address;
    if (!fillAddress(socketPath, address)) return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const bool sent = peerIsUs(fd) && ::send(fd, openSettingsRequest.data(), openSettingsRequest.size(),
                                                     MSG_NOSIGNAL) == static_cast<ssize_t>(openSettingsRequest.size());
            ::close(fd);
            return sent;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

std::filesystem::path SingleInstance::defaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && std::filesystem::path(runtime).is_absolute())
        return std::filesystem::path(runtime) / "tekstush";
    return std::filesystem::path("/tmp") / ("tekstush-" + std::to_string(::getuid()));
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::filesystem::path& folder) {
    if (auto checked = checkPrivateFolder(folder); !checked) return std::unexpected(checked.error());
    const auto lockPath = folder / "instance.lock";
    const auto socketPath = folder / "instance.socket";

    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return std::unexpected(Error{"Не удалось открыть файл блокировки запущенной программы."});
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        if (!knock(socketPath)) Log::app.error("Could not reach the running instance");
        return std::unique_ptr<SingleInstance>();
    }

    // The lock is ours, so whatever socket file is left belongs to an instance that has ended.
    ::unlink(socketPath.c_str());
    sockaddr_un address;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0 || !fillAddress(socketPath, address) ||
        ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listener, 4) != 0) {
        if (listener >= 0) ::close(listener);
        ::close(lock);
        return std::unexpected(Error{"Не удалось открыть канал для запущенных копий программы."});
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(lock, listener, socketPath));
}

SingleInstance::SingleInstance(int lock, int listener, std::filesystem::path socketPath)
    : lock_(lock), listener_(listener), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    ::close(listener_);
    ::unlink(socketPath_.c_str());
    ::close(lock_);  // releases the lock last, so a new instance never finds our socket file
}

bool SingleInstance::receive() {
    bool asked = false;
    for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) break;
        if (!peerIsUs(connection)) {
            Log::app.error("Refused a request from another user");
            ::close(connection);
            continue;
        }
        std::array<char, 64> buffer{};
        std::size_t size = 0;
        pollfd readable{connection, POLLIN, 0};
        while (size < buffer.size() && ::poll(&readable, 1, peerTimeoutMs) > 0) {
            const ssize_t n = ::recv(connection, buffer.data() + size, buffer.size() - size, 0);
            if (n <= 0) break;
            size += static_cast<std::size_t>(n);
            if (std::string_view(buffer.data(), size).ends_with('\n')) break;
        }
        ::close(connection);
        if (std::string_view(buffer.data(), size) == openSettingsRequest)
            asked = true;
        else
            Log::app.error("Ignored an unknown request of {} bytes", size);
    }
    return asked;
}

}  // namespace tekstush
