// The network on the CPU, computing only what a run reads: the cells that are not fresh, the memory slots
// they see, and the vocabulary projection where a log-probability is read. Weights are kept one row per
// output, in bytes with a scale per row or in half precision, and every product streams each row once for
// all the run's cells, its rows split across a small pool of threads; attention is split by heads.

#include "Core/Foundation/ThreadName.h"
#include "Core/LanguageModel/Cpu/CpuKernels.h"
#include "Core/LanguageModel/Cpu/GptRuntimes.h"
#include "Core/LanguageModel/Cpu/RuntimeInputs.h"
#include "Platform/ThreadPriority.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tekstush {
namespace {

using namespace gpt;

void relax() {
#if defined(__x86_64__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until `ready` or for about `spinTime`; whether it became ready. Bounded by time, as a pause lasts a
// few cycles on some processors and well over a hundred on others; `ready` is looked at after every pause,
// the clock only now and then.
constexpr auto spinTime = std::chrono::microseconds(50);

template <class Ready>
bool spinUntil(const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + spinTime;
    for (unsigned spins = 1; !ready(); ++spins) {
        relax();
        if (spins % 16 == 0 && std::chrono::steady_clock::now() >= until) return ready();
    }
    return true;
}

// Runs fn(0 … count − 1) on the pool's threads and the caller's. A run is a fraction of a millisecond and
// one prediction makes dozens, so workers wait for the next one spinning briefly before they sleep: long
// enough to bridge the caller's own steps between runs, short enough that a finished prediction does not
// keep a processor busy that a waiting caller may need. With a priority, the workers run lowered.
//
// Each thread has a share of a run's consecutive parts and takes them in order, so that it streams one range
// of rows and touches no line another thread writes; once its share is done it takes the others' last parts.
// A run ends when its parts are done: a worker that is asleep or not scheduled when a run starts only has its
// share taken by the others, rather than holding up the caller until it wakes (on a busy machine that wait
// was longer than the run).
class Pool {
public:
    static constexpr std::string_view threadName = "tekstush-model";

    explicit Pool(int threads, const std::shared_ptr<ThreadPriority>& priority = nullptr)
        : shares_(static_cast<std::size_t>(std::max(threads, 1))) {
        for (int i = 1; i < threads; ++i)
            workers_.emplace_back([this, priority, i] {
                nameCurrentThread(threadName);
                if (priority) priority->lowerCurrentThread();
                work(i);
            });
    }
    ~Pool() {
        stopping_.store(true);
        startNext();
        for (auto& t : workers_) t.join();
    }
    int size() const { return static_cast<int>(workers_.size()) + 1; }
    // The first part of thread t's share of a run of `count` parts; t = size() gives the end.
    int shareStart(int t, int count) const { return static_cast<int>(static_cast<long>(count) * t / size()); }

    void run(int count, const std::function<void(int)>& fn) {
        if (workers_.empty() || count <= 1) {
            for (int i = 0; i < count; ++i) fn(i);
            return;
        }
        job_ = &fn;
        count_ = count;
        done_.store(0, std::memory_order_relaxed);
        for (int t = 0; t < size(); ++t)
            shares_[static_cast<std::size_t>(t)].parts.store(rangeOf(shareStart(t, count), shareStart(t + 1, count)),
                                                             std::memory_order_release);
        startNext();
        take(0);
        if (!spinUntil([&] { return done_.load(std::memory_order_acquire) == count; })) {
            std::unique_lock lock(mutex_);
            finished_.wait(lock, [&] { return done_.load(std::memory_order_acquire) == count; });
        }
    }

private:
    // A share's parts from ≤ p < to in one word, which its owner and the others take from without a lock.
    struct alignas(64) Share {
        std::atomic<std::uint64_t> parts{0};
    };
    static std::uint64_t rangeOf(int from, int to) {
        return static_cast<std::uint32_t>(from) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(to)) << 32;
    }

    // The next part of share s, its first for its owner and its last for the others; −1 when none is left.
    int claim(int s, bool owner) {
        auto& parts = shares_[static_cast<std::size_t>(s)].parts;
        std::uint64_t range = parts.load(std::memory_order_acquire);
        for (;;) {
            const auto from = static_cast<int>(range & 0xFFFFFFFFu), to = static_cast<int>(range >> 32);
            if (from >= to) return -1;
            if (parts.compare_exchange_weak(range, owner ? rangeOf(from + 1, to) : rangeOf(from, to - 1),
                                            std::memory_order_acq_rel, std::memory_order_acquire))
                return owner ? from : to - 1;
        }
    }

    // Runs thread t's share, then what is left of the others'. A part claimed here belongs to the run in
    // progress, which cannot end before the part is counted: until then its job and count are still the ones
    // published with it.
    void take(int t) {
        int finished = 0, count = 0;
        const auto runPart = [&](int part) {
            if (finished == 0) count = count_;
            (*job_)(part);
            ++finished;
        };
        for (int part; (part = claim(t, true)) >= 0;) runPart(part);
        for (int k = 1; k < size(); ++k)
            for (int part; (part = claim((t + k) % size(), false)) >= 0;) runPart(part);
        if (finished == 0) return;
        if (done_.fetch_add(finished, std::memory_order_acq_rel) + finished == count && t != 0) {
            // Under the lock, so that the caller cannot be between its last look and its sleep.
            std::lock_guard guard(mutex_);
            finished_.notify_one();
        }
    }
    void startNext() {
        {
            std::lock_guard guard(mutex_);
            generation_.fetch_add(1);
        }
        wake_.notify_all();
    }
    void work(int t) {
        // A worker that starts late (its thread lowered or scheduled after the pool began) takes no run
        // started before it, but still sees the pool stop.
        for (std::uint64_t seen = generation_.load();;) {
            const auto next = [&] { return stopping_.load() || generation_.load() != seen; };
            if (!spinUntil(next)) {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, next);
            }
            seen = generation_.load();
            if (stopping_.load()) return;
            take(t);
        }
    }

