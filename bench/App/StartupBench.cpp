// `scripts/run` when everything is installed and built, as a developer starts the program again: from
// the command to the program's "Started" line. Target: ≤ 2 s. The first run, which may install and
// build, is not timed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// Seconds from starting `scripts/run` to the program's "Started" line; none when it never came.
std::optional<double> secondsToStarted(const fs::path& home) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> variables{"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                       "XDG_CONFIG_HOME=" + (home / "config").string(),
                                       "XDG_RUNTIME_DIR=" + (home / "run").string()};
    for (char** e = environ; *e; ++e) {
        const std::string variable = *e;
        const auto name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(variables.begin(), variables.end(), [&](const auto& v) { return v.starts_with(name); }))
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string script = TEKSTUSH_SOURCE_DIR "/scripts/run";
    char* argv[] = {const_cast<char*>(script.c_str()), nullptr};

    const auto start = SteadyClock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::optional<double> seconds;
    std::string seen;
    const auto deadline = start + std::chrono::minutes(30);  // the untimed first run may build everything
    while (SteadyClock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 1000) < 0) break;
        if (!(p.revents & (POLLIN | POLLHUP))) continue;
        char chunk[4096];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        seen.append(chunk, std::size_t(n));
        if (seen.find("Started") != std::string::npos) {
            seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
            break;
        }
        if (seen.size() > (1 << 20)) seen.erase(0, seen.size() - 4096);
    }
    kill(-pid, SIGTERM);
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return seconds;
}

void ScriptsRunToStarted(benchmark::State& state) {
    const fs::path home = fs::temp_directory_path() / ("tekstush-startup-bench-" + std::to_string(getpid()));
    for (const char* folder : {"data", "config", "run"}) fs::create_directories(home / folder);
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    if (!secondsToStarted(home)) {
        state.SkipWithError("scripts/run never printed Started");
        fs::remove_all(home);
        return;
    }
    std::vector<double> runs;
    for (auto _ : state) {
        const auto seconds = secondsToStarted(home);
        if (!seconds) {
            state.SkipWithError("scripts/run never printed Started");
            break;
        }
        state.SetIterationTime(*seconds);
        runs.push_back(*seconds);
    }
    if (!runs.empty()) {
        std::sort(runs.begin(), runs.end());
        state.counters["median_s"] = runs[runs.size() / 2];
        state.counters["max_s"] = runs.back();
        state.counters["target_s"] = 2;
    }
    fs::remove_all(home);
}
BENCHMARK(ScriptsRunToStarted)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
