// The CPU language model at the published network's full shape (12 layers, 12 heads, 768 wide, 2048
// positions, 50264 ids) with random weights: loading its fp16 folder (with the memory the loaded runtime
// keeps), one typed token as the context grows to 512 (one pending token and one row, the memory holding the
// rest) and a full batch of 16 rows of 7 tokens, on 1 and 2 threads, with the weights in bytes (int8:1, as
// the program loads them) and in half precision (int8:0, as before). Target: at most 10 ms per token on 2
// threads. Beside them, the limit: the least time to read the bytes one token reads (its weights and the
// key/value memory) from memory at all, with as many threads, kept. The plain reference runs the same inputs once.

#include "Core/LanguageModel/Cpu/CpuKernels.h"
#include "Core/LanguageModel/Cpu/GptRuntimes.h"
#include "Core/LanguageModel/Cpu/GptWeights.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

namespace tekstush {
namespace {

const GptConfig& fullConfig() {
    static const GptConfig config;  // the defaults are the published shape
    return config;
}

const std::shared_ptr<const GptWeights>& fullWeights() {
    static const auto weights = std::make_shared<const GptWeights>(GptWeights::random(fullConfig(), 1));
    return weights;
}

const std::filesystem::path& fullFolder() {
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/tekstush-lm-bench-XXXXXX";
        const std::filesystem::path path = ::mkdtemp(pattern);
        if (!fullWeights()->write(path / "RuGPT3Small.mlmodelc", true)) std::abort();
        std::atexit([] { std::filesystem::remove_all(fullFolder()); });
        return path / "RuGPT3Small.mlmodelc";
    }();
    return folder;
}

// Inputs as the language model fills them: `remembered` memory slots, `pending` cells, then rows.
struct Inputs {
    Tensor ids{TensorElement::int32, {16, 8}}, positions{TensorElement::int32, {16, 8}},
        targets{TensorElement::int32, {16, 8}};
    Tensor mask{TensorElement::float16, {16, 1, 8, 640}};
    Tensor keys{TensorElement::float16, {12, 12, 512, 64}}, values{TensorElement::float16, {12, 12, 512, 64}};