    std::vector<std::thread> workers_;
    std::vector<Share> shares_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0;
    // Apart, so that the threads counting parts do not keep stealing the line the waiting ones read.
    alignas(64) std::atomic<int> done_{0};
    alignas(64) std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
};

// Rows × columns halves, element (r, c) given by half(c, r) of the transposed source: in tiles, so that
// neither side is read a cache line per element.
HalfRows transposed(int rows, int columns, const auto& half) {
    HalfRows w{rows, columns, std::vector<std::uint16_t>(static_cast<std::size_t>(rows) * columns)};
    constexpr int tile = 32;
    for (int r0 = 0; r0 < rows; r0 += tile)
        for (int c0 = 0; c0 < columns; c0 += tile)
            for (int r = r0; r < std::min(rows, r0 + tile); ++r)
                for (int c = c0; c < std::min(columns, c0 + tile); ++c)
                    w.halves[static_cast<std::size_t>(r) * columns + c] = half(c, r);
    return w;
}

// Linear weights arrive input × output; the kernel wants a row per output.
HalfRows rowsOf(const Matrix& m, bool transpose, const CpuKernels& kernels) {
    if (transpose)
        return transposed(static_cast<int>(m.cols()), static_cast<int>(m.rows()),
                          [&](int c, int r) { return floatToHalf(m(c, r)); });
    HalfRows w{static_cast<int>(m.rows()), static_cast<int>(m.cols()), std::vector<std::uint16_t>(m.size())};
    kernels.floatsToHalves(m.data(), w.halves.data(), w.halves.size());
    return w;
}

// The same from the file: half floats as they are, only moved into place.
HalfRows rowsOf(const WeightTensor& t, bool transpose, const CpuKernels& kernels) {
    if (t.type != WeightType::f16) {
        const auto values = t.floats();
        return rowsOf(Matrix(Eigen::Map<const Matrix>(values.data(), t.shape[0], t.shape[1])), transpose, kernels);
    }
    const std::byte* from = t.bytes.data();
    const auto sourceColumns = static_cast<std::size_t>(t.shape[1]);
    const auto half = [&](std::size_t row, std::size_t column) {
        std::uint16_t h;
        std::memcpy(&h, from + 2 * (row * sourceColumns + column), 2);
        return h;
    };
    if (transpose)
        return transposed(static_cast<int>(t.shape[1]), static_cast<int>(t.shape[0]),
                          [&](int c, int r) { return half(static_cast<std::size_t>(c), static_cast<std::size_t>(r)); });
    HalfRows w{static_cast<int>(t.shape[0]), static_cast<int>(t.shape[1]),
               std::vector<std::uint16_t>(t.bytes.size() / 2)};
    if (!t.bytes.empty()) std::memcpy(w.halves.data(), from, t.bytes.size());
    return w;
}

std::vector<float> copyOf(const Vector& v) {
    return {v.data(), v.data() + v.size()};
}

// A weight matrix as the runtime keeps it: in bytes with a scale per row, or in half precision.
struct Weights {
    HalfRows half;
    ByteRows bytes;

    static Weights of(HalfRows rows, WeightPrecision precision) {
        if (precision == WeightPrecision::int8) return {{}, ByteRows::of(rows)};
        return {std::move(rows), {}};
    }
    int rows() const { return bytes.rows ? bytes.rows : half.rows; }
    int columns() const { return bytes.rows ? bytes.columns : half.columns; }

    void row(int r, float* out, const CpuKernels& kernels) const {
        if (!bytes.rows) return kernels.halvesToFloats(half.row(r), out, static_cast<std::size_t>(half.columns));
        const float scale = bytes.scales[static_cast<std::size_t>(r)];
        const std::int8_t* values = bytes.row(r);
        for (int i = 0; i < bytes.columns; ++i) out[i] = values[i] * scale;
    }
};

struct Layer {
    std::vector<float> ln1Weight, ln1Bias, ln2Weight, ln2Bias, attentionBias, projectionBias, upBias, downBias;
    Weights attention, projection, up, down;
};

// The network as the runtime keeps it. The position table stays in half precision: it is only looked up.
struct Network {
    GptConfig config;
    Weights tokens, output;  // output empty when tied to tokens
    HalfRows positions;
    std::vector<Layer> layers;
    std::vector<float> finalWeight, finalBias;
    std::vector<std::uint8_t> continuesWord;

