/*
 * Starts programs for the tests and talks to them through pipes: either run to the end with the
 * output collected, or kept beside the test and read line by line. Each start goes through
 * spawnTied, which forks, puts the three standard streams in place and executes the program. The
 * caller then closes the child's pipe ends, because a reader sees end of file only once no write
 * end is open. The line readers keep what came after a newline for their next call.
 */
#include "Platform/X11/XSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace tekstush::testing {
namespace {

// The pointers borrow the strings of `argv`, so that vector must outlive the result and stay
// unchanged. The null at the end is the end mark exec needs, for arguments and environment alike.
std::vector<char*> cArgs(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

constexpr int nullStream = -1, inheritedStream = -2;

// Starts a program that is killed when the test ends, even by a crash: a client left behind would
// hold ctest's output pipes open and stall the whole run. The streams are descriptors, /dev/null or
// the test's own.
pid_t spawnTied(const std::vector<std::string>& argv, char** environment, int input, int output, int error) {
    // Built before the fork, since allocating memory is not async-signal-safe.
    auto args = cArgs(argv);
    // Taken before the fork: if the test dies before the child's prctl, no signal will come, but
    // getppid then names another process and the child quits.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Only async-signal-safe calls from here on: the test has other threads.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    const int streams[] = {input, output, error};
    // The index is the descriptor to fill: 0 input, 1 output, 2 error. The copy dup2 makes lacks
    // close-on-exec, so it survives the exec while the pipes' own descriptors close.
    for (int target = 0; target < 3; ++target) {
        int source = streams[target];
        if (source == inheritedStream) continue;
        if (source == nullStream) source = open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
        if (source < 0 || dup2(source, target) < 0) _exit(127);
    }
    // A bare name is looked up in the test's own PATH, not in that of `environment`. This returns
    // only on failure, so run reports a program that cannot be executed as 127, not -1.
    execvpe(args[0], args.data(), environment);
    _exit(127);
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const std::string& input, bool captureOutput,
              std::chrono::milliseconds timeout) {
    RunResult result;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return result;
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    const pid_t pid = spawnTied(argv, environ, in[0], captureOutput ? out[1] : nullStream, nullStream);
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return result;
    }
    // A program that quits without reading its input then makes write fail with an error instead
    // of killing the test. The setting holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += std::size_t(n);
    }
    close(in[1]);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    while (captureOutput) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, int(left)) <= 0) break;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, std::size_t(n));
    }
    close(out[0]);
    int status = 0;
    // Shares its deadline with the reading above. Past it the program is killed and reaped, and
    // the result keeps status -1 with the output read so far.
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return result;
        }
        usleep(2000);
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

Child::Child(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = spawnTied(argv, environ, inheritedStream, out[1], inheritedStream);
    close(out[1]);
    output_ = out[0];
}

Child::~Child() {
    // The check matters: kill with -1, the value left when nothing was started, would signal every
    // process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) close(output_);
}

// Buffered lines go first, without waiting: after a read of "a\nb\nc" two calls give "a" and "b",
// and "c" stays until its newline comes. At end of file an unfinished line is not returned.
std::optional<std::string> Child::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || output_ < 0) return std::nullopt;
        pollfd fd{output_, POLLIN, 0};
        if (poll(&fd, 1, int(left)) <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        buffer_.append(buffer, std::size_t(n));
    }
}

Driven::Driven(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) variables.emplace_back(*e);
    for (const auto& change : environment) {
        const auto name = change.substr(0, change.find('='));
        // Compares with the '=' included, so a change of "HOME" drops "HOME=/x" but keeps
        // "HOMEPAGE=y".
        std::erase_if(variables, [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos) variables.push_back(change);
    }
    auto env = cArgs(variables);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    pid_ = spawnTied(argv, env.data(), in[0], out[1], nullStream);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
}

Driven::~Driven() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<std::string> Driven::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
            auto line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || output_ < 0) return std::nullopt;
        pollfd fd{output_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which decides whether
        // to give up.
        if (poll(&fd, 1, int(left)) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, std::size_t(n));
    }
}

// The answer is the next unread line, so a line left over from earlier output would be taken for
// it.
std::optional<std::string> Driven::command(const std::string& line) {
    const std::string data = line + "\n";
    signal(SIGPIPE, SIG_IGN);
    if (input_ < 0 || write(input_, data.data(), data.size()) != static_cast<ssize_t>(data.size())) return std::nullopt;
    return readLine();
}

}  // namespace tekstush::testing
