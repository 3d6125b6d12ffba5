#include "Platform/Linux/LinuxProcessRunner.h"

#include "Platform/Linux/Descriptor.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace tekstush {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Pipe {
    Descriptor read, write;
};

bool makePipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read = Descriptor(fds[0]);
    pipe.write = Descriptor(fds[1]);
    return true;
}

// What the supervisor tells the runner, each written whole in one go.
struct Report {
    enum Kind : int { exited, execFailed, forkFailed };
    int kind;
    int value;  // the wait status, or errno
};

constexpr int graceMilliseconds = 1000;

// ---- The supervisor. It runs in a child forked from a program with many threads, so everything below only
// makes system calls: no allocation, no locks, no formatting.

// Its descriptors, at fixed numbers: the command's three streams, then these.
constexpr int reportFd = 3;   // to the runner: the command's end
constexpr int controlFd = 4;  // from the runner: nothing is ever written; its end means "end everything"
constexpr int signalsFd = 5;

struct LaunchPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* folder;
    int in, out, err, report, control;
};

long long nowMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void closeFrom(int first) {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0u) == 0) return;
#endif
    rlimit limit{};
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? limit.rlim_cur : 65536;
    for (rlim_t fd = static_cast<rlim_t>(first); fd < last; ++fd) ::close(static_cast<int>(fd));
}

// The process table, read without allocating: enough room for any desktop; a fuller table is cut.
constexpr int tableSize = 1 << 15;
pid_t tablePids[tableSize];
pid_t tableParents[tableSize];
bool tableMarked[tableSize];
pid_t marked[tableSize];  // this process, then the descendants found

pid_t parseNumber(const char* text, const char** end) {
    long value = 0;
    while (*text >= '0' && *text <= '9' && value < INT_MAX / 10) value = value * 10 + (*text++ - '0');
    if (end) *end = text;
    return static_cast<pid_t>(value);
}

// The parent of `pid` from /proc/<pid>/stat, or 0.
pid_t parentOf(const char* name) {
    char path[64] = "/proc/";
    std::size_t length = 6;
    for (const char* c = name; *c && length < 40; ++c) path[length++] = *c;
    const char tail[] = "/stat";
    for (char c : tail) path[length++] = c;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return 0;
    buffer[n] = 0;
    // "pid (name) state ppid ...": the name may hold anything, so the last parenthesis ends it.
    const char* close = nullptr;
    for (const char* c = buffer; *c; ++c)
        if (*c == ')') close = c;
    if (!close || close[1] != ' ' || !close[2] || close[3] != ' ') return 0;
    return parseNumber(close + 4, nullptr);
}

// Sends `signal` to every descendant of this process; the number it reached.
int signalDescendants(int signal) {
    struct Entry {
        std::uint64_t inode;
        std::int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return 0;
    int count = 0;
    alignas(8) char buffer[8192];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, proc, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
            at += entry->length;
            const char* name = entry->name;
            if (*name < '1' || *name > '9' || count == tableSize) continue;
            const pid_t parent = parentOf(name);
            if (parent <= 0) continue;
            tablePids[count] = parseNumber(name, nullptr);
            tableParents[count] = parent;
            tableMarked[count] = false;
            ++count;
        }
    }
    ::close(proc);
    // Marks children of marked processes until nothing changes: as many passes as the tree is deep. The
    // marked are few, so each pass looks only at them.
    marked[0] = ::getpid();
    int reached = 0;
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 0; i < count; ++i) {
            if (tableMarked[i]) continue;
            bool underUs = false;
            for (int j = 0; j <= reached && !underUs; ++j) underUs = marked[j] == tableParents[i];
            if (!underUs || reached + 1 == tableSize) continue;
            tableMarked[i] = grew = true;
            marked[++reached] = tablePids[i];
            ::kill(tablePids[i], signal);
            // A stopped process would only act on the request once continued.
            if (signal == SIGTERM) ::kill(tablePids[i], SIGCONT);
        }
    }
    return reached;
}

void writeReport(Report report) {
    if (::write(reportFd, &report, sizeof report) < 0) {
    }
}