    static Network of(const GptWeights& w, const CpuKernels& k, WeightPrecision p) {
        Network n;
        n.config = w.config;
        n.tokens = Weights::of(rowsOf(w.tokens, false, k), p);
        n.positions = rowsOf(w.positions, false, k);
        if (w.output.size()) n.output = Weights::of(rowsOf(w.output, false, k), p);
        for (const GptLayer& l : w.layers)
            n.layers.push_back({copyOf(l.ln1Weight), copyOf(l.ln1Bias), copyOf(l.ln2Weight), copyOf(l.ln2Bias),
                                copyOf(l.attentionBias), copyOf(l.projectionBias), copyOf(l.upBias), copyOf(l.downBias),
                                Weights::of(rowsOf(l.attention, true, k), p),
                                Weights::of(rowsOf(l.projection, true, k), p), Weights::of(rowsOf(l.up, true, k), p),
                                Weights::of(rowsOf(l.down, true, k), p)});
        n.finalWeight = copyOf(w.finalWeight);
        n.finalBias = copyOf(w.finalBias);
        n.continuesWord = w.continuesWord;
        return n;
    }

    // Straight from the folder, never holding the network in 32-bit floats, each matrix packed as it arrives.
    static Result<Network> load(const std::filesystem::path& folder, const CpuKernels& k, WeightPrecision p) {
        Network n;
        auto config = GptWeights::read(folder, [&](GptPart part, int layer, const WeightTensor& t) {
            if (layer >= 0 && static_cast<std::size_t>(layer) >= n.layers.size()) n.layers.resize(layer + 1);
            Layer none;
            Layer& l = layer >= 0 ? n.layers[static_cast<std::size_t>(layer)] : none;
            if (part == GptPart::continuesWord) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(t.bytes.data());
                n.continuesWord.assign(bytes, bytes + t.count());
                return;
            }
            if (part == GptPart::positions) n.positions = rowsOf(t, false, k);
            const std::pair<GptPart, Weights*> rows[] = {{GptPart::tokens, &n.tokens}, {GptPart::output, &n.output}};
            const std::pair<GptPart, Weights*> linear[] = {{GptPart::attention, &l.attention},
                                                           {GptPart::projection, &l.projection},
                                                           {GptPart::up, &l.up},
                                                           {GptPart::down, &l.down}};
            const std::pair<GptPart, std::vector<float>*> vectors[] = {{GptPart::ln1Weight, &l.ln1Weight},
                                                                       {GptPart::ln1Bias, &l.ln1Bias},
                                                                       {GptPart::attentionBias, &l.attentionBias},
                                                                       {GptPart::projectionBias, &l.projectionBias},
                                                                       {GptPart::ln2Weight, &l.ln2Weight},
                                                                       {GptPart::ln2Bias, &l.ln2Bias},
                                                                       {GptPart::upBias, &l.upBias},
                                                                       {GptPart::downBias, &l.downBias},
                                                                       {GptPart::finalWeight, &n.finalWeight},
                                                                       {GptPart::finalBias, &n.finalBias}};
            for (const auto& [which, into] : rows)
                if (which == part) *into = Weights::of(rowsOf(t, false, k), p);
            for (const auto& [which, into] : linear)
                if (which == part) *into = Weights::of(rowsOf(t, true, k), p);
            for (const auto& [which, into] : vectors)
                if (which == part) *into = t.floats();
        });
        if (!config) return std::unexpected(config.error());
        n.config = *config;
        return n;
    }
};

void layerNorm(const float* x, int n, int d, const std::vector<float>& weight, const std::vector<float>& bias,
               float epsilon, float* y) {
    for (int r = 0; r < n; ++r) {
        const float* row = x + static_cast<std::size_t>(r) * d;
        float* out = y + static_cast<std::size_t>(r) * d;
        // In four sums each, as one waits on the one before it for every addition: a token runs 25 of these on
        // one thread while the others wait.
        double means[4] = {}, variances[4] = {};
        int i = 0;
        for (; i + 4 <= d; i += 4)
            for (int k = 0; k < 4; ++k) means[k] += row[i + k];
        double mean = (means[0] + means[1]) + (means[2] + means[3]);
        for (; i < d; ++i) mean += row[i];
        mean /= d;
        for (i = 0; i + 4 <= d; i += 4)
            for (int k = 0; k < 4; ++k) variances[k] += (row[i + k] - mean) * (row[i + k] - mean);
        double variance = (variances[0] + variances[1]) + (variances[2] + variances[3]);
        for (; i < d; ++i) variance += (row[i] - mean) * (row[i] - mean);
        const float inverse = static_cast<float>(1.0 / std::sqrt(variance / d + epsilon));
        const float shift = static_cast<float>(mean);
        for (int i = 0; i < d; ++i) out[i] = (row[i] - shift) * inverse * weight[i] + bias[i];
    }
}

// What one run computes.
struct Plan {
    std::vector<int> cells;           // the batch cells computed, ascending
    std::vector<int> memory;          // the memory slots any of them sees, ascending
    std::vector<const float*> masks;  // per computed cell: its 640 mask entries; null for the fresh cell
    std::vector<std::int32_t> ids, positions;
};

// The answers read from one cell's log-probabilities.
struct Answers {
    float boundary = 0;
    std::vector<std::pair<std::int32_t, float>> next;
};

}  // namespace

