#pragma once
// Runs one of the user's command lines in zsh (or the shell the platform has in its place) with a text on
// standard input and in TEKSTUSH_TEXT. This is the policy (environment, limits, time-out, messages); the
// machine's side is the process runner's.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tekstush {

class ProcessRunner;
class TaskQueue;

class CustomActionRunner {
public:
    struct Failure {
        std::u16string message;  // shown to the user
        bool operator==(const Failure&) const = default;
    };

    using Result = std::expected<std::u16string, Failure>;

    // The largest input also put into the environment; a longer one goes to standard input only.
    static constexpr std::size_t largestEnvironmentInput = 64'000;
    // Output kept of each stream; the rest is read and dropped so the command never blocks on a full pipe.
    static constexpr std::size_t largestOutput = 16 * 1024 * 1024;
    // The search path given to a command when the program has none.
    static constexpr std::string_view defaultSearchPath = "/usr/bin:/bin:/usr/sbin:/sbin";
    // What every caller passes.
    static constexpr double timeout = 60;

    // `shell` is the zsh the commands are written for, as the platform has it, or the shell in its place
    // where there is none.
    CustomActionRunner(std::shared_ptr<ProcessRunner> processes, std::string shell);

    const std::string& shell() const { return shell_; }
    // The editors say so when the commands run in another shell.
    bool runsInZsh() const;

    // Blocks the calling thread until the command ends or the time-out passes. On time-out the command and
    // everything it started are asked to terminate and killed a second later.
    Result runBlocking(const std::u16string& command, const std::u16string& input, double timeout) const;

    // Runs on a thread of the process runner's and delivers the result on `queue`.
    void run(std::u16string command, std::u16string input, double timeout, std::shared_ptr<TaskQueue> queue,
             std::function<void(Result)> completion) const;

private:
    std::shared_ptr<ProcessRunner> processes_;
    std::string shell_;
};

}  // namespace tekstush
