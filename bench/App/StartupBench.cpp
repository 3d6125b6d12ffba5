// Starting the program. `scripts/run` when everything is installed and built, as a developer starts it
// again: from the command to the program's "Started" line, target ≤ 2 s (the first run, which may
// install and build, is not timed). The program itself with a history of 1,200 items (19 MB) beside a
// tray host: from its start to the status item handed to the host, target ≤ 150 ms. The work every start
// does in the background (the spelling candidates, the dictionaries): the processor time until the
// program falls idle and the wall time until the candidates are there. Quitting at once after the start:
// from the signal to the end, target ≤ 0.5 s.
#include "Core/Clipboard/ClipboardHistory.h"
#include "Shared/HistoryWords.h"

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
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

using namespace tekstush;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

struct StartFigures {
    double seconds = 0;
    // Of the started process itself at that moment: less disturbed by other work on the machine.
    double processorSeconds = 0;
    double userSeconds = 0, systemSeconds = 0;
    double minorFaults = 0;
    double sharedLibraries = 0;
};

// What /proc says of `pid` now: processor time, page faults and the shared objects it has mapped.
void readProcess(pid_t pid, StartFigures& figures) {
    const std::string folder = "/proc/" + std::to_string(pid);
    if (std::ifstream stat(folder + "/stat"); stat) {
        std::string line;
        std::getline(stat, line);
        // The fields after the command name, which may hold spaces, from the third (state) on.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
        if (values.size() > 12) {
            const double ticks = double(sysconf(_SC_CLK_TCK));
            figures.minorFaults = std::stod(values[7]);
            figures.userSeconds = std::stod(values[11]) / ticks;
            figures.systemSeconds = std::stod(values[12]) / ticks;
            figures.processorSeconds = figures.userSeconds + figures.systemSeconds;
        }
    }
    std::set<std::string> objects;
    std::ifstream maps(folder + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            objects.insert(line.substr(slash));
    }
    figures.sharedLibraries = double(objects.size());
}

// Called once the marker came, with the process still running and its output still to be drained.
using AfterMarker = std::function<void(pid_t pid, int output, StartFigures& figures)>;

// From starting `program` to the line holding `marker` on its output; none when it never came.
std::optional<StartFigures> secondsTo(const std::string& program, const std::string& marker, const fs::path& home,
                                      const AfterMarker& after = {}) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> variables{"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                       "XDG_CONFIG_HOME=" + (home / "config").string(),
                                       "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                       "XDG_CACHE_HOME=" + (home / "cache").string()};
    for (char** e = environ; *e; ++e) {
        const std::string variable = *e;
        const auto name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(variables.begin(), variables.end(), [&](const auto& v) { return v.starts_with(name); }))
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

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
    std::optional<StartFigures> figures;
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
        if (seen.find(marker) != std::string::npos) {
            figures = StartFigures{.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count()};
            // `program` may be a script that starts the program: then these are the script's.
            readProcess(pid, *figures);
            if (after) after(pid, out[0], *figures);
            break;
        }
        if (seen.size() > (1 << 20)) seen.erase(0, seen.size() - 4096);
    }
    kill(-pid, SIGTERM);
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return figures;
}

