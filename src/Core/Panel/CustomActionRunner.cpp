/*
 * Turns a command line and its input text into a process request, and the outcome of the process
 * into either output text or a message for the user. The blocking and the asynchronous entry
 * points build the same request and map the outcome the same way; they differ only in how the
 * result is delivered.
 */
#include "Core/Panel/CustomActionRunner.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Platform/ProcessRunner.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace tekstush {

namespace {

bool isLineBreak(char16_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Returns the first line that is not empty. For "\r\nfoo\nbar" the first two passes find nothing
// between the breaks and the third returns "foo". Text made of breaks alone gives an empty result.
std::u16string firstLine(const std::string& bytes) {
    std::u16string text = utf16(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isLineBreak(text[end])) ++end;
        if (end > start) return text.substr(start, end - start);
        start = end + 1;
    }
    return {};
}

std::u16string withoutTrailingBreaks(std::u16string text) {
    while (!text.empty() && isLineBreak(text.back())) text.pop_back();
    return text;
}

// PATH and TEKSTUSH_TEXT are taken out of the inherited list and added afresh at the end, so
// neither appears twice. An inherited TEKSTUSH_TEXT is dropped even when no new one is set, or the
// command would take a stale text for its input.
std::vector<std::string> environment(std::vector<std::string> inherited, const std::string& input) {
    std::vector<std::string> result;
    std::string path(CustomActionRunner::defaultSearchPath);
    bool hasLocale = false;
    for (auto& item : inherited) {
        if (item.starts_with("PATH=")) {
            path = item.substr(5);
            continue;
        }
        if (item.starts_with("TEKSTUSH_TEXT=")) continue;
        // LANG does not count here: if it is the only locale variable, LC_CTYPE is still added and
        // takes precedence over it for character handling.
        if (item.starts_with("LC_ALL=") || item.starts_with("LC_CTYPE=")) hasLocale = true;
        result.push_back(std::move(item));
    }
    result.push_back("PATH=" + path);
    // Without a character type the shell and its tools would treat the text as bytes.
    if (!hasLocale) result.emplace_back("LC_CTYPE=C.UTF-8");
    // A variable ends at its first NUL, so such a text would arrive cut short: it goes to standard input only.
    if (input.find('\0') != std::string::npos)
        Log::popup.notice("Command input holds a NUL character; TEKSTUSH_TEXT is left unset");
    else if (input.size() <= CustomActionRunner::largestEnvironmentInput)
        result.push_back("TEKSTUSH_TEXT=" + input);
    return result;
}

CustomActionRunner::Result resultOf(ProcessRunner::Outcome outcome, double timeout) {
    using End = ProcessRunner::Outcome::End;
    using Failure = CustomActionRunner::Failure;
    switch (outcome.end) {
        case End::notStarted:
            return std::unexpected(Failure{utf16(outcome.startError)});
        case End::timedOut: {
            // Cut down to whole seconds for the message, so 2.9 is shown as 2. A negative time-out
            // counts as zero, as it does in the request.
            const auto seconds = static_cast<long long>(std::floor(std::max(timeout, 0.0)));
            return std::unexpected(Failure{utf16(fmt::format("Команда не завершилась за {} с", seconds))});
        }
        case End::signalled:
        case End::exited:
            // On success the error stream is ignored. Otherwise its first non-empty line becomes
            // the message, and the numeric code is shown only when there is no such line.
            if (outcome.end == End::exited && outcome.code == 0) return withoutTrailingBreaks(utf16(outcome.output));
            if (std::u16string line = firstLine(outcome.errors); !line.empty())
                return std::unexpected(Failure{std::move(line)});
            return std::unexpected(Failure{utf16(fmt::format("Код завершения {}", outcome.code))});
    }
    return std::unexpected(Failure{});
}

ProcessRunner::Request request(const ProcessRunner& processes, const std::string& shell, const std::u16string& command,
                               const std::u16string& input, double timeout) {
    // The limit for the environment counts these UTF-8 bytes, not characters: 32,000 Cyrillic
    // letters make 64,000 bytes and just fit.
    std::string inputBytes = utf8(input);
    // The initializers run in the order written, so the environment reads inputBytes before the
    // input member moves it away. For a shell given without a slash, rfind returns npos, adding
    // one wraps to 0, and the whole name is used.
    ProcessRunner::Request request{
        .program = shell,
        // The shell's own name, which it puts before its messages.
        .arguments = {shell.substr(shell.rfind('/') + 1), "-c", utf8(command)},
        .environment = environment(processes.environment(), inputBytes),
        .folder = processes.homeFolder(),
        .input = std::move(inputBytes),
        .timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(std::max(timeout, 0.0))),
        .outputLimit = CustomActionRunner::largestOutput,
    };
    return request;
}

}  // namespace

CustomActionRunner::CustomActionRunner(std::shared_ptr<ProcessRunner> processes, std::string shell)
    : processes_(std::move(processes)), shell_(std::move(shell)) {}

bool CustomActionRunner::runsInZsh() const {
    // Accepts a path whose last component is zsh or the bare name, so a shell that merely ends in
    // those letters does not match.
    return shell_.ends_with("/zsh") || shell_ == "zsh";
}

CustomActionRunner::Result CustomActionRunner::runBlocking(const std::u16string& command, const std::u16string& input,
                                                           double timeout) const {
    return resultOf(processes_->run(request(*processes_, shell_, command, input, timeout)), timeout);
}

void CustomActionRunner::run(std::u16string command, std::u16string input, double timeout,
                             std::shared_ptr<TaskQueue> queue, std::function<void(Result)> completion) const {
    // The outcome is mapped where the process runner calls back, and only the completion runs on
    // the queue. The callback moves the completion out, so it must be called no more than once. It
    // does not capture this object.
    processes_->start(request(*processes_, shell_, command, input, timeout),
                      [timeout, queue = std::move(queue),
                       completion = std::move(completion)](ProcessRunner::Outcome outcome) mutable {
                          auto result = resultOf(std::move(outcome), timeout);
                          queue->post([completion = std::move(completion), result = std::move(result)]() mutable {
                              completion(std::move(result));
                          });
                      });
}

}  // namespace tekstush
