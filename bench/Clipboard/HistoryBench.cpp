// The history at a realistic worst size: 1,000 items outside collections and 200 inside, texts of 200 bytes
// at the median with 5% of 100 KB and 1% of 1 MiB. Targets: recordCopy p99 ≤ 1 ms without the save,
// saveNow and load ≤ 150 ms each.
// The largest legal history outside collections: 200 items of 1 MiB. Targets: the main thread's share of a
// save after a copy ≤ 5 ms (the write runs on the file queue, reported beside it), load ≤ 1 s.
// Run the whole program (scripts/bench Clipboard): earlier benchmarks leave the allocator as a long-running
// process has it, and a fresh page costs far more than a reused one.
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Foundation/Log.h"
#include "Shared/HistoryWords.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

using namespace tekstush;
using namespace tekstush::bench;
namespace fs = std::filesystem;

namespace {

// A history file made once per program by `fill`, in a folder of its own.
struct Fixture {
    fs::path folder = fs::temp_directory_path() / ("tekstush-history-bench-" + UUID::random().string());
    fs::path path = folder / "history.json";
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Date{770000000});
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<ManualQueue> files = std::make_shared<ManualQueue>();

    explicit Fixture(const std::function<void(ClipboardHistory&, FakeClock&)>& fill) {
        setLogSink(std::make_shared<CapturingLogSink>());
        auto history = open();
        files->runUntilIdle();
        fill(*history, *clock);
        history->saveNow();
    }
    ~Fixture() { fs::remove_all(folder); }
    std::shared_ptr<ClipboardHistory> open() {
        return ClipboardHistory::create({path, std::nullopt, main, files, clock});
    }
    double folderMB() const {
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) bytes += entry.file_size();
        return double(bytes) / 1e6;
    }
};

Fixture& fixture() {
    static Fixture shared(
        [](ClipboardHistory& history, FakeClock& clock) { fillRealisticHistory(history, [&] { clock.advance(1); }); });
    return shared;
}

void BM_RecordCopy(benchmark::State& state) {
    auto& f = fixture();
    auto history = f.open();
    history->setLimit(1000);
    std::mt19937 random(11);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 2000; ++i) texts.push_back(textOfSize(100 + random() % 200, random));
    std::vector<double> micros;
    std::size_t next = 0;
    for (auto _ : state) {
        // Every fourth copy repeats an item already there.
        const std::u16string& text = next % 4 == 3 ? texts[(next * 7) % next] : texts[next % texts.size()];
        const auto start = std::chrono::steady_clock::now();
        auto copy = history->recordCopy(text, ClipboardItem::Origin::systemCopy, std::nullopt);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(copy);
        ++next;
        f.clock->advance(1);
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_RecordCopy)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SaveNow(benchmark::State& state) {
    auto& f = fixture();
    auto history = f.open();
    for (auto _ : state) history->saveNow();
    state.counters["file_MB"] = double(fs::file_size(f.path)) / 1e6;
    state.counters["items"] = double(history->items.peek().size());
}
BENCHMARK(BM_SaveNow)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto history = f.open();
        benchmark::DoNotOptimize(history);
    }
    state.counters["file_MB"] = double(fs::file_size(f.path)) / 1e6;
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

Fixture& largeFixture() {
    static Fixture shared([](ClipboardHistory& history, FakeClock& clock) {
        std::mt19937 random(5);
        for (std::size_t i = 0; i < 200; ++i) {
            history.recordCopy(textOfSize(1'048'576, random), ClipboardItem::Origin::systemCopy, std::nullopt);
            clock.advance(1);
        }
    });
    return shared;
}

// One copy of a new mebibyte text, then its debounced save: the main thread takes the snapshot and hands it
// to the file queue; the write itself is timed apart.
void BM_SaveAfterCopy_200x1MiB(benchmark::State& state) {
    auto& f = largeFixture();
    auto history = f.open();
    f.files->runUntilIdle();
    std::mt19937 random(13);
    std::vector<double> writes;
    for (auto _ : state) {
        state.PauseTiming();
        history->recordCopy(textOfSize(1'048'576, random), ClipboardItem::Origin::systemCopy, std::nullopt);
        f.clock->advance(0.5);
        state.ResumeTiming();
        f.main->advance(1.0);  // the debounced save fires
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        f.files->runUntilIdle();
        writes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        f.main->runUntilIdle();
        state.ResumeTiming();
    }
    std::sort(writes.begin(), writes.end());
    state.counters["file_queue_write_ms_p50"] = writes[writes.size() / 2];
    state.counters["folder_MB"] = f.folderMB();
    state.counters["document_MB"] = double(fs::file_size(f.path)) / 1e6;
}
BENCHMARK(BM_SaveAfterCopy_200x1MiB)->Iterations(20)->Unit(benchmark::kMillisecond);

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The long texts stay in their files until read: `unread_texts` says how many did.
void BM_Load_200x1MiB(benchmark::State& state) {
    auto& f = largeFixture();
    long faults = 0;
    std::size_t unread = 0;
    for (auto _ : state) {
        const long before = minorFaults();
        auto history = f.open();
        faults += minorFaults() - before;
        if (history->items.peek().size() != 200) state.SkipWithError("the history did not load whole");
        unread = std::count_if(history->items.peek().begin(), history->items.peek().end(),
                               [](const ClipboardItem& item) { return !item.text.isRead(); });
        benchmark::DoNotOptimize(history);
    }
    state.counters["folder_MB"] = f.folderMB();
    state.counters["page_faults"] = double(faults) / double(state.iterations());
    state.counters["unread_texts"] = double(unread);
}
BENCHMARK(BM_Load_200x1MiB)->Unit(benchmark::kMillisecond);

// What the load leaves for later: every long text read, as a search through all of them does. No target.
void BM_LoadAndReadEveryText_200x1MiB(benchmark::State& state) {
    auto& f = largeFixture();
    for (auto _ : state) {
        auto history = f.open();
        std::size_t units = 0;
        for (const auto& item : history->items.peek()) units += item.text.size();
        if (units != 200 * std::size_t{1'048'576}) state.SkipWithError("a text did not read whole");
        benchmark::DoNotOptimize(history);
    }
}
BENCHMARK(BM_LoadAndReadEveryText_200x1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
