// The network on the CPU, computing only what a run reads: the cells that are not fresh, the memory slots
// they see, and the vocabulary projection where a log-probability is read. Matrix products are split by
// output columns, attention by heads, across a small pool of threads.

#include "Core/LanguageModel/Cpu/GptRuntimes.h"
#include "Core/LanguageModel/Cpu/RuntimeInputs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tekstush {
namespace {

using namespace gpt;

// Half floats to floats, eight at a time where the processor can.
#if defined(__x86_64__)
__attribute__((target("f16c,avx"))) void halvesToFloatsF16C(const std::uint16_t* in, float* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(out + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
    for (; i < n; ++i) out[i] = halfToFloat(in[i]);
}
#if defined(__clang__) && __clang_major__ < 17
// Older clang knows no "f16c" feature name; the bit is read from cpuid instead (leaf 1, ECX bit 29).
bool cpuHasF16C() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
}
const bool hasF16C = cpuHasF16C() && __builtin_cpu_supports("avx");
#else
const bool hasF16C = __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx");
#endif
#endif

void halvesToFloats(const std::uint16_t* in, float* out, std::size_t n) {
#if defined(__x86_64__)
    if (hasF16C) return halvesToFloatsF16C(in, out, n);
#endif
    for (std::size_t i = 0; i < n; ++i) out[i] = halfToFloat(in[i]);
}

// Runs fn(0 … count − 1) on the pool's threads and the caller's.
class Pool {
public:
    explicit Pool(int threads) {
        for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard guard(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
    }
    int size() const { return static_cast<int>(workers_.size()) + 1; }

    void run(int count, const std::function<void(int)>& fn) {
        if (workers_.empty() || count <= 1) {
            for (int i = 0; i < count; ++i) fn(i);
            return;
        }
        {
            std::lock_guard guard(mutex_);
            job_ = &fn;
            count_ = count;
            next_.store(0);
            busy_ = static_cast<int>(workers_.size());
            ++generation_;
        }
        wake_.notify_all();
        drain();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        job_ = nullptr;
    }

private:
    void drain() {
        for (int i; (i = next_.fetch_add(1)) < count_;) (*job_)(i);
    }
    void work() {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
                if (stopping_) return;
                seen = generation_;
            }
            drain();
            std::lock_guard guard(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0, busy_ = 0;
    std::atomic<int> next_{0};
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
};

void layerNorm(const Matrix& x, const Vector& weight, const Vector& bias, float epsilon, Matrix& y) {
    y.resize(x.rows(), x.cols());
    for (Eigen::Index r = 0; r < x.rows(); ++r) {
        const auto row = x.row(r);
        const float mean = row.mean();
        const float variance = (row.array() - mean).square().mean();
        y.row(r) = ((row.array() - mean) / std::sqrt(variance + epsilon)) * weight.transpose().array() +
                   bias.transpose().array();
    }
}

// What one run computes.
struct Plan {
    std::vector<int> cells;   // the batch cells computed, ascending
    std::vector<int> memory;  // the memory slots any of them sees, ascending
    Matrix mask;              // cells × (memory + cells): the additive mask, −∞ where hidden
    std::vector<std::int32_t> ids, positions;
};

struct Forward {
    Matrix hidden;                                 // cells × D after the last layer norm
    std::vector<std::vector<std::uint16_t>> keys;  // per layer: cells × D halves
    std::vector<std::vector<std::uint16_t>> values;
};

// The answers read from one cell's logits.
struct Answers {
    float normaliser = 0, boundary = 0;
    std::vector<std::pair<std::int32_t, float>> next;
};

}  // namespace

struct CpuModelRuntime::State {
    std::shared_ptr<const GptWeights> weights;
    Pool pool;
    // A fresh cell's keys and values per layer (D halves each) and its row's answers.
    std::vector<std::vector<std::uint16_t>> freshKeys, freshValues;
    Answers freshAnswers;
    std::vector<std::uint16_t> freshDistribution;
    // Scratch reused between runs.
    Matrix x, normed, qkv, attended, up, logits;

    State(std::shared_ptr<const GptWeights> w, int threads) : weights(std::move(w)), pool(threads) {}

    const GptConfig& config() const { return weights->config; }