struct CpuModelRuntime::State : Network {
    const CpuKernels& kernels;
    Pool pool;
    // The outputs of a batch of fresh cells only; each run starts from them and overwrites what it computes.
    std::optional<RuntimeOutputs> fresh;
    // Where a run's outputs differ from the fresh ones.
    struct Written {
        std::vector<int> cells, targets, rows;
    };
    // The latest outputs handed out, and those handed back for the next run to write into.
    const std::byte* handed = nullptr;
    Written handedWritten;
    std::optional<RuntimeOutputs> spare;
    Written spareWritten;
    // Scratch reused between runs.
    std::vector<float> x, normed, qkv, attended, up, hidden, logits, masks, scores;
    QuantisedInputs quantised;

    State(Network network, int threads, const CpuKernels& k, const std::shared_ptr<ThreadPriority>& priority = nullptr)
        : Network(std::move(network)), kernels(k), pool(threads, priority) {
        computeFresh();
    }

    const Weights& outputProjection() const { return output.rows() ? output : tokens; }

    template <class T>
    static T* sized(std::vector<T>& buffer, std::size_t n) {
        if (buffer.size() < n) buffer.resize(n);
        return buffer.data();
    }

    // A product's rows in `count` parts of `step` rows (a multiple of 8): small enough that a thread slowed by
    // others on the machine leaves little for the rest to wait for.
    struct Split {
        int step, count;
    };
    Split splitOf(int rows) const {
        const int parts = std::clamp(rows / 32, 1, pool.size() * 16);
        const int step = (rows / parts + 7) / 8 * 8;
        return {step, (rows + step - 1) / step};
    }

    // y = x · wᵀ + b for n cells, split by output rows, with the GELU activation if `activate`. Byte rows take
    // the cells quantised once, first.
    void linear(const Weights& w, const float* bias, const float* in, int n, float* y, bool activate = false) {
        const int rows = w.rows(), columns = w.columns();
        if (w.bytes.rows) {
            quantised.shape(n, columns);
            constexpr int group = 8;
            pool.run((n + group - 1) / group, [&](int g) {
                quantised.quantiseCells(in, static_cast<std::size_t>(columns), g * group, std::min(n, (g + 1) * group));
            });
        }
        const Split split = splitOf(rows);
        pool.run(split.count, [&](int p) {
            const int from = p * split.step, to = std::min(rows, from + split.step);
            if (w.bytes.rows)
                kernels.multiplyByteRows(w.bytes, bias, quantised, y, static_cast<std::size_t>(rows), from, to);
            else
                kernels.multiplyRows(w.half, bias, in, n, static_cast<std::size_t>(columns), y,
                                     static_cast<std::size_t>(rows), from, to);
            // Here rather than after the product, where the other threads would wait for one.
            if (activate)
                for (int cell = 0; cell < n; ++cell)
                    kernels.gelu(y + static_cast<std::size_t>(cell) * rows + from, static_cast<std::size_t>(to - from),
                                 config.tanhGelu);
        });
    }

