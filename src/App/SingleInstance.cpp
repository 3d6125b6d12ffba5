#include "App/SingleInstance.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tekstush {

namespace {

constexpr std::string_view openSettingsRequest = "open-settings\n";
// What the running instance answers a request it took.
constexpr std::string_view acceptedAnswer = "ok\n";
// Knocks answered at once; more are refused until these are done.
constexpr std::size_t mostPeers = 16;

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

enum class Knock { told, ending, silent };

// Whether the running instance says it took the request before `deadline`.
Knock awaitAnswer(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string answer;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? Knock::silent : Knock::ending;
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Knock::ending;  // closed unanswered: it stopped listening meanwhile
        answer.append(buffer, static_cast<std::size_t>(n));
        if (answer.size() >= acceptedAnswer.size()) return answer == acceptedAnswer ? Knock::told : Knock::ending;
    }
}

// Tells the running instance; it may still be setting up its socket, so a refused connection is retried
// briefly. Nothing here blocks: a stopped instance takes no connection (once its queue of waiting ones is
// full, a blocking connect would wait for good) and answers none that the kernel took in for it.
Knock knock(const std::filesystem::path& socketPath) {
    sockaddr_un address;
    if (!fillAddress(socketPath, address)) return Knock::ending;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(SingleInstance::answerDeadlineMs);
    bool queueFull = false;
    for (int attempt = 0; attempt < 20 && std::chrono::steady_clock::now() < deadline; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Knock::ending;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const bool sent = peerIsUs(fd) && ::send(fd, openSettingsRequest.data(), openSettingsRequest.size(),
                                                     MSG_NOSIGNAL) == static_cast<ssize_t>(openSettingsRequest.size());
            const Knock result = sent ? awaitAnswer(fd, deadline) : Knock::ending;
            ::close(fd);
            return result;
        }
        queueFull = errno == EAGAIN;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Listening all along, yet taking no one in: it is not ending, it does not answer.
    return queueFull ? Knock::silent : Knock::ending;
}

bool awaitLock(int lock, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

std::filesystem::path SingleInstance::defaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && std::filesystem::path(runtime).is_absolute())
        return std::filesystem::path(runtime) / "tekstush";
    std::filesystem::path home;
    if (const char* variable = std::getenv("HOME"); variable && variable[0] == '/') {
        home = variable;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    // Without any home the claim fails on the relative path, and the program does not start.
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::filesystem::path base = state && state[0] == '/' ? std::filesystem::path(state) : home / ".local/state";
    return base / "Tekstush" / "instance";
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::filesystem::path& folder,
                                                              std::chrono::milliseconds waitForEnd) {
    if (!folder.is_absolute()) return std::unexpected(Error{"Папка для связи запущенных копий программы недоступна."});
    if (auto checked = checkPrivateFolder(folder); !checked) return std::unexpected(checked.error());
    const auto lockPath = folder / "instance.lock";
    const auto socketPath = folder / "instance.socket";

    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return std::unexpected(Error{"Не удалось открыть файл блокировки запущенной программы."});
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const Knock knocked = knock(socketPath);
        if (knocked == Knock::told) {
            ::close(lock);
            return std::unique_ptr<SingleInstance>();
        }
        // An instance that holds the lock and no longer listens is ending: this launch takes over once it has.
        if (knocked == Knock::silent || !awaitLock(lock, waitForEnd)) {
            ::close(lock);
            Log::app.error("Could not reach the running instance");
            return std::unexpected(Error{"Запущенная копия программы не отвечает."});
        }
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
    stopListening();
    ::close(lock_);  // releases the lock last, so a new instance never finds our socket file
}

namespace {

// One connection being read: it has until its deadline to send the whole request.
struct Peer {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    std::array<char, 64> buffer{};
    std::size_t size = 0;
};

// True when the peer is done: it sent a line, filled the buffer, closed, or failed.
bool readFrom(Peer& peer) {
    for (;;) {
        const ssize_t n = ::recv(peer.fd, peer.buffer.data() + peer.size, peer.buffer.size() - peer.size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        if (n == 0) return true;
        peer.size += static_cast<std::size_t>(n);
        if (peer.size == peer.buffer.size() || std::string_view(peer.buffer.data(), peer.size).ends_with('\n'))
            return true;
    }
}

void serve(int listener, int stop, const std::function<void()>& asked) {
    auto finish = [&](const Peer& peer) {
        const std::string_view request(peer.buffer.data(), peer.size);
        if (request == openSettingsRequest)
            (void)::send(peer.fd, acceptedAnswer.data(), acceptedAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(peer.fd);
        if (request == openSettingsRequest)
            asked();
        else
            Log::app.error("Ignored an unknown request of {} bytes", request.size());
    };
    std::vector<Peer> peers;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        int wait = -1;
        for (const Peer& peer : peers) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(peer.deadline - now).count();
            wait = std::max(0, wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left)));
        }
        std::vector<pollfd> fds{{stop, POLLIN, 0}, {listener, POLLIN, 0}};
        for (const Peer& peer : peers) fds.push_back({peer.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) break;

        std::vector<bool> done(peers.size(), false);
        for (std::size_t i = 0; i < peers.size(); ++i) {
            if (fds[i + 2].revents != 0)
                done[i] = readFrom(peers[i]);
            else if (std::chrono::steady_clock::now() >= peers[i].deadline)
                done[i] = true;
        }
        for (std::size_t i = peers.size(); i-- > 0;) {
            if (!done[i]) continue;
            finish(peers[i]);
            peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
        }

        if (fds[1].revents == 0) continue;
        for (;;) {
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection < 0) break;
            if (!peerIsUs(connection)) {
                Log::app.error("Refused a request from another user");
                ::close(connection);
                continue;
            }
            if (peers.size() == mostPeers) {
                Log::app.error("Refused a request: too many at once");
                ::close(connection);
                continue;
            }
            Peer peer{connection, std::chrono::steady_clock::now() +
                                      std::chrono::milliseconds(SingleInstance::connectionDeadlineMs)};
            if (readFrom(peer))
                finish(peer);
            else
                peers.push_back(peer);
        }
    }
    for (const Peer& peer : peers) ::close(peer.fd);
}

}  // namespace

void SingleInstance::listen(std::function<void()> asked) {
    if (thread_.joinable() || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread(
        [listener = listener_, stop = stop_[0], asked = std::move(asked)] { serve(listener, stop, asked); });
}

void SingleInstance::stopListening() {
    if (thread_.joinable()) {
        ::close(stop_[1]);
        thread_.join();
        ::close(stop_[0]);
        stop_[0] = stop_[1] = -1;
    }
    // Gone, not just unanswered: a knock that the kernel took in would tell a launch this one still runs.
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
        ::unlink(socketPath_.c_str());
    }
}

}  // namespace tekstush