[[noreturn]] void supervise(const LaunchPlan& plan) {
    // Out of the way of the terminal's signals and of this program's handlers.
    ::setpgid(0, 0);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
    // The runner stops reading once it has its answer; a report written after that must not end us.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);

    // Descriptors to their fixed numbers; first above them all, so no move overwrites another source.
    const int sources[] = {plan.in, plan.out, plan.err, plan.report, plan.control};
    int high[5];
    for (int i = 0; i < 5; ++i) high[i] = ::fcntl(sources[i], F_DUPFD, 10);
    for (int i = 0; i < 5; ++i) ::dup2(high[i], i);
    closeFrom(5);
    ::fcntl(reportFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(controlFd, F_SETFD, FD_CLOEXEC);

    sigset_t watched;
    sigemptyset(&watched);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&watched, signal);
    ::sigprocmask(SIG_SETMASK, &watched, nullptr);
    if (::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK) != signalsFd) _exit(1);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

    const pid_t command = ::fork();
    if (command < 0) {
        writeReport({Report::forkFailed, errno});
        _exit(1);
    }
    if (command == 0) {
        ::setpgid(0, 0);
        ::sigaction(SIGPIPE, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::chdir(plan.folder) != 0 && ::chdir("/") != 0) {
        }
        ::execve(plan.program, plan.argv, plan.envp);
        writeReport({Report::execFailed, errno});
        _exit(127);
    }
    // The command's streams belong to it and its children alone, so the runner sees their end.
    for (int fd = 0; fd < 3; ++fd) ::close(fd);

    bool commandReaped = false;
    long long killAt = -1;  // set once ending
    for (;;) {
        int wait = -1;
        if (killAt >= 0) wait = static_cast<int>(std::max(0LL, killAt - nowMilliseconds()));
        pollfd fds[2] = {{signalsFd, POLLIN, 0}, {controlFd, POLLIN, 0}};
        const int watchedCount = killAt >= 0 ? 1 : 2;
        if (::poll(fds, watchedCount, wait) < 0 && errno != EINTR) _exit(1);

        bool ending = false;
        signalfd_siginfo info[8];
        for (ssize_t n; (n = ::read(signalsFd, info, sizeof info)) > 0;) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof info[0]; ++i)
                if (info[i].ssi_signo != SIGCHLD) ending = true;
        }
        if (watchedCount == 2 && fds[1].revents != 0) {
            char ignored[16];
            if (::read(controlFd, ignored, sizeof ignored) <= 0) ending = true;
        }
        // Reaps the command and every orphan handed to us.
        for (;;) {
            int status = 0;
            const pid_t ended = ::waitpid(-1, &status, WNOHANG);
            if (ended == command) {
                commandReaped = true;
                writeReport({Report::exited, status});
                ::close(reportFd);
            }
            if (ended > 0) continue;
            if (ended < 0 && errno == ECHILD && commandReaped) _exit(0);
            break;
        }
        if (ending && killAt < 0) {
            signalDescendants(SIGTERM);
            killAt = nowMilliseconds() + graceMilliseconds;
        } else if (killAt >= 0 && nowMilliseconds() >= killAt) {
            signalDescendants(SIGKILL);
            killAt = nowMilliseconds() + 20;  // again until nothing is left
        }
    }
}

// ---- The runner's side.

std::string describe(int error) {
    return std::strerror(error);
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

struct LinuxProcessRunner::State {
    std::mutex mutex;
    bool ended = false;
    // Write ends of the control pipes of supervisors that may still be alive.
    std::vector<int> controls;
    Pipe quit;  // its write end closes at `endAll`, which wakes every waiting run
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> workers;

    // Takes ownership of `control`, dropping the ends whose supervisor has gone.
    bool adopt(int control) {
        std::lock_guard lock(mutex);
        if (ended) {
            ::close(control);
            return false;
        }
        std::erase_if(controls, [](int fd) {
            pollfd probe{fd, 0, 0};
            if (::poll(&probe, 1, 0) == 1 && (probe.revents & POLLERR)) {
                ::close(fd);
                return true;
            }
            return false;
        });
        controls.push_back(control);
        return true;
    }
    // The supervisor behind `control` ends its whole tree.
    void release(int control) {
        std::lock_guard lock(mutex);
        if (auto at = std::find(controls.begin(), controls.end(), control); at != controls.end()) {
            ::close(control);
            controls.erase(at);
        }
    }
};

LinuxProcessRunner::LinuxProcessRunner() : state_(std::make_shared<State>()) {
    makePipe(state_->quit);
}

LinuxProcessRunner::~LinuxProcessRunner() {
    endAll();
    std::list<State::Worker> workers;
    {
        std::lock_guard lock(state_->mutex);
        workers.swap(state_->workers);
    }
    for (auto& worker : workers)
        if (worker.thread.joinable()) worker.thread.join();
}

std::vector<std::string> LinuxProcessRunner::environment() const {
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) result.emplace_back(*entry);
    return result;
}