    // Runs the network over the plan's cells, writing their keys and values into `out`, and leaves the
    // final layer norm of each cell in `hidden`.
    void forward(const Plan& plan, const RuntimeInputs* in, RuntimeOutputs& out) {
        const GptConfig& c = config;
        const int n = static_cast<int>(plan.cells.size()), m = static_cast<int>(plan.memory.size());
        const int d = c.width, hw = c.headWidth();
        const float scale = 1.0f / std::sqrt(static_cast<float>(hw));
        const auto nd = static_cast<std::size_t>(n) * d;
        float* h = sized(x, nd);
        float* norm = sized(normed, nd);
        float* q = sized(qkv, nd * 3);
        float* att = sized(attended, nd);
        float* u = sized(up, static_cast<std::size_t>(n) * c.inner);
        float* slotScores = sized(scores, static_cast<std::size_t>(2 * c.heads) * (m + n));
        std::vector<float> position(static_cast<std::size_t>(d));
        for (int i = 0; i < n; ++i) {
            tokens.row(plan.ids[i], h + i * d, kernels);
            kernels.halvesToFloats(positions.row(plan.positions[i]), position.data(), d);
            for (int k = 0; k < d; ++k) h[i * d + k] += position[k];
        }
        // Per cell, the runs of consecutive slots it sees, each read by one kernel call: a slot it does not
        // see is neither read nor weighed (a row of the full batch sees a few of the batch's 128 cells).
        using Runs = std::vector<std::pair<int, int>>;  // (index of the first, count)
        const auto runs = [](const std::vector<int>& slots, const float* mask, int offset) {
            Runs result;
            for (int j = 0; j < static_cast<int>(slots.size()); ++j) {
                if (mask && !(mask[offset + slots[j]] > hiddenBelow)) continue;
                if (!result.empty() && result.back().first + result.back().second == j && slots[j] == slots[j - 1] + 1)
                    ++result.back().second;
                else
                    result.emplace_back(j, 1);
            }
            return result;
        };
        std::vector<Runs> memoryRuns, cellRuns;
        for (int i = 0; i < n; ++i) {
            memoryRuns.push_back(runs(plan.memory, plan.masks[i], 0));
            cellRuns.push_back(runs(plan.cells, plan.masks[i], memorySlots));
        }
        // The memory slots seen are 0 … m − 1 (ascending and distinct, so the last tells).
        const bool memoryFromStart = m == 0 || plan.memory.back() == m - 1;
        auto keyHalves = out.newKeys.halves(), valueHalves = out.newValues.halves();
        for (int l = 0; l < c.layers; ++l) {
            const Layer& layer = layers[static_cast<std::size_t>(l)];
            layerNorm(h, n, d, layer.ln1Weight, layer.ln1Bias, c.epsilon, norm);
            linear(layer.attention, layer.attentionBias.data(), norm, n, q);
            pool.run(c.heads, [&](int head) {
                // The head's keys and values of the cells, which only this head reads.
                for (int i = 0; i < n; ++i) {
                    const auto to = static_cast<std::size_t>(out.newKeys.offset({l, head, plan.cells[i], 0}));
                    kernels.floatsToHalves(q + i * 3 * d + d + head * hw, keyHalves.data() + to, hw);
                    kernels.floatsToHalves(q + i * 3 * d + 2 * d + head * hw, valueHalves.data() + to, hw);
                }
                // Two cells that see the same memory slots read them once, together.
                float* const pairScores[2] = {slotScores + static_cast<std::size_t>(2 * head) * (m + n),
                                              slotScores + static_cast<std::size_t>(2 * head + 1) * (m + n)};
                const std::uint16_t *memoryKeys = nullptr, *memoryValues = nullptr;
                std::size_t memoryStride = 0;
                if (in) {
                    memoryKeys = in->keys->halves().data() + in->keys->offset({l, head, 0, 0});
                    memoryValues = in->values->halves().data() + in->values->offset({l, head, 0, 0});
                    memoryStride = static_cast<std::size_t>(in->keys->strides()[2]);
                }
                const std::uint16_t* cellKeys = keyHalves.data() + out.newKeys.offset({l, head, 0, 0});
                const std::uint16_t* cellValues = valueHalves.data() + out.newKeys.offset({l, head, 0, 0});
                const auto cellStride = static_cast<std::size_t>(out.newKeys.strides()[2]);
                const auto query = [&](int i) { return q + i * 3 * d + head * hw; };
                const auto result = [&](int i) { return att + i * d + head * hw; };
                for (int i = 0; i < n;) {
                    const int together = i + 1 < n && memoryRuns[i] == memoryRuns[i + 1] ? 2 : 1;
                    for (const auto& [first, count] : memoryRuns[i]) {
                        const std::uint16_t* keys = memoryKeys + plan.memory[first] * memoryStride;
                        if (together == 2)
                            kernels.dotRowsPair(query(i), query(i + 1), keys, memoryStride, count, hw,
                                                pairScores[0] + first, pairScores[1] + first);
                        else
                            kernels.dotRows(query(i), keys, memoryStride, count, hw, pairScores[0] + first);
                    }
                    for (int k = 0; k < together; ++k) {
                        float* s = pairScores[k];
                        for (const auto& [first, count] : cellRuns[i + k])
                            kernels.dotRows(query(i + k), cellKeys + plan.cells[first] * cellStride, cellStride, count,
                                            hw, s + m + first);
                        const float* mask = plan.masks[i + k];
                        const auto weigh = [&](float& score, int slot) {
                            const float v = mask ? mask[slot] : 0.0f;
                            score = v > hiddenBelow ? score * scale + v : -std::numeric_limits<float>::infinity();
                        };
                        if (mask && memoryFromStart)
                            // The usual memory, every slot from the first: in a loop that vectorises.
                            for (int j = 0; j < m; ++j)
                                s[j] = mask[j] > hiddenBelow ? s[j] * scale + mask[j]
                                                             : -std::numeric_limits<float>::infinity();
                        else
                            for (int j = 0; j < m; ++j) weigh(s[j], plan.memory[j]);
                        for (int j = 0; j < n; ++j) weigh(s[m + j], memorySlots + plan.cells[j]);
                        const float total = kernels.exponentiate(s, m + n, kernels.maximum(s, m + n));
                        for (int j = 0; j < m + n; ++j) s[j] /= total;
                        std::fill(result(i + k), result(i + k) + hw, 0.0f);
                    }
                    for (const auto& [first, count] : memoryRuns[i]) {
                        const std::uint16_t* values = memoryValues + plan.memory[first] * memoryStride;
                        if (together == 2)
                            kernels.addWeightedRowsPair(pairScores[0] + first, pairScores[1] + first, values,
                                                        memoryStride, count, hw, result(i), result(i + 1));
                        else
                            kernels.addWeightedRows(pairScores[0] + first, values, memoryStride, count, hw, result(i));
                    }
                    for (int k = 0; k < together; ++k)
                        for (const auto& [first, count] : cellRuns[i + k])
                            kernels.addWeightedRows(pairScores[k] + m + first,
                                                    cellValues + plan.cells[first] * cellStride, cellStride, count, hw,
                                                    result(i + k));
                    i += together;
                }
            });
            linear(layer.projection, layer.projectionBias.data(), att, n, norm);
            for (std::size_t k = 0; k < nd; ++k) h[k] += norm[k];
            layerNorm(h, n, d, layer.ln2Weight, layer.ln2Bias, c.epsilon, norm);
            linear(layer.up, layer.upBias.data(), norm, n, u, true);
            linear(layer.down, layer.downBias.data(), u, n, norm);
            for (std::size_t k = 0; k < nd; ++k) h[k] += norm[k];
        }
        layerNorm(h, n, d, finalWeight, finalBias, c.epsilon, sized(hidden, nd));
    }

