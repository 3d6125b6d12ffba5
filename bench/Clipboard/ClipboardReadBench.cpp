// A 50 MB text copied in another application (xclip, in the X session of scripts/bench) while the
// clipboard monitor runs as in the program. Targets: no task of the monitor's queue (the main queue
// in the program) runs longer than 20 ms (stall_ms), and the peak resident size grows by ≤ 10 MB
// (rss_growth_MB).
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/Control/ClipboardMonitor.h"
#include "Core/Foundation/Log.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XcbPasteboard.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace tekstush;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

extern char** environ;

namespace {

// The field of /proc/self/status in kB.
long statusKB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// The monitor's queue, timing every task it runs: the longest is how long the program's main
// thread would have been held.
class TimedQueue final : public TaskQueue {
public:
    explicit TimedQueue(std::shared_ptr<TaskQueue> queue) : queue_(std::move(queue)) {}
    void post(Task task) override { queue_->post(timed(std::move(task))); }
    TaskID postAfter(double seconds, Task task) override { return queue_->postAfter(seconds, timed(std::move(task))); }
    void cancel(TaskID id) override { queue_->cancel(id); }
    bool isCurrent() const override { return queue_->isCurrent(); }
    std::atomic<long long> longestMicroseconds{0};

private:
    Task timed(Task task) {
        return [this, task = std::move(task)] {
            const auto start = SteadyClock::now();
            task();
            const auto took = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start).count();
            longestMicroseconds = std::max<long long>(longestMicroseconds, took);
        };
    }
    std::shared_ptr<TaskQueue> queue_;
};

// Another application's copy: xclip owns the clipboard with the file's contents.
bool copyInXclip(const std::filesystem::path& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("xclip"), const_cast<char*>("-selection"), const_cast<char*>("clipboard"),
                    const_cast<char*>("-i"), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, "xclip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // xclip leaves a child serving the selection and returns.
    return !failed && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_FiftyMegabyteCopyInAnotherApplication(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X session");
        return;
    }
    const auto log = std::make_shared<CapturingLogSink>();
    setLogSink(log);
    const auto file = std::filesystem::temp_directory_path() / ("tekstush-read-bench-" + std::to_string(::getpid()));
    {
        std::ofstream out(file, std::ios::binary);
        const std::string line(99, 'x');
        for (int i = 0; i < 500'000; ++i) out << line << '\n';
    }
    auto board = std::make_shared<XcbPasteboard>(XConnection::open());
    auto service = std::make_shared<PasteboardService>(board);
    auto serial = std::make_shared<SerialQueue>("bench.main");
    auto main = std::make_shared<TimedQueue>(serial);
    auto reads = std::make_shared<SerialQueue>("bench.clipboard-read");
    std::shared_ptr<ClipboardMonitor> monitor;
    std::atomic<int> copies{0};
    main->sync([&] {
        monitor = ClipboardMonitor::create(
            service, nullptr, main, reads, nullptr,
            {.textBytes = ClipboardHistory::maximumTextBytes, .imageBytes = ClipImageStore::maximumDataBytes});
        monitor->onCopy = [&](HistoryCandidate, std::int64_t, const std::optional<RunningApplication>&) { ++copies; };
        monitor->start();
    });

    // A heartbeat on the monitor's queue: how late it runs is how long the queue was held.
    std::atomic<long long> worstMicroseconds{0};
    std::atomic<bool> beating{true};
    std::function<void(SteadyClock::time_point)> beat = [&](SteadyClock::time_point due) {
        const auto late = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - due).count();
        worstMicroseconds = std::max<long long>(worstMicroseconds, late);
        if (beating) main->postAfter(0.005, [&, next = SteadyClock::now() + 5ms] { beat(next); });
    };

    double stallMs = 0, lateMs = 0, quietMs = 0, growthMB = 0, readMs = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(1s);                // the monitor settled
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long before = statusKB("VmRSS");
        // The same heartbeat with nothing copied: what the machine itself adds.
        worstMicroseconds = 0;
        main->post([&] { beat(SteadyClock::now()); });
        std::this_thread::sleep_for(1s);
        quietMs = worstMicroseconds / 1000.0;
        worstMicroseconds = 0;
        main->longestMicroseconds = 0;
        const auto countBefore = board->changeCount();
        const auto start = SteadyClock::now();
        if (!copyInXclip(file)) {
            state.SkipWithError("xclip did not take the clipboard");
            break;
        }
        // Done once the change is seen and its read has ended.
        bool done = false;
        while (!done && SteadyClock::now() - start < 30s) {
            std::this_thread::sleep_for(10ms);
            main->sync([&] { done = monitor->lastChangeCount() > countBefore && !monitor->isReading(); });
        }
        readMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        std::this_thread::sleep_for(200ms);
        beating = false;
        stallMs = main->longestMicroseconds / 1000.0;
        lateMs = worstMicroseconds / 1000.0;
        growthMB = (statusKB("VmHWM") - before) / 1024.0;
    }
    main->sync([&] { monitor.reset(); });
    main.reset();
    serial.reset();  // runs what is due while the heartbeat still exists, drops the rest
    reads.reset();
    // Taking the clipboard back lets xclip end.
    service->write({PasteboardPayload::Text{u"bench done"}}, std::nullopt);
    std::filesystem::remove(file);
    state.counters["stall_ms"] = stallMs;
    // A heartbeat every 5 ms on the same queue: its worst lateness during the copy and, before it,
    // with nothing copied (what the machine's own load adds).
    state.counters["heartbeat_late_ms"] = lateMs;
    state.counters["heartbeat_quiet_ms"] = quietMs;
    state.counters["rss_growth_MB"] = growthMB;
    state.counters["read_ms"] = readMs;
    state.counters["recorded"] = copies.load();
    // 1 when the transfer stopped at the history's limit, not at the end of the time budget.
    state.counters["stopped_at_limit"] = log->contains("transfer stopped") && !log->contains("did not answer");
}
BENCHMARK(BM_FiftyMegabyteCopyInAnotherApplication)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
