#include "Core/Panel/CustomActionRunner.h"

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace tekstush::CustomActionRunner {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* shell = "/bin/zsh";
constexpr const char* defaultSearchPath = "/usr/bin:/bin:/usr/sbin:/sbin";

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read, write;
};

bool makePipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read = Fd(fds[0]);
    pipe.write = Fd(fds[1]);
    return true;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::vector<std::string> environment(const std::string& input) {
    std::vector<std::string> result;
    std::string path = defaultSearchPath;
    bool hasLocale = false;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view item(*entry);
        if (item.starts_with("PATH=")) {
            path = item.substr(5);
            continue;
        }
        if (item.starts_with("TEKSTUSH_TEXT=")) continue;
        if (item.starts_with("LC_ALL=") || item.starts_with("LC_CTYPE=")) hasLocale = true;
        result.emplace_back(item);
    }
    result.push_back("PATH=" + path);
    // Without a character type the shell and its tools would treat the text as bytes.
    if (!hasLocale) result.emplace_back("LC_CTYPE=C.UTF-8");
    if (input.size() <= largestEnvironmentInput) result.push_back("TEKSTUSH_TEXT=" + input);
    return result;
}

// Everything after fork() in the child is async-signal-safe: the arguments are prepared before.
[[noreturn]] void execChild(int in, int out, int err, const char* folder, char* const argv[], char* const envp[]) {
    ::setpgid(0, 0);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
#ifdef SYS_close_range
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
#endif
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    if (::chdir(folder) != 0) (void)::chdir("/");
    ::execve(shell, argv, envp);
    _exit(127);
}

std::u16string firstLine(const std::string& bytes) {
    std::u16string text = utf16(bytes);
    std::size_t start = 0;
    auto isBreak = [](char16_t c) {
        return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isBreak(text[end])) ++end;
        if (end > start) return text.substr(start, end - start);
        start = end + 1;
    }
    return {};
}

std::u16string withoutTrailingBreaks(std::u16string text) {
    while (!text.empty()) {
        char16_t c = text.back();
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029)
            text.pop_back();
        else
            break;
    }
    return text;
}

int pidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Our child stays unreaped until its group has been signalled for the last time, so neither its process id
// nor its group id can have been handed to another process when the signals go out.
void terminateLater(pid_t pid) {
    ::kill(-pid, SIGTERM);
    std::thread([pid] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ::kill(-pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Blocks SIGPIPE for this thread while it writes to the command, and swallows one raised meanwhile.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet_, &old_);
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            timespec zero{};
            while (sigtimedwait(&pipeSet_, nullptr, &zero) >= 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t pipeSet_{}, old_{};
    bool wasPending_ = false;
};

}  // namespace

Result runBlocking(const std::u16string& command, const std::u16string& input, double timeout) {
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                    std::chrono::duration<double>(std::max(timeout, 0.0)));
    const std::string inputBytes = utf8(input);
    const std::string commandBytes = utf8(command);
    const std::string folder = homeFolder();
    std::vector<std::string> env = environment(inputBytes);
    std::vector<char*> envp;
    for (auto& item : env) envp.push_back(item.data());
    envp.push_back(nullptr);
    std::string arg0 = "zsh", arg1 = "-c", arg2 = commandBytes;
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};

    Pipe in, out, err;
    if (!makePipe(in) || !makePipe(out) || !makePipe(err))
        return std::unexpected(Failure{utf16(std::strerror(errno))});

    if (::access(shell, X_OK) != 0) return std::unexpected(Failure{utf16(fmt::format("{}: {}", shell, std::strerror(errno)))});

    pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(Failure{utf16(std::strerror(errno))});
    if (pid == 0) execChild(in.read.get(), out.write.get(), err.write.get(), folder.c_str(), argv, envp.data());
    ::setpgid(pid, pid);  // either side may win the race; both ask for the same group
    in.read.reset();
    out.write.reset();
    err.write.reset();

    SigpipeGuard sigpipeGuard;
    ::fcntl(in.write.get(), F_SETFL, O_NONBLOCK);
    Fd exitFd(pidfdOpen(pid));

    std::string outBytes, errBytes;
    std::size_t written = 0;
    if (inputBytes.empty()) in.write.reset();
    bool exited = false;
    int status = 0;
    // Looks without reaping: the process stays a zombie until its group has been signalled for the last time.
    auto reapIfExited = [&] {
        if (exited) return;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            exited = true;
    };

    char buffer[65536];
    while (true) {
        reapIfExited();
        bool streamsOpen = out.read.get() >= 0 || err.read.get() >= 0 || in.write.get() >= 0;
        if (!streamsOpen && exited) break;
        auto now = SteadyClock::now();
        if (now >= deadline) break;
        int wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());

        pollfd fds[4];
        int count = 0;
        auto add = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = {fd, events, 0};
        };
        add(in.write.get(), POLLOUT);
        add(out.read.get(), POLLIN);
        add(err.read.get(), POLLIN);
        if (!exited && exitFd.get() >= 0) add(exitFd.get(), POLLIN);
        // Without a process descriptor the exit is noticed by looking again every few milliseconds.
        if (!exited && exitFd.get() < 0) wait = std::min(wait, 10);
        if (::poll(fds, static_cast<nfds_t>(count), wait) < 0 && errno != EINTR) break;

        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            int fd = fds[i].fd;
            if (fd == in.write.get()) {
                ssize_t n = ::write(fd, inputBytes.data() + written, inputBytes.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // A command that stopped reading its input has simply not used the rest.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == inputBytes.size()) in.write.reset();
            } else if (fd == out.read.get() || fd == err.read.get()) {
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    std::string& into = fd == out.read.get() ? outBytes : errBytes;
                    std::size_t room = largestOutput - std::min(largestOutput, into.size());
                    into.append(buffer, std::min(static_cast<std::size_t>(n), room));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    (fd == out.read.get() ? out.read : err.read).reset();
                }
            }
        }
    }

    reapIfExited();
    bool streamsOpen = out.read.get() >= 0 || err.read.get() >= 0;
    if (!exited || streamsOpen) {
        terminateLater(pid);
        auto seconds = static_cast<long long>(std::floor(std::max(timeout, 0.0)));
        return std::unexpected(Failure{utf16(fmt::format("Команда не завершилась за {} с", seconds))});
    }

    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) {
        std::u16string line = firstLine(errBytes);
        if (!line.empty()) return std::unexpected(Failure{std::move(line)});
        int code = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
        return std::unexpected(Failure{utf16(fmt::format("Код завершения {}", code))});
    }
    return withoutTrailingBreaks(utf16(outBytes));
}

void run(std::u16string command, std::u16string input, double timeout, std::shared_ptr<TaskQueue> queue,
         std::function<void(Result)> completion) {
    std::thread([command = std::move(command), input = std::move(input), timeout, queue = std::move(queue),
                 completion = std::move(completion)]() mutable {
        auto result = runBlocking(command, input, timeout);
        queue->post([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    }).detach();
}

}  // namespace tekstush::CustomActionRunner
