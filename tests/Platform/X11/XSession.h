#pragma once
// Helpers for tests that run in the X session of scripts/session: the session check and child
// processes started argv-style.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tekstush::testing {

// Whether scripts/session started the X session these tests run in.
inline bool hasXSession() {
    return std::getenv("TEKSTUSH_X_SESSION") && std::getenv("DISPLAY");
}

// In CI the session must be there; elsewhere the tests skip with a clear message.
#define TEKSTUSH_REQUIRE_X_SESSION()                                                             \
    do {                                                                                         \
        if (!::tekstush::testing::hasXSession()) {                                               \
            if (std::getenv("CI")) FAIL() << "no X session: run the tests through scripts/test"; \
            GTEST_SKIP() << "needs the X session of scripts/session (run scripts/test)";         \
        }                                                                                        \
    } while (0)

// A program the test drives, which scripts/setup installs: missing in CI it fails, elsewhere it skips.
#define TEKSTUSH_REQUIRE_PROGRAM(path)                                                           \
    do {                                                                                         \
        if (!std::filesystem::exists(path)) {                                                    \
            if (std::getenv("CI")) FAIL() << (path) << " is missing: scripts/setup installs it"; \
            GTEST_SKIP() << (path) << " is not installed";                                       \
        }                                                                                        \
    } while (0)

struct RunResult {
    int status = -1;  // exit status, -1 when killed or not started
    std::string output;
};

// Sets the keyboard's layouts ("us,ru") and puts the first in use: the layout in use outlives a new list, and a
// test that left the second one in use would have the next one type in it. `clearOptions` drops the options too.
bool useKeyboardLayouts(const std::string& layouts, bool clearOptions = false);

// The session's key repeat, set for a test and put back after it. A held key is let go at half the repeat
// delay at most: a test that lets held keys wait as long as a loaded machine takes slows the repeat first.
class KeyRepeat {
public:
    // The longest delay xset takes, in milliseconds.
    static constexpr int longest = 10'000;

    explicit KeyRepeat(int delay);
    ~KeyRepeat();
    KeyRepeat(const KeyRepeat&) = delete;
    KeyRepeat& operator=(const KeyRepeat&) = delete;
    bool set() const { return set_; }

private:
    std::vector<std::string> old_;  // the delay and the rate before
    bool set_ = false;
};

// Types `text` (printable ASCII, '\n' as Return, '\t' as Tab) by the keys that type it in the US layout, through
// XTest, one key every `beat`, as fingers do: the layout in use makes of the keys what it makes of them, and no
// key is remapped for a character. False when a character has no such key or the server went away.
bool typeByKeys(std::string_view text, std::chrono::milliseconds beat = std::chrono::milliseconds(20));

// Runs a program to its end with `input` on its standard input; kills it after `timeout`.
// `captureOutput` false sends its output to /dev/null (for programs that leave a child behind).
RunResult run(const std::vector<std::string>& argv, const std::string& input = {}, bool captureOutput = true,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A program running beside the test, stopped when this goes away.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }
    // Waits for a line on the child's standard output.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffer_;
};

// A program driven through its standard input, answering line by line on its standard output.
// `environment` changes the child's environment only: "NAME=value" sets, a bare "NAME" removes.
class Driven {
public:
    explicit Driven(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
    ~Driven();
    Driven(const Driven&) = delete;
    Driven& operator=(const Driven&) = delete;
    pid_t pid() const { return pid_; }
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Sends one command and waits for its answer.
    std::optional<std::string> command(const std::string& line);

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    std::string buffer_;
};

// Returns once the session's window manager has handled every event the server sent it before the call (a map,
// a click it may answer with a focus change), so that what it did not do can be checked: it answers a frame
// request of a window made here in turn with the rest. False without an answer within `timeout`.
bool windowManagerCaughtUp(std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The top-level window of process `pid` that holds the keyboard as the server sees it (the focus may rest on a
// window inside it), else empty. The window manager's active window is no sign of it: it may still name a window of
// a program that quit, whose ids a program started since is given again.
std::optional<std::uint32_t> windowWithKeyboardOf(pid_t pid);

// Polls `condition` until it holds or the time is up.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        struct timespec pause {
            0, 10'000'000
        };
        nanosleep(&pause, nullptr);
    }
    return true;
}

}  // namespace tekstush::testing
