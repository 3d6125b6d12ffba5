#pragma once
// Programs run under a supervisor process of their own: a child subreaper that outlives them, so every
// process they start stays in its tree even after leaving their session, and that ends the whole tree when
// the run times out or when this program goes (also when it crashes: the supervisor watches a pipe only
// this program holds open).

#include "Platform/ProcessRunner.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace tekstush {

class LinuxProcessRunner final : public ProcessRunner {
public:
    // The shell the user's commands are written for.
    static constexpr const char* zsh = "/bin/zsh";
    // The shell the user's commands run in: the first of `zshPaths` that can be run, else /bin/sh, which
    // every system has (zsh is not installed on most desktops).
    static std::string commandShell(std::initializer_list<const char*> zshPaths = {zsh, "/usr/bin/zsh"});

    LinuxProcessRunner();
    // Ends every process as `endAll` does and waits for the runner's threads.
    ~LinuxProcessRunner() override;
    LinuxProcessRunner(const LinuxProcessRunner&) = delete;
    LinuxProcessRunner& operator=(const LinuxProcessRunner&) = delete;

    std::vector<std::string> environment() const override;
    std::string homeFolder() const override;
    Outcome run(const Request& request) override;
    // Each run started here waits on a thread of its own, joined by `endAll` and the destructor.
    void start(Request request, std::function<void(Outcome)> completion) override;
    void endAll() override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tekstush