    Inputs(int remembered, int pending, int rows, int rowLength) {
        std::mt19937 random(3);
        std::normal_distribution<float> normal;
        for (auto* t : {&keys, &values})
            for (auto& h : t->halves()) h = floatToHalf(normal(random));
        for (auto& h : mask.halves()) h = floatToHalf(-30000);
        const auto see = [&](int cell, int slot) { mask.setValue({cell / 8, 0, cell % 8, slot}, 0); };
        const auto token = [&] { return static_cast<int>(random() % 50000) + 5; };
        for (int cell = 0; cell < 128; ++cell) see(cell, 512 + cell);
        for (int i = 0; i < pending; ++i) {
            ids.setValue(i, token()), positions.setValue(i, remembered + i);
            for (int j = 0; j < remembered; ++j) see(i, j);
            for (int j = 0; j < i; ++j) see(i, 512 + j);
        }
        const int pendingRows = (pending + 7) / 8, f = rowLength + 1;
        for (int r = pendingRows; r < pendingRows + rows; ++r) {
            const int first = r * 8 + 8 - f;
            for (int j = 0; j < f; ++j) {
                const int cell = first + j;
                ids.setValue(cell, token()), positions.setValue(cell, remembered + pending + j);
                if (j + 1 < f) targets.setValue(cell, token());
                for (int s = 0; s < remembered; ++s) see(cell, s);
                for (int s = 0; s < pending; ++s) see(cell, 512 + s);
                for (int s = first; s < cell; ++s) see(cell, 512 + s);
            }
        }
    }
    ModelInputs named() const {
        return {{"ids", &ids},   {"positions", &positions}, {"targets", &targets},
                {"mask", &mask}, {"k_cache", &keys},        {"v_cache", &values}};
    }
};

// The machine's load average over the last minute, beside each timed figure: other work on the machine
// slows these runs, and the figure means little without it.
double loadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// The processor time of every thread of this program so far, in milliseconds.
double processMilliseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// all_threads_cpu_ms: the processor time of the runtime's threads and the caller's per prediction, which a
// busy machine changes less than the clock (the CPU column counts the calling thread alone).
void predict(benchmark::State& state, ModelRuntime& runtime, const Inputs& inputs) {
    state.counters["load"] = loadAverage();
    const double start = processMilliseconds();
    for (auto _ : state) {
        auto outputs = runtime.predict(inputs.named());
        if (!outputs) state.SkipWithError(outputs.error().message.c_str());
        benchmark::DoNotOptimize(outputs);
        // As the language model does once it has read them.
        if (outputs) runtime.recycle(std::move(*outputs));
    }
    state.counters["all_threads_cpu_ms"] =
        (processMilliseconds() - start) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

WeightPrecision precisionOf(std::int64_t bytes) {
    return bytes ? WeightPrecision::int8 : WeightPrecision::half;
}

CpuModelRuntime& cpuRuntime(int threads, WeightPrecision precision) {
    static std::map<std::pair<int, WeightPrecision>, std::unique_ptr<CpuModelRuntime>> runtimes;
    auto& runtime = runtimes[{threads, precision}];
    if (!runtime) runtime = std::make_unique<CpuModelRuntime>(fullWeights(), threads, precision);
    return *runtime;
}

// A line of /proc/self/status in kB.
long statusKB(std::string_view key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::stol(line.substr(key.size() + 1));
    return 0;
}

// runtime_MB: what the loaded runtime keeps resident; load_peak_MB: the most the load held at once.
void BM_LoadFullModel(benchmark::State& state) {
    const auto& folder = fullFolder();
    const auto loader = CpuModelRuntime::loader(2, nullptr, precisionOf(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak at the current size
        const long before = statusKB("VmRSS");
        state.ResumeTiming();
        auto runtime = loader(folder, ComputeUnits::cpuOnly);
        if (!runtime) state.SkipWithError(runtime.error().message.c_str());
        state.PauseTiming();
        ::malloc_trim(0);
        state.counters["runtime_MB"] = static_cast<double>(statusKB("VmRSS") - before) / 1024;
        state.counters["load_peak_MB"] = static_cast<double>(statusKB("VmHWM") - before) / 1024;
        runtime->reset();
        state.ResumeTiming();
    }
    state.SetLabel(gpt::CpuKernels::best().name);
}
BENCHMARK(BM_LoadFullModel)->ArgName("int8")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr auto targetLabel = " (target <= 10 ms per token on 2 threads)";

// One typed token: the context's new token pending, one row after it; the context is state.range(0) long.
void BM_TokenAsContextGrows(benchmark::State& state) {
    const int context = static_cast<int>(state.range(0));
    const Inputs inputs(context - 2, 1, 1, 0);
    predict(state, cpuRuntime(static_cast<int>(state.range(1)), precisionOf(state.range(2))), inputs);
    state.SetLabel(std::string(gpt::CpuKernels::best().name) + targetLabel);
}
BENCHMARK(BM_TokenAsContextGrows)
    ->ArgNames({"context", "threads", "int8"})
    ->ArgsProduct({{64, 256, 512}, {1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3);

// The suggestion query's full batch: 16 rows of 7 tokens after 384 remembered ones.
void BM_FullBatch(benchmark::State& state) {
    const Inputs inputs(384, 0, 16, 7);
    predict(state, cpuRuntime(static_cast<int>(state.range(0)), precisionOf(state.range(1))), inputs);
    state.SetLabel(gpt::CpuKernels::best().name);
}
BENCHMARK(BM_FullBatch)
    ->ArgNames({"threads", "int8"})
    ->ArgsProduct({{1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3);

// The limit: the fastest way to stream the bytes one typed token at context 512 must read (the layers and the
// vocabulary projection, in bytes or in half precision, and the 510 remembered slots of the key/value memory in
// half precision), with state.range(0) threads kept from run to run as the runtime keeps its own, each reading
// its share with the widest loads the processor has, doing nothing else with them.
using ReadShare = std::uint64_t (*)(const std::byte* from, std::size_t bytes);

std::uint64_t readPortable(const std::byte* from, std::size_t bytes) {
    std::uint64_t lanes[4] = {};
    const auto* words = reinterpret_cast<const std::uint64_t*>(from);
    for (std::size_t i = 0; i + 4 <= bytes / 8; i += 4)
        for (int lane = 0; lane < 4; ++lane) lanes[lane] |= words[i + static_cast<std::size_t>(lane)];
    return lanes[0] | lanes[1] | lanes[2] | lanes[3];
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::uint64_t readAvx2(const std::byte* from, std::size_t bytes) {
    __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
    for (std::size_t i = 0; i + 128 <= bytes; i += 128) {
        const auto* p = reinterpret_cast<const __m256i*>(from + i);
        a = _mm256_or_si256(a, _mm256_load_si256(p));
        b = _mm256_or_si256(b, _mm256_load_si256(p + 1));
        c = _mm256_or_si256(c, _mm256_load_si256(p + 2));
        d = _mm256_or_si256(d, _mm256_load_si256(p + 3));
    }
    const __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    return static_cast<std::uint64_t>(_mm256_extract_epi64(all, 0) | _mm256_extract_epi64(all, 3));
}

__attribute__((target("avx512f"))) std::uint64_t readAvx512(const std::byte* from, std::size_t bytes) {
    __m512i a = _mm512_setzero_si512(), b = a, c = a, d = a;
    for (std::size_t i = 0; i + 256 <= bytes; i += 256) {
        const auto* p = reinterpret_cast<const __m512i*>(from + i);
        a = _mm512_or_si512(a, _mm512_load_si512(p));
        b = _mm512_or_si512(b, _mm512_load_si512(p + 1));
        c = _mm512_or_si512(c, _mm512_load_si512(p + 2));
        d = _mm512_or_si512(d, _mm512_load_si512(p + 3));
    }
    // Through memory: GCC 12 warns of the undefined operand inside _mm512_reduce_or_epi64.
    alignas(64) std::uint64_t lanes[8];
    _mm512_store_si512(lanes, _mm512_or_si512(_mm512_or_si512(a, b), _mm512_or_si512(c, d)));
    return lanes[0] | lanes[1] | lanes[2] | lanes[3] | lanes[4] | lanes[5] | lanes[6] | lanes[7];
}

#endif

std::pair<ReadShare, const char*> fastestReader() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return {readAvx512, "avx512 loads"};
    if (__builtin_cpu_supports("avx2")) return {readAvx2, "avx2 loads"};
#endif
    return {readPortable, "64-bit loads"};
}

void relax() {
#if defined(__x86_64__)
    _mm_pause();
#endif
}

// Threads that wait spinning for the next round, as the runtime's pool does between its runs.
class Readers {
public:
    Readers(int threads, const std::byte* bytes, std::size_t size, ReadShare read)
        : threads_(threads), bytes_(bytes), size_(size), read_(read), sums_(static_cast<std::size_t>(threads)) {
        for (int t = 1; t < threads; ++t)
            workers_.emplace_back([this, t] {
                for (std::uint64_t seen = 0;;) {
                    while (round_.load(std::memory_order_acquire) == seen) relax();
                    seen = round_.load(std::memory_order_acquire);
                    if (stopping_.load()) return;
                    readShare(t);
                    done_.fetch_add(1, std::memory_order_acq_rel);
                }
            });
    }
    ~Readers() {
        stopping_.store(true);
        round_.fetch_add(1, std::memory_order_acq_rel);
        for (auto& w : workers_) w.join();
    }
    void round() {
        done_.store(0, std::memory_order_relaxed);
        round_.fetch_add(1, std::memory_order_acq_rel);
        readShare(0);
        while (done_.load(std::memory_order_acquire) != threads_ - 1) relax();
        benchmark::DoNotOptimize(sums_);
    }

private:
    void readShare(int t) {
        // Shares on 256-byte bounds, so that every load is aligned and whole.
        const std::size_t blocks = size_ / 256;
        const std::size_t from = blocks * static_cast<std::size_t>(t) / static_cast<std::size_t>(threads_) * 256;
        const std::size_t to = blocks * static_cast<std::size_t>(t + 1) / static_cast<std::size_t>(threads_) * 256;
        sums_[static_cast<std::size_t>(t)] = read_(bytes_ + from, to - from);
    }

    int threads_;
    const std::byte* bytes_;
    std::size_t size_;
    ReadShare read_;
    std::vector<std::uint64_t> sums_;
    std::vector<std::thread> workers_;
    alignas(64) std::atomic<std::uint64_t> round_{0};
    alignas(64) std::atomic<int> done_{0};
    std::atomic<bool> stopping_{false};
};

void BM_ReadOneTokensWeights(benchmark::State& state) {
    const GptConfig& c = fullConfig();
    const auto width = static_cast<std::size_t>(c.width);
    const std::size_t layer = 4 * width * width + 2 * width * static_cast<std::size_t>(c.inner);
    const auto size = static_cast<std::size_t>(state.range(1) ? 1 : 2);
    const std::size_t weights =
        (layer * static_cast<std::size_t>(c.layers) + static_cast<std::size_t>(c.vocabulary) * width) * size;
    const std::size_t memory = static_cast<std::size_t>(c.layers) * 2 * 510 * width * 2;
    const std::size_t total = (weights + memory + 255) / 256 * 256;
    std::unique_ptr<std::byte, decltype(&std::free)> bytes(static_cast<std::byte*>(std::aligned_alloc(256, total)),
                                                           &std::free);
    std::memset(bytes.get(), 0x5A, total);  // every page touched before timing
    const auto [read, name] = fastestReader();
    Readers readers(static_cast<int>(state.range(0)), bytes.get(), total, read);
    for (int warm = 0; warm < 2; ++warm) readers.round();
    state.counters["load"] = loadAverage();
    for (auto _ : state) readers.round();
    state.counters["GB_per_s"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = static_cast<double>(total) / 1e6;
    state.SetLabel(name);
}
BENCHMARK(BM_ReadOneTokensWeights)
    ->ArgNames({"threads", "int8"})
    ->ArgsProduct({{1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->UseRealTime();

// The product kernel alone over the layers' weights for the two cells of a typed token, on one thread, beside
// the limit above: what the runtime around it adds is the difference to BM_TokenAsContextGrows.
void BM_ProductKernelOneThread(benchmark::State& state) {
    const GptConfig& c = fullConfig();
    const int rows = c.layers * (4 * c.width + 2 * c.inner);
    static const gpt::HalfRows w{rows, c.width,
                                 std::vector<std::uint16_t>(static_cast<std::size_t>(rows) * c.width, 0x3C00)};
    static const gpt::ByteRows b = gpt::ByteRows::of(w);
    const bool bytes = state.range(1) != 0;
    const std::vector<float> x(2 * static_cast<std::size_t>(c.width), 0.5f);
    std::vector<float> y(2 * static_cast<std::size_t>(rows));
    const gpt::CpuKernels& kernels = state.range(0) ? gpt::CpuKernels::best() : gpt::CpuKernels::portable();
    for (auto _ : state) {
        if (bytes) {
            gpt::QuantisedInputs quantised;
            quantised.quantise(x.data(), 2, static_cast<std::size_t>(c.width), c.width);
            kernels.multiplyByteRows(b, nullptr, quantised, y.data(), static_cast<std::size_t>(rows), 0, rows);
        } else
            kernels.multiplyRows(w, nullptr, x.data(), 2, static_cast<std::size_t>(c.width), y.data(),
                                 static_cast<std::size_t>(rows), 0, rows);
        benchmark::DoNotOptimize(y);
    }
    state.counters["GB_per_s"] = benchmark::Counter(static_cast<double>(w.halves.size() * (bytes ? 1 : 2)),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(kernels.name);
}
BENCHMARK(BM_ProductKernelOneThread)
    ->ArgNames({"fast", "int8"})
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3);

void BM_ReferenceTokenAt512(benchmark::State& state) {
    ReferenceModelRuntime reference(fullWeights());
    const Inputs inputs(510, 1, 1, 0);
    predict(state, reference, inputs);
}
BENCHMARK(BM_ReferenceTokenAt512)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReferenceFullBatch(benchmark::State& state) {
    ReferenceModelRuntime reference(fullWeights());
    const Inputs inputs(384, 0, 16, 7);
    predict(state, reference, inputs);
}
BENCHMARK(BM_ReferenceFullBatch)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tekstush