fs::path freshHome(const std::string& name) {
    const fs::path home = fs::temp_directory_path() / ("tekstush-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(home);
    for (const char* folder : {"data", "config", "run", "cache"}) fs::create_directories(home / folder);
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    return home;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times `program` to `marker` once per iteration after one untimed run.
void timeStarts(benchmark::State& state, const std::string& program, const std::string& marker, const fs::path& home,
                double targetSeconds) {
    if (!secondsTo(program, marker, home)) {
        state.SkipWithError(("never printed " + marker).c_str());
        return;
    }
    std::vector<double> runs, processor, faults, libraries;
    for (auto _ : state) {
        const auto figures = secondsTo(program, marker, home);
        if (!figures) {
            state.SkipWithError(("never printed " + marker).c_str());
            break;
        }
        state.SetIterationTime(figures->seconds);
        runs.push_back(figures->seconds);
        processor.push_back(figures->processorSeconds);
        faults.push_back(figures->minorFaults);
        libraries.push_back(figures->sharedLibraries);
    }
    if (!runs.empty()) {
        state.counters["median_s"] = median(runs);
        state.counters["max_s"] = *std::max_element(runs.begin(), runs.end());
        state.counters["target_s"] = targetSeconds;
        state.counters["cpu_s"] = median(processor);
        state.counters["minor_faults"] = median(faults);
        state.counters["shared_libraries"] = median(libraries);
    }
}

void ScriptsRunToStarted(benchmark::State& state) {
    const fs::path home = freshHome("startup-bench");
    timeStarts(state, TEKSTUSH_SOURCE_DIR "/scripts/run", "Started", home, 2);
    fs::remove_all(home);
}
BENCHMARK(ScriptsRunToStarted)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void StartToTrayIconWith1200Items(benchmark::State& state) {
    const fs::path home = freshHome("tray-bench");
    const fs::path folder = home / "data" / "Tekstush";
    fs::create_directories(folder);
    {
        auto clock = std::make_shared<FakeClock>(Date{770000000});
        auto main = std::make_shared<ManualQueue>(clock.get());
        auto files = std::make_shared<ManualQueue>();
        auto history = ClipboardHistory::create({folder / "history.json", std::nullopt, main, files, clock});
        files->runUntilIdle();
        tekstush::bench::fillRealisticHistory(*history, [&] { clock->advance(1); });
        history->saveNow();
        files->runUntilIdle();
    }
    // Long texts are kept in files of their own beside history.json: count the whole folder.
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) bytes += entry.file_size();
    state.counters["history_MB"] = double(bytes) / 1e6;
    // A tray host of its own, as a desktop panel would be.
    const pid_t tray = fork();
    if (tray == 0) {
        setpgid(0, 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("trayer", "trayer", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The tray icon needs Qt's X platform, whatever the other benchmarks run on.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    usleep(700'000);
    // Another build's program may be timed beside this one's, for a before-and-after in the same minutes.
    const char* other = std::getenv("TEKSTUSH_BENCH_PROGRAM");
    timeStarts(state, other && *other ? other : TEKSTUSH_APP_BINARY, "Status item handed to the tray host", home, 0.15);
    kill(-tray, SIGTERM);
    waitpid(tray, nullptr, 0);
    fs::remove_all(home);
}
BENCHMARK(StartToTrayIconWith1200Items)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Waits until the process has used less than 10 ms of processor time in a second (at most a minute),
// reading and dropping its output meanwhile; then its processor time is what its start cost.
void waitUntilIdle(pid_t pid, int output, StartFigures& figures) {
    const auto deadline = SteadyClock::now() + std::chrono::minutes(1);
    double last = figures.processorSeconds;
    auto quietSince = SteadyClock::now();
    while (SteadyClock::now() < deadline) {
        pollfd p{output, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && (p.revents & (POLLIN | POLLHUP))) {
            char chunk[4096];
            if (read(output, chunk, sizeof chunk) <= 0) break;
        }
        StartFigures now;
        readProcess(pid, now);
        if (now.processorSeconds - last > 0.01) {
            last = now.processorSeconds;
            quietSince = SteadyClock::now();
        } else if (SteadyClock::now() - quietSince >= std::chrono::seconds(1)) {
            figures.processorSeconds = now.processorSeconds;
            figures.userSeconds = now.userSeconds;
            figures.systemSeconds = now.systemSeconds;
            figures.minorFaults = now.minorFaults;
            return;
        }
    }
}

// The work each start does after the tray shows: the spelling candidates built from the dictionaries.
// Timed: the wall time from the start until they are there; counted: the processor time (user +
// system) until the program falls idle, the figure a user pays at every login. The first start, with an
// empty cache folder, is reported apart (`first_cpu_s`); the others are the median of the rest.
void StartupWorkUntilIdle(benchmark::State& state) {
    const fs::path home = freshHome("startup-work-bench");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const char* other = std::getenv("TEKSTUSH_BENCH_PROGRAM");
    const std::string program = other && *other ? other : TEKSTUSH_APP_BINARY;
    const std::string marker = "Spelling candidates built";
    const auto first = secondsTo(program, marker, home, waitUntilIdle);
    if (!first) {
        state.SkipWithError(("never printed " + marker).c_str());
        fs::remove_all(home);
        return;
    }
    std::vector<double> wall, processor, user, system, faults;
    for (auto _ : state) {
        const auto figures = secondsTo(program, marker, home, waitUntilIdle);
        if (!figures) {
            state.SkipWithError(("never printed " + marker).c_str());
            break;
        }
        state.SetIterationTime(figures->seconds);
        wall.push_back(figures->seconds);
        processor.push_back(figures->processorSeconds);
        user.push_back(figures->userSeconds);
        system.push_back(figures->systemSeconds);
        faults.push_back(figures->minorFaults);
    }
    if (!wall.empty()) {
        state.counters["candidates_s"] = median(wall);
        state.counters["cpu_s"] = median(processor);
        state.counters["user_s"] = median(user);
        state.counters["sys_s"] = median(system);
        state.counters["minor_faults"] = median(faults);
        state.counters["first_cpu_s"] = first->processorSeconds;
        state.counters["first_candidates_s"] = first->seconds;
    }
    fs::remove_all(home);
}
BENCHMARK(StartupWorkUntilIdle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A line of /proc/<pid>/status in megabytes; 0 when missing.
double statusMB(pid_t pid, std::string_view key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::stod(line.substr(key.size() + 1)) / 1024;
    return 0;
}

// What the program keeps resident while idle with a history of 1,000 items (and 200 in collections): started,
// its start-up work done (the spelling candidates, the dictionaries), then measured once it used under 10 ms of
// processor time in a second. rss_MB: the whole resident set; anon_MB: its anonymous part (the heap, the
// stacks), file_MB: the files mapped and touched (the program, its libraries, mapped tables). Targets: ≤ 80 MB
// resident, ≤ 40 MB anonymous. The first start, with an empty cache folder, is not counted.
void IdleResidentMemoryWith1000Items(benchmark::State& state) {
    const fs::path home = freshHome("memory-bench");
    const fs::path folder = home / "data" / "Tekstush";
    fs::create_directories(folder);
    {
        auto clock = std::make_shared<FakeClock>(Date{770000000});
        auto main = std::make_shared<ManualQueue>(clock.get());
        auto files = std::make_shared<ManualQueue>();
        auto history = ClipboardHistory::create({folder / "history.json", std::nullopt, main, files, clock});
        files->runUntilIdle();
        tekstush::bench::fillRealisticHistory(*history, [&] { clock->advance(1); });
        history->saveNow();
        files->runUntilIdle();
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const char* other = std::getenv("TEKSTUSH_BENCH_PROGRAM");
    const std::string program = other && *other ? other : TEKSTUSH_APP_BINARY;
    const std::string marker = "Spelling candidates built";
    struct Memory {
        double rss = 0, anon = 0, file = 0;
    };
    const auto measure = [&]() -> std::optional<Memory> {
        Memory memory;
        const auto figures = secondsTo(program, marker, home, [&](pid_t pid, int output, StartFigures& figures) {
            waitUntilIdle(pid, output, figures);
            memory = {statusMB(pid, "VmRSS"), statusMB(pid, "RssAnon"), statusMB(pid, "RssFile")};
        });
        if (!figures) return std::nullopt;
        return memory;
    };
    if (!measure()) {
        state.SkipWithError(("never printed " + marker).c_str());
        fs::remove_all(home);
        return;
    }
    std::vector<double> rss, anon, file;
    for (auto _ : state) {
        const auto memory = measure();
        if (!memory) {
            state.SkipWithError(("never printed " + marker).c_str());
            break;
        }
        rss.push_back(memory->rss);
        anon.push_back(memory->anon);
        file.push_back(memory->file);
        state.SetIterationTime(memory->rss / 1000);  // the "time" column shows megabytes as milliseconds
    }
    if (!rss.empty()) {
        state.counters["rss_MB"] = median(rss);
        state.counters["anon_MB"] = median(anon);
        state.counters["file_MB"] = median(file);
        state.SetLabel(median(rss) <= 80 && median(anon) <= 40 ? "targets 80 MB / 40 MB anonymous: met"
                                                               : "targets 80 MB / 40 MB anonymous: MISSED");
    }
    fs::remove_all(home);
}
BENCHMARK(IdleResidentMemoryWith1000Items)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Quitting at once, while the start-up work (the dictionaries, the spelling candidates) is under way: from the
// termination signal sent as "Started" shows to the process's end, target ≤ 0.5 s. A quit that waited for
// that work took its seconds.
void QuitRightAfterStart(benchmark::State& state) {
    const fs::path home = freshHome("quit-bench");
    const char* other = std::getenv("TEKSTUSH_BENCH_PROGRAM");
    const std::string program = other && *other ? other : TEKSTUSH_APP_BINARY;
    std::vector<double> runs;
    for (auto _ : state) {
        std::optional<double> seconds;
        secondsTo(program, "Started", home, [&](pid_t pid, int output, StartFigures&) {
            const auto quit = SteadyClock::now();
            kill(pid, SIGTERM);
            const auto deadline = quit + std::chrono::seconds(30);
            while (SteadyClock::now() < deadline) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) {
                    seconds = std::chrono::duration<double>(SteadyClock::now() - quit).count();
                    return;
                }
                pollfd p{output, POLLIN, 0};
                if (poll(&p, 1, 1) > 0 && (p.revents & POLLIN)) {
                    char chunk[4096];
                    [[maybe_unused]] const ssize_t n = read(output, chunk, sizeof chunk);
                }
            }
        });
        if (!seconds) {
            state.SkipWithError("the program did not start or did not end");
            break;
        }
        state.SetIterationTime(*seconds);
        runs.push_back(*seconds);
    }
    if (!runs.empty()) {
        state.counters["median_s"] = median(runs);
        state.counters["max_s"] = *std::max_element(runs.begin(), runs.end());
        state.counters["target_s"] = 0.5;
    }
    fs::remove_all(home);
}
BENCHMARK(QuitRightAfterStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