    // y = x · w + b, split by output columns.
    void linear(const Matrix& in, const Matrix& w, const Vector& b, Matrix& y) {
        y.resize(in.rows(), w.cols());
        const Eigen::Index columns = w.cols();
        const int parts =
            static_cast<int>(std::min<Eigen::Index>(pool.size() * 2, std::max<Eigen::Index>(1, columns / 64)));
        const Eigen::Index step = (columns / parts + 15) / 16 * 16;
        pool.run(parts, [&](int p) {
            const Eigen::Index from = p * step, to = std::min(columns, from + step);
            if (from >= to) return;
            y.middleCols(from, to - from).noalias() = in * w.middleCols(from, to - from);
            y.middleCols(from, to - from).rowwise() += b.segment(from, to - from).transpose();
        });
    }

    Forward forward(const Plan& plan, const RuntimeInputs* in) {
        const GptConfig& c = config();
        const GptWeights& w = *weights;
        const int n = static_cast<int>(plan.cells.size()), m = static_cast<int>(plan.memory.size());
        const int d = c.width, hw = c.headWidth();
        const float scale = 1.0f / std::sqrt(static_cast<float>(hw));
        Forward result;
        x.resize(n, d);
        for (int i = 0; i < n; ++i) x.row(i) = w.tokens.row(plan.ids[i]) + w.positions.row(plan.positions[i]);
        for (int l = 0; l < c.layers; ++l) {
            const GptLayer& layer = w.layers[static_cast<std::size_t>(l)];
            layerNorm(x, layer.ln1Weight, layer.ln1Bias, c.epsilon, normed);
            linear(normed, layer.attention, layer.attentionBias, qkv);
            auto& keys = result.keys.emplace_back(static_cast<std::size_t>(n * d));
            auto& values = result.values.emplace_back(static_cast<std::size_t>(n * d));
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < d; ++k) {
                    keys[i * d + k] = floatToHalf(qkv(i, d + k));
                    values[i * d + k] = floatToHalf(qkv(i, 2 * d + k));
                }
            attended.resize(n, d);
            pool.run(c.heads, [&](int h) {
                Matrix keyRows(m + n, hw), valueRows(m + n, hw);
                for (int j = 0; j < m; ++j) {
                    const auto slot = static_cast<std::size_t>(in->keys->offset({l, h, plan.memory[j], 0}));
                    halvesToFloats(in->keys->halves().data() + slot, keyRows.row(j).data(), hw);
                    const auto vslot = static_cast<std::size_t>(in->values->offset({l, h, plan.memory[j], 0}));
                    halvesToFloats(in->values->halves().data() + vslot, valueRows.row(j).data(), hw);
                }
                for (int i = 0; i < n; ++i) {
                    halvesToFloats(keys.data() + i * d + h * hw, keyRows.row(m + i).data(), hw);
                    halvesToFloats(values.data() + i * d + h * hw, valueRows.row(m + i).data(), hw);
                }
                Matrix scores = (qkv.middleCols(h * hw, hw) * keyRows.transpose()) * scale + plan.mask;
                for (int i = 0; i < n; ++i) {
                    auto row = scores.row(i);
                    row = (row.array() - row.maxCoeff()).exp();
                    row /= row.sum();
                }
                attended.middleCols(h * hw, hw).noalias() = scores * valueRows;
            });
            linear(attended, layer.projection, layer.projectionBias, normed);
            x += normed;
            layerNorm(x, layer.ln2Weight, layer.ln2Bias, c.epsilon, normed);
            linear(normed, layer.up, layer.upBias, up);
            up = up.unaryExpr([&](float v) { return gelu(v, c.tanhGelu); });
            linear(up, layer.down, layer.downBias, normed);
            x += normed;
        }
        layerNorm(x, w.finalWeight, w.finalBias, c.epsilon, result.hidden);
        return result;
    }

    // Logits of the given hidden rows, split by vocabulary ranges.
    void project(const Matrix& hidden) {
        const Matrix& out = weights->outputProjection();
        const Eigen::Index vocabulary = out.rows();
        logits.resize(hidden.rows(), vocabulary);
        const int parts = pool.size() * 4;
        const Eigen::Index step = (vocabulary / parts + 15) / 16 * 16;
        pool.run(parts, [&](int p) {
            const Eigen::Index from = p * step, to = std::min(vocabulary, from + step);
            if (from < to)
                logits.middleCols(from, to - from).noalias() = hidden * out.middleRows(from, to - from).transpose();
        });
    }

