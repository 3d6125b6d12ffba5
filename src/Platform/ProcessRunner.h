#pragma once
// Runs a program with its input and outputs on pipes, waits for it within a time-out, and ends it together
// with every process it started, also those that left its process group or session.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tekstush {

class ProcessRunner {
public:
    struct Request {
        std::string program;                   // absolute path of the executable
        std::vector<std::string> arguments;    // the whole argument vector, its name first
        std::vector<std::string> environment;  // the whole environment, "NAME=value" each
        std::string folder;                    // working folder; the root when it cannot be entered
        std::string input;                     // written to standard input, which is then closed
        std::chrono::milliseconds timeout{0};
        std::size_t outputLimit = 0;  // bytes kept of each output; the rest is read and dropped
    };

    struct Outcome {
        enum class End { exited, signalled, timedOut, notStarted };
        End end = End::notStarted;
        int code = 0;  // the exit status or the signal number
        std::string output, errors;
        std::string startError;  // the system's description of why the program could not start
    };

    virtual ~ProcessRunner() = default;

    // The program's own environment, "NAME=value" each, and the user's home folder.
    virtual std::vector<std::string> environment() const = 0;
    virtual std::string homeFolder() const = 0;

    // Blocks the calling thread until the program has ended and closed its outputs, or the time-out has
    // passed. On time-out every process it started is asked to terminate and killed a second later, without
    // waiting for that.
    virtual Outcome run(const Request& request) = 0;
    // `run` on a thread of the runner's; `completion` is called there.
    virtual void start(Request request, std::function<void(Outcome)> completion) = 0;

    // At quit: every process any request started, running or left behind in the background, is ended;
    // runs still waiting end at once and their completions are not called.
    virtual void endAll() = 0;
};

}  // namespace tekstush