    // Logits of the given cells of `hidden`.
    void project(const std::vector<int>& rows) {
        const Weights& out = outputProjection();
        const int d = config.width, vocabulary = out.rows(), n = static_cast<int>(rows.size());
        // The projected cells side by side, so that the kernel reads each vocabulary row once for all.
        std::vector<float> picked(static_cast<std::size_t>(n) * d);
        for (int r = 0; r < n; ++r)
            std::copy_n(hidden.data() + static_cast<std::size_t>(rows[r]) * d, d, picked.data() + r * d);
        linear(out, nullptr, picked.data(), n, sized(logits, static_cast<std::size_t>(n) * vocabulary));
    }

    // Turns the logits of the projected rows into log-probabilities in place and reads the answers of those
    // that are a row's column 7 (rowEnds[r]). Each row goes in as many slices as the pool has threads, as one
    // token's row alone held the others waiting for a twentieth of its time.
    std::vector<Answers> normalise(const std::vector<bool>& rowEnds) {
        const int vocabulary = config.vocabulary, rows = static_cast<int>(rowEnds.size()), per = pool.size();
        struct Slice {
            int row, from, to;
            float top = 0;
            double total = 0, ending = 0;
            std::vector<std::pair<std::int32_t, float>> best;
        };
        std::vector<Slice> slices;
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < per; ++k)
                slices.push_back({r, static_cast<int>(static_cast<long>(vocabulary) * k / per),
                                  static_cast<int>(static_cast<long>(vocabulary) * (k + 1) / per)});
        const auto rowOf = [&](int r) { return logits.data() + static_cast<std::size_t>(r) * vocabulary; };
        const auto each = [&](const auto& step) {
            pool.run(static_cast<int>(slices.size()), [&](int i) { step(slices[static_cast<std::size_t>(i)]); });
        };
        each(
            [&](Slice& s) { s.top = kernels.maximum(rowOf(s.row) + s.from, static_cast<std::size_t>(s.to - s.from)); });
        std::vector<float> tops(static_cast<std::size_t>(rows), -std::numeric_limits<float>::infinity());
        for (const Slice& s : slices)
            tops[static_cast<std::size_t>(s.row)] = std::max(tops[static_cast<std::size_t>(s.row)], s.top);
        each([&](Slice& s) {
            s.total = kernels.sumExp(rowOf(s.row) + s.from, static_cast<std::size_t>(s.to - s.from),
                                     tops[static_cast<std::size_t>(s.row)], continuesWord.data() + s.from, s.ending);
        });
        std::vector<double> totals(static_cast<std::size_t>(rows)), endings(static_cast<std::size_t>(rows));
        for (const Slice& s : slices) {
            totals[static_cast<std::size_t>(s.row)] += s.total;
            endings[static_cast<std::size_t>(s.row)] += s.ending;
        }
        // The best next_count ids, the worst of them on top of a heap; ties go to the lower id.
        const auto better = [](const std::pair<std::int32_t, float>& a, const std::pair<std::int32_t, float>& b) {
            return a.second > b.second || (a.second == b.second && a.first < b.first);
        };
        const auto k = static_cast<std::size_t>(config.nextCount);
        each([&](Slice& s) {
            const auto r = static_cast<std::size_t>(s.row);
            float* row = rowOf(s.row);
            const float normaliser = tops[r] + static_cast<float>(std::log(totals[r]));
            for (int v = s.from; v < s.to; ++v) row[v] -= normaliser;
            if (!rowEnds[r]) return;
            auto& best = s.best;
            best.reserve(k);
            std::int32_t v = s.from;
            for (; v < s.to && best.size() < k; ++v) {
                best.emplace_back(v, row[v]);
                std::push_heap(best.begin(), best.end(), better);
            }
            // Only a logit above the worst of the best so far changes them, and that worst only rises: a stretch
            // with none above it is passed over in one look without a branch for each logit, as most are.
            constexpr std::int32_t stretch = 64;
            while (!best.empty() && v < s.to) {
                const std::int32_t end = std::min(s.to, v + stretch);
                const float worst = best.front().second;
                bool above = false;
                for (std::int32_t u = v; u < end; ++u) above |= row[u] > worst;
                for (; above && v < end; ++v)
                    if (row[v] > best.front().second) {
                        std::pop_heap(best.begin(), best.end(), better);
                        best.back() = {v, row[v]};
                        std::push_heap(best.begin(), best.end(), better);
                    }
                v = end;
            }
        });
        std::vector<Answers> answers(static_cast<std::size_t>(rows));
        for (const Slice& s : slices) {
            auto& best = answers[static_cast<std::size_t>(s.row)].next;
            best.insert(best.end(), s.best.begin(), s.best.end());
        }
        for (int r = 0; r < rows; ++r) {
            if (!rowEnds[static_cast<std::size_t>(r)]) continue;
            Answers& a = answers[static_cast<std::size_t>(r)];
            a.boundary = static_cast<float>(
                std::min(0.0, std::log(endings[static_cast<std::size_t>(r)] / totals[static_cast<std::size_t>(r)])));
            // Every slice's best hold the row's: the row's first next_count of them are its best.
            std::sort(a.next.begin(), a.next.end(), better);
            if (a.next.size() > k) a.next.resize(k);
        }
        return answers;
    }

    void writeRow(RuntimeOutputs& out, int row, const Answers& answers) {
        out.boundary.setValue(row, answers.boundary);
        for (int e = 0; e < config.nextCount; ++e) {
            out.nextIDs.setValue({row, e}, answers.next[static_cast<std::size_t>(e)].first);
            out.nextLogProbs.setValue({row, e}, answers.next[static_cast<std::size_t>(e)].second);
        }
    }

    // Outputs for the next run that hold the fresh ones: those handed back, mended where the run that had
    // them wrote, or a copy. The keys and values of the cells the next run computes (ascending) are left as
    // they are, as it writes every one of them: a typed token's runs compute the same cells, and their mending
    // was hundreds of small copies from memory the run before had left the cache.
    RuntimeOutputs outputs(const std::vector<int>& computing) {
        if (!spare) return *fresh;
        RuntimeOutputs out = std::move(*spare);
        spare.reset();
        const RuntimeOutputs& f = *fresh;
        const int hw = config.headWidth(), vocabulary = config.vocabulary;
        for (int cell : spareWritten.cells)
            if (!std::ranges::binary_search(computing, cell))
                for (int l = 0; l < config.layers; ++l)
                    for (int h = 0; h < config.heads; ++h) {
                        const auto at = static_cast<std::size_t>(f.newKeys.offset({l, h, cell, 0}));
                        std::copy_n(f.newKeys.halves().data() + at, hw, out.newKeys.halves().data() + at);
                        std::copy_n(f.newValues.halves().data() + at, hw, out.newValues.halves().data() + at);
                    }
        for (int cell : spareWritten.targets) out.targetLogProbs.setValue(cell, f.targetLogProbs.value(cell));
        for (int row : spareWritten.rows) {
            out.boundary.setValue(row, f.boundary.value(row));
            for (int e = 0; e < config.nextCount; ++e) {
                out.nextIDs.setValue({row, e}, f.nextIDs.value({row, e}));
                out.nextLogProbs.setValue({row, e}, f.nextLogProbs.value({row, e}));
            }
            const auto at = static_cast<std::size_t>(row) * vocabulary;
            std::copy_n(f.distribution.halves().data() + at, vocabulary, out.distribution.halves().data() + at);
        }
        return out;
    }

    // A fresh cell (token 0 at position 0, seeing only itself) in every cell and every row.
    void computeFresh() {
        const GptConfig& c = config;
        RuntimeOutputs out(c);
        Plan plan;
        plan.cells = {0};
        plan.masks = {nullptr};
        plan.ids = {0};
        plan.positions = {0};
        forward(plan, nullptr, out);
        project({0});
        const Answers answers = normalise({true}).front();
        auto keys = out.newKeys.halves(), values = out.newValues.halves();
        const int hw = c.headWidth();
        for (int l = 0; l < c.layers; ++l)
            for (int h = 0; h < c.heads; ++h) {
                const auto from = static_cast<std::size_t>(out.newKeys.offset({l, h, 0, 0}));
                for (int cell = 1; cell < cells; ++cell) {
                    const auto to = static_cast<std::size_t>(out.newKeys.offset({l, h, cell, 0}));
                    std::copy_n(keys.data() + from, hw, keys.data() + to);
                    std::copy_n(values.data() + from, hw, values.data() + to);
                }
            }
        auto distribution = out.distribution.halves();
        kernels.floatsToHalves(logits.data(), distribution.data(), static_cast<std::size_t>(c.vocabulary));
        for (int row = 0; row < 16; ++row) {
            writeRow(out, row, answers);
            if (row > 0)
                std::copy_n(distribution.data(), c.vocabulary,
                            distribution.data() + static_cast<std::size_t>(row) * c.vocabulary);
        }
        fresh.emplace(std::move(out));
    }
};