    // Turns logits row r into log-probabilities in place and reads the answers of a row's column 7.
    Answers normalise(Eigen::Index r, bool rowEnd) {
        auto row = logits.row(r);
        const float top = row.maxCoeff();
        const auto& continues = weights->continuesWord;
        double total = 0, ending = 0;
        for (Eigen::Index v = 0; v < row.size(); ++v) {
            const double e = std::exp(static_cast<double>(row[v] - top));
            total += e;
            if (!continues[static_cast<std::size_t>(v)]) ending += e;
        }
        const float normaliser = top + static_cast<float>(std::log(total));
        row.array() -= normaliser;
        Answers answers;
        answers.normaliser = normaliser;
        if (!rowEnd) return answers;
        answers.boundary = static_cast<float>(std::min(0.0, std::log(ending / total)));
        const int k = config().nextCount;
        std::vector<std::int32_t> order(static_cast<std::size_t>(row.size()));
        std::iota(order.begin(), order.end(), 0);
        const auto better = [&](std::int32_t a, std::int32_t b) {
            return row[a] > row[b] || (row[a] == row[b] && a < b);
        };
        std::partial_sort(order.begin(), order.begin() + k, order.end(), better);
        for (int e = 0; e < k; ++e) answers.next.emplace_back(order[e], row[order[e]]);
        return answers;
    }

