// User commands run for real: the shell, its streams and environment, and the end of every process a command
// starts, on time-out and at quit, also when it left its process group and session.

#include "Platform/Linux/LinuxProcessRunner.h"

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/Panel/CustomActionRunner.h"
#include "EnvironmentVariable.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

using namespace tekstush;

namespace {

using Failure = CustomActionRunner::Failure;

using Result = CustomActionRunner::Result;

Result ok(std::u16string text) {
    return Result(std::move(text));
}
Result failure(std::u16string message) {
    return std::unexpected(Failure{std::move(message)});
}

// Temporary file the commands write process ids into.
struct Scratch {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("tekstush-runner-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    ~Scratch() { std::filesystem::remove(path); }
    std::u16string quoted() const { return u"'" + utf16(path.string()) + u"'"; }
    pid_t pid() const {
        pid_t value = 0;
        std::ifstream(path) >> value;
        return value;
    }
    static inline int counter = 0;
};

// True while the process exists and is no zombie.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// True once the process has gone or is only a zombie waiting for its reaper.
bool gone(pid_t pid, std::chrono::milliseconds within) {
    auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::shared_ptr<LinuxProcessRunner> processes = std::make_shared<LinuxProcessRunner>();
const CustomActionRunner runner(processes, LinuxProcessRunner::zsh);

Result runBlocking(const std::u16string& command, const std::u16string& input, double timeout) {
    return runner.runBlocking(command, input, timeout);
}

}  // namespace

TEST(CustomActionRunner, OutputsAndFailures) {
    struct Case {
        std::u16string command;
        std::u16string input;
        Result expected;
    };
    const Case cases[] = {
        {u"tr '[:lower:]' '[:upper:]'", u"abc", ok(u"ABC")},
        {u"printf 'a\\n\\n\\n'", u"", ok(u"a")},
        {u"printf '  a  '", u"", ok(u"  a  ")},
        {u"printf 'a\\r\\n\\nb\\n'", u"", ok(u"a\r\n\nb")},
        {u"print -rn -- \"$TEKSTUSH_TEXT\"", u"в переменной", ok(u"в переменной")},
        {u"echo oops >&2; exit 3", u"", failure(u"oops")},
        {u"exit 3", u"", failure(u"Код завершения 3")},
        {u"printf '\\n\\nlate\\nlater' >&2; exit 1", u"", failure(u"late")},
        {u"printf '  spaced  ' >&2; exit 1", u"", failure(u"  spaced  ")},
        {u"echo warning >&2; echo fine", u"", ok(u"fine")},
        {u"printf '\\xff\\xfeok'", u"", ok(u"\uFFFD\uFFFDok")},
        {u"kill -9 $$", u"", failure(u"Код завершения 9")},
        {u"no-such-command-anywhere", u"", failure(u"zsh:1: command not found: no-such-command-anywhere")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runBlocking(c.command, c.input, 10), c.expected) << utf8(c.command);
    }
}

TEST(CustomActionRunner, WithoutZshTheCommandsRunInTheSystemShell) {
    EXPECT_EQ(LinuxProcessRunner::commandShell({"/nonexistent/bin/zsh", "/nonexistent/usr/bin/zsh"}), "/bin/sh");
    // A file that cannot be run is no shell.
    EXPECT_EQ(LinuxProcessRunner::commandShell({"/etc/passwd"}), "/bin/sh");
    EXPECT_EQ(LinuxProcessRunner::commandShell({"/nonexistent/bin/zsh", "/bin/sh"}), "/bin/sh");
    if (::access(LinuxProcessRunner::zsh, X_OK) == 0) {
        EXPECT_EQ(LinuxProcessRunner::commandShell(), LinuxProcessRunner::zsh);
    }

    const CustomActionRunner system(processes, "/bin/sh");
    EXPECT_FALSE(system.runsInZsh());
    EXPECT_TRUE(runner.runsInZsh());
    EXPECT_EQ(system.runBlocking(u"printf '%s' \"$TEKSTUSH_TEXT\"; tr a b", u"ab", 10), ok(u"abbb"));
    // The shell's messages carry its own name.
    const auto missing = system.runBlocking(u"no-such-command-anywhere", u"", 10);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().message.starts_with(u"sh: ")) << utf8(missing.error().message);
}

TEST(CustomActionRunner, PutsOnlyModestInputsIntoTheEnvironment) {
    const std::u16string fits(CustomActionRunner::largestEnvironmentInput, u'x');
    EXPECT_EQ(runBlocking(u"echo $TEKSTUSH_TEXT", fits, 10), ok(fits));
    EXPECT_EQ(runBlocking(u"echo $TEKSTUSH_TEXT", fits + u"x", 10), ok(u""));
    // The long input still arrives on standard input, whole.
    EXPECT_EQ(runBlocking(u"wc -c | tr -d ' '", fits + u"x", 10), ok(u"64001"));
}

TEST(CustomActionRunner, ATextWithNulGoesToStandardInputOnly) {
    const std::u16string text(u"до\0после", 8);
    EXPECT_EQ(runBlocking(u"print -rn -- \"[$TEKSTUSH_TEXT][${+TEKSTUSH_TEXT}]\"", text, 10), ok(u"[][0]"));
    EXPECT_EQ(runBlocking(u"wc -c | tr -d ' '", text, 10), ok(u"15"));
}

TEST(CustomActionRunner, ACommandThatDoesNotReadALargeInputStillSucceeds) {
    const std::u16string large(4 * 1024 * 1024, u'z');
    EXPECT_EQ(runBlocking(u"echo done", large, 10), ok(u"done"));
    EXPECT_EQ(runBlocking(u"head -c 3", large, 10), ok(u"zzz"));
}

TEST(CustomActionRunner, FindsProgramsWithoutASearchPathAndKeepsTheLocale) {
    {
        EnvironmentVariable path("PATH", nullptr);
        EXPECT_EQ(runBlocking(u"tr a b", u"a", 10), ok(u"b"));
        EXPECT_EQ(runBlocking(u"print -r -- $PATH", u"", 10), ok(u"/usr/bin:/bin:/usr/sbin:/sbin"));
    }
    {
        EnvironmentVariable all("LC_ALL", nullptr), ctype("LC_CTYPE", nullptr);
        EXPECT_EQ(runBlocking(u"print -r -- $LC_CTYPE", u"", 10), ok(u"C.UTF-8"));
    }
    {
        EnvironmentVariable all("LC_ALL", "C"), ctype("LC_CTYPE", nullptr);
        EXPECT_EQ(runBlocking(u"print -r -- \"[$LC_ALL][$LC_CTYPE]\"", u"", 10), ok(u"[C][]"));
    }
    EXPECT_EQ(runBlocking(u"pwd", u"", 10), ok(utf16(std::getenv("HOME") ? std::getenv("HOME") : "/")));
}

TEST(CustomActionRunner, TimesOutAndEndsTheWholeGroup) {
    {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(runBlocking(u"sleep 30", u"", 0.9), failure(u"Команда не завершилась за 0 с"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
    {
        Scratch scratch;
        EXPECT_EQ(runBlocking(u"echo $$ > " + scratch.quoted() + u"; trap '' TERM; sleep 30; sleep 30", u"", 1.5),
                  failure(u"Команда не завершилась за 1 с"));
        pid_t pid = scratch.pid();
        ASSERT_GT(pid, 0);
        // Ignoring the terminate signal buys it one second.
        EXPECT_FALSE(gone(pid, std::chrono::milliseconds(500)));
        EXPECT_TRUE(gone(pid, std::chrono::seconds(3)));
    }
    {
        // The shell exits at once, but its background child keeps the output open.
        Scratch scratch;
        EXPECT_EQ(runBlocking(u"sleep 30 & echo $! > " + scratch.quoted() + u"; echo started", u"", 1),
                  failure(u"Команда не завершилась за 1 с"));
        pid_t pid = scratch.pid();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(gone(pid, std::chrono::seconds(2)));
    }
}

TEST(CustomActionRunner, RunDeliversOnTheQueue) {
    // A runner of its own joins its worker as the case ends: a worker left unjoined would count as leaked in
    // every process the later cases fork.
    const CustomActionRunner own(std::make_shared<LinuxProcessRunner>(), LinuxProcessRunner::zsh);
    auto queue = std::make_shared<ManualQueue>();
    std::optional<Result> delivered;
    own.run(u"echo hi", u"", 10, queue, [&](Result result) { delivered = std::move(result); });
    for (int i = 0; i < 500 && !delivered; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        queue->runUntilIdle();
    }
    EXPECT_EQ(delivered, ok(u"hi"));
}

TEST(CustomActionRunner, ATimeOutEndsProcessesThatLeftTheSession) {
    Scratch first, second, third;
    // One child in a session of its own, one orphaned by its parent and so handed to the reaper above it, and
    // one that ignores the request to terminate and outlives the shell.
    const std::u16string command = u"setsid sleep 1000 & echo $! > " + first.quoted() +
                                   u"; sh -c 'sleep 1000 & echo $! > " + utf16(second.path.string()) +
                                   u"'; setsid sh -c \"trap '' TERM; exec sleep 1000\" & echo $! > " + third.quoted() +
                                   u"; sleep 30";
    EXPECT_EQ(runBlocking(command, u"", 1), failure(u"Команда не завершилась за 1 с"));
    for (const Scratch* scratch : {&first, &second, &third}) {
        const pid_t pid = scratch->pid();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(gone(pid, std::chrono::seconds(3))) << pid;
    }
}

TEST(CustomActionRunner, ProcessesLeftBehindEndWithTheProgram) {
    auto own = std::make_shared<LinuxProcessRunner>();
    const CustomActionRunner quitting(own, LinuxProcessRunner::zsh);
    // Finished as far as the user sees it: the background process keeps running until quit.
    const Result started = quitting.runBlocking(u"setsid sleep 1000 >/dev/null 2>&1 & echo $!", u"", 10);
    ASSERT_TRUE(started.has_value());
    const pid_t background = static_cast<pid_t>(std::stol(utf8(*started)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(alive(background));

    // A command still running at quit: its result is never delivered.
    Scratch running;
    auto queue = std::make_shared<ManualQueue>();
    bool delivered = false;
    quitting.run(u"echo $$ > " + running.quoted() + u"; sleep 1000", u"", 60, queue, [&](Result) { delivered = true; });
    for (int i = 0; i < 200 && running.pid() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(running.pid(), 0);

    const auto before = std::chrono::steady_clock::now();
    own->endAll();
    own.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_TRUE(gone(background, std::chrono::seconds(3)));
    EXPECT_TRUE(gone(running.pid(), std::chrono::seconds(3)));
    queue->runUntilIdle();
    EXPECT_FALSE(delivered);
}

TEST(CustomActionRunner, ProcessesLeftBehindEndWhenTheProgramIsKilled) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // A program that starts a background command and then dies without a chance to clean up.
        ::close(pipeFds[0]);
        auto own = std::make_shared<LinuxProcessRunner>();
        const CustomActionRunner commands(own, LinuxProcessRunner::zsh);
        const std::string pid =
            utf8(commands.runBlocking(u"setsid sleep 1000 >/dev/null 2>&1 & echo $!", u"", 10).value_or(u"0"));
        if (::write(pipeFds[1], pid.data(), pid.size()) < 0) _exit(1);
        ::close(pipeFds[1]);
        for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    char buffer[32] = {};
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    const pid_t background = n > 0 ? static_cast<pid_t>(std::atol(buffer)) : 0;
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ASSERT_GT(background, 0);
    EXPECT_TRUE(gone(background, std::chrono::seconds(3)));
}