std::string LinuxProcessRunner::homeFolder() const {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

ProcessRunner::Outcome LinuxProcessRunner::run(const Request& request) {
    const auto deadline = SteadyClock::now() + request.timeout;
    Outcome outcome;
    auto notStarted = [&](std::string why) {
        outcome.end = Outcome::End::notStarted;
        outcome.startError = std::move(why);
        return outcome;
    };
    if (::access(request.program.c_str(), X_OK) != 0)
        return notStarted(fmt::format("{}: {}", request.program, describe(errno)));

    std::vector<std::string> arguments = request.arguments, environment = request.environment;
    std::vector<char*> argv, envp;
    for (auto& item : arguments) argv.push_back(item.data());
    argv.push_back(nullptr);
    for (auto& item : environment) envp.push_back(item.data());
    envp.push_back(nullptr);

    Pipe in, out, err, report, control;
    if (!makePipe(in) || !makePipe(out) || !makePipe(err) || !makePipe(report) || !makePipe(control))
        return notStarted(describe(errno));
    const LaunchPlan plan{request.program.c_str(), argv.data(),        envp.data(),
                          request.folder.c_str(),  in.read.get(),      out.write.get(),
                          err.write.get(),         report.write.get(), control.read.get()};

    // The supervisor is a grandchild: its parent ends at once, so it is never ours to reap.
    const pid_t middle = ::fork();
    if (middle < 0) return notStarted(describe(errno));
    if (middle == 0) {
        const pid_t supervisor = ::fork();
        if (supervisor == 0) supervise(plan);
        _exit(supervisor < 0 ? 1 : 0);
    }
    int middleStatus = 0;
    while (::waitpid(middle, &middleStatus, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(middleStatus) || WEXITSTATUS(middleStatus) != 0) return notStarted(describe(EAGAIN));
    in.read.reset();
    out.write.reset();
    err.write.reset();
    report.write.reset();
    control.read.reset();
    const int controlEnd = control.write.release();
    if (!state_->adopt(controlEnd)) {
        outcome.end = Outcome::End::timedOut;
        return outcome;
    }

    SigpipeGuard sigpipeGuard;
    ::fcntl(in.write.get(), F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    if (request.input.empty()) in.write.reset();
    std::string reportBytes;
    char buffer[65536];
    bool quitting = false;
    while (true) {
        const bool streamsOpen = out.read.get() >= 0 || err.read.get() >= 0;
        if (!streamsOpen && report.read.get() < 0) break;
        const auto now = SteadyClock::now();
        if (now >= deadline) break;
        const int wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());

        pollfd fds[5];
        int count = 0;
        auto add = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = {fd, events, 0};
        };
        add(in.write.get(), POLLOUT);
        add(out.read.get(), POLLIN);
        add(err.read.get(), POLLIN);
        add(report.read.get(), POLLIN);
        add(state_->quit.read.get(), POLLIN);
        if (::poll(fds, static_cast<nfds_t>(count), wait) < 0 && errno != EINTR) break;

        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            const int fd = fds[i].fd;
            if (fd == state_->quit.read.get()) {
                quitting = true;
            } else if (fd == in.write.get()) {
                const ssize_t n = ::write(fd, request.input.data() + written, request.input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // A command that stopped reading its input has simply not used the rest.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == request.input.size()) in.write.reset();
            } else if (fd == report.read.get()) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0)
                    reportBytes.append(buffer, static_cast<std::size_t>(n));
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    report.read.reset();
            } else {
                Descriptor& stream = fd == out.read.get() ? out.read : err.read;
                std::string& into = fd == out.read.get() ? outcome.output : outcome.errors;
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    const std::size_t room = request.outputLimit - std::min(request.outputLimit, into.size());
                    into.append(buffer, std::min(static_cast<std::size_t>(n), room));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    stream.reset();
                }
            }
        }
        if (quitting) break;
    }

    // The first report tells how the command went; a failed start comes before its exit.
    Report first{};
    const bool reported = reportBytes.size() >= sizeof first;
    if (reported) std::memcpy(&first, reportBytes.data(), sizeof first);
    const bool finished = report.read.get() < 0 && out.read.get() < 0 && err.read.get() < 0;
    if (quitting || !finished || !reported) {
        state_->release(controlEnd);
        if (finished && !reported) return notStarted(describe(ECHILD));
        outcome.end = Outcome::End::timedOut;
        return outcome;
    }
    if (first.kind != Report::exited) return notStarted(describe(first.value));
    if (WIFSIGNALED(first.value)) {
        outcome.end = Outcome::End::signalled;
        outcome.code = WTERMSIG(first.value);
    } else {
        outcome.end = Outcome::End::exited;
        outcome.code = WEXITSTATUS(first.value);
    }
    return outcome;
}

void LinuxProcessRunner::start(Request request, std::function<void(Outcome)> completion) {
    std::lock_guard lock(state_->mutex);
    if (state_->ended) return;
    state_->workers.remove_if([](State::Worker& worker) {
        if (!worker.done->load()) return false;
        worker.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, state = state_, request = std::move(request), completion = std::move(completion), done] {
        Outcome outcome = run(request);
        bool ended = false;
        {
            std::lock_guard lock(state->mutex);
            ended = state->ended;
        }
        if (!ended) completion(std::move(outcome));
        done->store(true);
    });
    state_->workers.push_back({std::move(thread), std::move(done)});
}

void LinuxProcessRunner::endAll() {
    std::lock_guard lock(state_->mutex);
    if (state_->ended) return;
    state_->ended = true;
    for (int fd : state_->controls) ::close(fd);
    state_->controls.clear();
    state_->quit.write.reset();
}

std::string LinuxProcessRunner::commandShell(std::initializer_list<const char*> zshPaths) {
    for (const char* path : zshPaths)
        if (::access(path, X_OK) == 0) return path;
    return "/bin/sh";
}

}  // namespace tekstush
