#pragma once
// Runs one of the user's command lines in zsh with a text on standard input and in TEKSTUSH_TEXT.

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tekstush {

class TaskQueue;

namespace CustomActionRunner {

struct Failure {
    std::u16string message;  // shown to the user
    bool operator==(const Failure&) const = default;
};

using Result = std::expected<std::u16string, Failure>;

// The largest input also put into the environment; a longer one goes to standard input only.
inline constexpr std::size_t largestEnvironmentInput = 64'000;
// Output kept of each stream; the rest is read and dropped so the command never blocks on a full pipe.
inline constexpr std::size_t largestOutput = 16 * 1024 * 1024;

// Blocks the calling thread until the command ends or the time-out passes. On time-out the command's
// whole process group is asked to terminate and killed a second later.
Result runBlocking(const std::u16string& command, const std::u16string& input, double timeout);

// Runs on a thread of its own and delivers the result on `queue`.
void run(std::u16string command, std::u16string input, double timeout, std::shared_ptr<TaskQueue> queue,
         std::function<void(Result)> completion);

}  // namespace CustomActionRunner
}  // namespace tekstush