    void computeFresh() {
        const GptConfig& c = config();
        Plan plan;
        plan.cells = {0};
        plan.mask = Matrix::Zero(1, 1);
        plan.ids = {0};
        plan.positions = {0};
        Forward f = forward(plan, nullptr);
        freshKeys = std::move(f.keys);
        freshValues = std::move(f.values);
        project(f.hidden);
        freshAnswers = normalise(0, true);
        freshDistribution.resize(static_cast<std::size_t>(c.vocabulary));
        for (int v = 0; v < c.vocabulary; ++v) freshDistribution[v] = floatToHalf(logits(0, v));
    }
};

CpuModelRuntime::CpuModelRuntime(std::shared_ptr<const GptWeights> weights, int threads) {
    if (threads <= 0) threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    state_ = std::make_unique<State>(std::move(weights), threads);
    state_->computeFresh();
}

CpuModelRuntime::~CpuModelRuntime() = default;

std::vector<std::string> CpuModelRuntime::inputNames() const {
    return contractInputNames();
}

Result<ModelOutputs> CpuModelRuntime::predict(const ModelInputs& inputs) {
    State& s = *state_;
    const GptConfig& c = s.config();
    const auto checked = readInputs(inputs, c);
    if (!checked) return std::unexpected(checked.error());
    const RuntimeInputs& in = *checked;
    const int d = c.width, hw = c.headWidth();

    // Which cells see what; a fresh cell sees only itself.
    std::array<std::vector<int>, cells> seenCells;
    std::array<bool, cells> fresh{}, computed{};
    std::vector<bool> memoryUsed(memorySlots, false);
    const auto masks = in.mask->halves();
    for (int cell = 0; cell < cells; ++cell) {
        const std::size_t base = static_cast<std::size_t>(in.mask->offset({cell / 8, 0, cell % 8, 0}));
        const auto stride = static_cast<std::size_t>(in.mask->strides().back());
        bool seesMemory = false;
        for (int slot = 0; slot < slots; ++slot) {
            if (!(halfToFloat(masks[base + slot * stride]) > hiddenBelow)) continue;
            if (slot < memorySlots)
                seesMemory = true;
            else
                seenCells[cell].push_back(slot - memorySlots);
        }
        fresh[cell] = in.id(cell) == 0 && in.position(cell) == 0 && in.target(cell) == 0 && !seesMemory &&
                      seenCells[cell] == std::vector<int>{cell};
    }
    for (int cell = 0; cell < cells; ++cell)
        if (!fresh[cell]) {
            computed[cell] = true;
            for (int seen : seenCells[cell]) computed[seen] = true;
        }
    Plan plan;
    std::array<int, cells> at{};
    for (int cell = 0; cell < cells; ++cell)
        if (computed[cell]) {
            at[cell] = static_cast<int>(plan.cells.size());
            plan.cells.push_back(cell);
            plan.ids.push_back(in.id(cell));
            plan.positions.push_back(in.position(cell));
            for (int slot = 0; slot < memorySlots; ++slot)
                if (in.maskValue(cell, slot) > hiddenBelow) memoryUsed[slot] = true;
        }
    for (int slot = 0; slot < memorySlots; ++slot)
        if (memoryUsed[slot]) plan.memory.push_back(slot);
    const int n = static_cast<int>(plan.cells.size()), m = static_cast<int>(plan.memory.size());
    plan.mask = Matrix::Constant(n, m + n, -std::numeric_limits<float>::infinity());
    for (int i = 0; i < n; ++i) {
        const int cell = plan.cells[i];
        for (int j = 0; j < m; ++j) {
            const float v = in.maskValue(cell, plan.memory[j]);
            if (v > hiddenBelow) plan.mask(i, j) = v;
        }
        for (int seen : seenCells[cell]) plan.mask(i, m + at[seen]) = in.maskValue(cell, memorySlots + seen);
    }

    Forward f = n > 0 ? s.forward(plan, &in) : Forward{};
    RuntimeOutputs out(c);
    Tensor& newKeys = out.newKeys;
    Tensor& newValues = out.newValues;
    auto keyHalves = newKeys.halves(), valueHalves = newValues.halves();
    for (int l = 0; l < c.layers; ++l)
        for (int cell = 0; cell < cells; ++cell) {
            const std::uint16_t* k = computed[cell] ? f.keys[l].data() + at[cell] * d : s.freshKeys[l].data();
            const std::uint16_t* v = computed[cell] ? f.values[l].data() + at[cell] * d : s.freshValues[l].data();
            for (int h = 0; h < c.heads; ++h) {
                const auto to = static_cast<std::size_t>(newKeys.offset({l, h, cell, 0}));
                std::copy_n(k + h * hw, hw, keyHalves.data() + to);
                std::copy_n(v + h * hw, hw, valueHalves.data() + to);
            }
        }

    // The vocabulary projection, only where it is read.
    std::vector<int> projected;
    for (int i = 0; i < n; ++i) {
        const int cell = plan.cells[i];
        if (in.target(cell) != 0 || (cell % 8 == 7 && !fresh[cell])) projected.push_back(i);
    }
    Matrix hidden(static_cast<Eigen::Index>(projected.size()), d);
    for (std::size_t r = 0; r < projected.size(); ++r)
        hidden.row(static_cast<Eigen::Index>(r)) = f.hidden.row(projected[r]);
    if (!projected.empty()) s.project(hidden);

    const int k = c.nextCount;
    Tensor& targetLogProbs = out.targetLogProbs;
    Tensor& boundary = out.boundary;
    Tensor& nextIDs = out.nextIDs;
    Tensor& nextLogProbs = out.nextLogProbs;
    Tensor& distribution = out.distribution;
    const auto writeRow = [&](int row, const Answers& answers) {
        boundary.setValue(row, answers.boundary);
        for (int e = 0; e < k; ++e) {
            nextIDs.setValue({row, e}, answers.next[static_cast<std::size_t>(e)].first);
            nextLogProbs.setValue({row, e}, answers.next[static_cast<std::size_t>(e)].second);
        }
    };
    std::vector<Answers> answers(projected.size());
    s.pool.run(static_cast<int>(projected.size()), [&](int r) {
        const int cell = plan.cells[projected[static_cast<std::size_t>(r)]];
        answers[static_cast<std::size_t>(r)] = s.normalise(r, cell % 8 == 7);
    });
    std::array<bool, 16> rowDone{};
    auto distributionHalves = distribution.halves();
    for (std::size_t r = 0; r < projected.size(); ++r) {
        const int cell = plan.cells[projected[r]];
        const auto row = s.logits.row(static_cast<Eigen::Index>(r));
        if (const int target = in.target(cell); target != 0) targetLogProbs.setValue(cell, row[target]);
        if (cell % 8 != 7) continue;
        writeRow(cell / 8, answers[r]);
        std::uint16_t* to = distributionHalves.data() + static_cast<std::size_t>(cell / 8) * c.vocabulary;
        for (int v = 0; v < c.vocabulary; ++v) to[v] = floatToHalf(row[v]);
        rowDone[cell / 8] = true;
    }
    for (int row = 0; row < 16; ++row)
        if (!rowDone[row]) {
            writeRow(row, s.freshAnswers);
            std::copy(s.freshDistribution.begin(), s.freshDistribution.end(),
                      distributionHalves.data() + static_cast<std::size_t>(row) * c.vocabulary);
        }

    return std::move(out).release();
}

ModelRuntimeLoader CpuModelRuntime::loader(int threads) {
    return
        [threads](const std::filesystem::path& compiledModel, ComputeUnits) -> Result<std::unique_ptr<ModelRuntime>> {
            auto weights = GptWeights::load(compiledModel);
            if (!weights) return std::unexpected(weights.error());
            return std::make_unique<CpuModelRuntime>(std::make_shared<const GptWeights>(std::move(*weights)), threads);
        };
}

}  // namespace tekstush