CpuModelRuntime::CpuModelRuntime(std::shared_ptr<const GptWeights> weights, int threads, WeightPrecision precision)
    : CpuModelRuntime(*weights, threads, CpuKernels::best(), precision) {}

namespace {

int threadsOr(int threads) {
    return threads > 0 ? threads : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

}  // namespace

CpuModelRuntime::CpuModelRuntime(const GptWeights& weights, int threads, const gpt::CpuKernels& kernels,
                                 WeightPrecision precision)
    : state_(std::make_unique<State>(Network::of(weights, kernels, precision), threadsOr(threads), kernels)) {}

CpuModelRuntime::CpuModelRuntime(std::unique_ptr<State> state) : state_(std::move(state)) {}

CpuModelRuntime::~CpuModelRuntime() = default;

std::vector<std::string> CpuModelRuntime::inputNames() const {
    return contractInputNames();
}

Result<ModelOutputs> CpuModelRuntime::predict(const ModelInputs& inputs) {
    State& s = *state_;
    const GptConfig& c = s.config;
    const auto checked = readInputs(inputs, c);
    if (!checked) return std::unexpected(checked.error());
    const RuntimeInputs& in = *checked;

    // Every cell's mask as floats.
    float* masks = State::sized(s.masks, static_cast<std::size_t>(cells) * slots);
    {
        const auto halves = in.mask->halves();
        const auto stride = static_cast<std::size_t>(in.mask->strides().back());
        for (int cell = 0; cell < cells; ++cell) {
            const auto base = static_cast<std::size_t>(in.mask->offset({cell / 8, 0, cell % 8, 0}));
            float* row = masks + static_cast<std::size_t>(cell) * slots;
            if (stride == 1)
                s.kernels.halvesToFloats(halves.data() + base, row, slots);
            else
                for (int slot = 0; slot < slots; ++slot) row[slot] = halfToFloat(halves[base + slot * stride]);
        }
    }
    const auto seen = [&](int cell, int slot) {
        return masks[static_cast<std::size_t>(cell) * slots + slot] > hiddenBelow;
    };

    // Which cells see what; a fresh cell sees only itself.
    std::array<bool, cells> fresh{}, computed{};
    for (int cell = 0; cell < cells; ++cell) {
        if (in.id(cell) != 0 || in.position(cell) != 0 || in.target(cell) != 0) continue;
        // Counted over the whole row, which vectorises, rather than stopping at the first slot it sees: most
        // cells of a typed token's batch are fresh, and each such loop ran to the row's end anyway.
        const float* row = masks + static_cast<std::size_t>(cell) * slots;
        int seenSlots = 0;
        for (int slot = 0; slot < slots; ++slot) seenSlots += row[slot] > hiddenBelow ? 1 : 0;
        fresh[cell] = seenSlots == 1 && seen(cell, memorySlots + cell);
    }
    for (int cell = 0; cell < cells; ++cell)
        if (!fresh[cell]) {
            computed[cell] = true;
            for (int other = 0; other < cells; ++other)
                if (seen(cell, memorySlots + other)) computed[other] = true;
        }
    Plan plan;
    std::vector<bool> memoryUsed(memorySlots, false);
    for (int cell = 0; cell < cells; ++cell)
        if (computed[cell]) {
            plan.cells.push_back(cell);
            plan.masks.push_back(masks + static_cast<std::size_t>(cell) * slots);
            plan.ids.push_back(in.id(cell));
            plan.positions.push_back(in.position(cell));
            for (int slot = 0; slot < memorySlots; ++slot)
                if (seen(cell, slot)) memoryUsed[slot] = true;
        }
    for (int slot = 0; slot < memorySlots; ++slot)
        if (memoryUsed[slot]) plan.memory.push_back(slot);
    const int n = static_cast<int>(plan.cells.size());

    RuntimeOutputs out = s.outputs(plan.cells);
    State::Written written;
    written.cells = plan.cells;
    if (n > 0) s.forward(plan, &in, out);
    const auto handOut = [&] {
        s.handed = out.newKeys.data();
        s.handedWritten = std::move(written);
        return std::move(out).release();
    };

    // The vocabulary projection, only where it is read.
    std::vector<int> projected;
    for (int i = 0; i < n; ++i) {
        const int cell = plan.cells[i];
        if (in.target(cell) != 0 || (cell % 8 == 7 && !fresh[cell])) projected.push_back(i);
    }
    if (projected.empty()) return handOut();
    s.project(projected);
    std::vector<bool> rowEnds;
    for (const int i : projected) rowEnds.push_back(plan.cells[i] % 8 == 7);
    const std::vector<Answers> answers = s.normalise(rowEnds);
    auto distribution = out.distribution.halves();
    for (std::size_t r = 0; r < projected.size(); ++r) {
        const int cell = plan.cells[projected[r]];
        const float* row = s.logits.data() + r * static_cast<std::size_t>(c.vocabulary);
        if (const int target = in.target(cell); target != 0) {
            out.targetLogProbs.setValue(cell, row[target]);
            written.targets.push_back(cell);
        }
        if (cell % 8 != 7) continue;
        s.writeRow(out, cell / 8, answers[r]);
        written.rows.push_back(cell / 8);
        s.kernels.floatsToHalves(row, distribution.data() + static_cast<std::size_t>(cell / 8) * c.vocabulary,
                                 static_cast<std::size_t>(c.vocabulary));
    }
    return handOut();
}

void CpuModelRuntime::recycle(ModelOutputs&& outputs) {
    State& s = *state_;
    const auto keys = outputs.find("new_k");
    if (!s.handed || keys == outputs.end() || keys->second.data() != s.handed) return;
    auto taken = RuntimeOutputs::reclaim(outputs, *s.fresh);
    if (!taken) return;
    s.spare = std::move(taken);
    s.spareWritten = std::move(s.handedWritten);
    s.handed = nullptr;
}

ModelRuntimeLoader CpuModelRuntime::loader(int threads, std::shared_ptr<ThreadPriority> priority,
                                           WeightPrecision precision) {
    return [threads, priority, precision](const std::filesystem::path& compiledModel,
                                          ComputeUnits) -> Result<std::unique_ptr<ModelRuntime>> {
        // The loading thread is the one every prediction will run on.
        if (priority) priority->lowerCurrentThread();
        const CpuKernels& kernels = CpuKernels::best();
        auto network = Network::load(compiledModel, kernels, precision);
        if (!network) return std::unexpected(network.error());
        return std::unique_ptr<ModelRuntime>(
            new CpuModelRuntime(std::make_unique<State>(std::move(*network), threadsOr(threads), kernels, priority)));
    };
}

}  // namespace tekstush
