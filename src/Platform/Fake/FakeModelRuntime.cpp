#include "Platform/Fake/FakeModelRuntime.h"

#include <algorithm>

namespace tekstush {
namespace {

constexpr int cells = 128, memorySlots = 512, layers = 12, heads = 12, width = 64;

const Tensor* input(const ModelInputs& inputs, std::string_view name, TensorElement element,
                    std::initializer_list<std::int64_t> shape) {
    const auto found = inputs.find(name);
    if (found == inputs.end() || !found->second) return nullptr;
    const Tensor* tensor = found->second;
    return tensor->element() == element && tensor->hasShape(shape) ? tensor : nullptr;
}

// What the fake writes as the key (and value) of a cell: its token, split so that half floats hold it
// exactly, its position, the layer and head, and a mark that tells keys from values.
// Written into the halves a cell's five at a time: a value at a time through its index, the fake's every answer
// took seconds of the language model's tests under the sanitizers.
void writeMemory(Tensor& tensor, int cell, std::int32_t token, std::int32_t position, bool values) {
    const std::uint16_t high = floatToHalf(static_cast<float>(token / 1024)),
                        low = floatToHalf(static_cast<float>(token % 1024)),
                        at = floatToHalf(static_cast<float>(position)), mark = floatToHalf(values ? 1.0f : 0.0f);
    const auto halves = tensor.halves();
    for (int l = 0; l < layers; ++l)
        for (int h = 0; h < heads; ++h) {
            std::uint16_t* written = halves.data() + tensor.offset({l, h, cell, 0});
            written[0] = high, written[1] = low, written[2] = at;
            written[3] = floatToHalf(static_cast<float>(l * heads + h)), written[4] = mark;
        }
}

// The token and position a memory slot holds, or nothing when keys and values disagree.
std::optional<std::pair<std::int32_t, std::int32_t>> readMemory(const Tensor& keys, const Tensor& values, int slot) {
    const double token = keys.value({0, 0, slot, 0}) * 1024 + keys.value({0, 0, slot, 1});
    const double position = keys.value({0, 0, slot, 2});
    for (int l = 0; l < layers; ++l)
        for (int h = 0; h < heads; ++h) {
            for (const Tensor* t : {&keys, &values})
                if (t->value({l, h, slot, 0}) * 1024 + t->value({l, h, slot, 1}) != token ||
                    t->value({l, h, slot, 2}) != position || t->value({l, h, slot, 3}) != l * heads + h)
                    return std::nullopt;
            if (keys.value({l, h, slot, 4}) != 0 || values.value({l, h, slot, 4}) != 1) return std::nullopt;
        }
    return std::pair{static_cast<std::int32_t>(token), static_cast<std::int32_t>(position)};
}

}  // namespace

Result<ModelOutputs> FakeModelRuntime::predict(const ModelInputs& inputs) {
    if (failure_) {
        Error error = *failure_;
        failure_.reset();
        return std::unexpected(error);
    }
    const Tensor* ids = input(inputs, "ids", TensorElement::int32, {16, 8});
    const Tensor* positions = input(inputs, "positions", TensorElement::int32, {16, 8});
    const Tensor* targets = input(inputs, "targets", TensorElement::int32, {16, 8});
    const Tensor* mask = input(inputs, "mask", TensorElement::float16, {16, 1, 8, 640});
    const Tensor* keys = input(inputs, "k_cache", TensorElement::float16, {layers, heads, memorySlots, width});
    const Tensor* values = input(inputs, "v_cache", TensorElement::float16, {layers, heads, memorySlots, width});
    if (!ids || !positions || !targets || !mask || !keys || !values)
        return failure("the fake model was given a missing or misshapen input");

    Call call{*ids, *positions, *targets, *mask, {}, {}, {}};
    std::vector<std::optional<std::pair<std::int32_t, std::int32_t>>> memory(memorySlots);
    std::vector<bool> memoryRead(memorySlots, false);
    call.seen.resize(cells);
    call.cellsVisible.resize(cells);
    for (int i = 0; i < cells; ++i) {
        const int row = i / 8, column = i % 8;
        std::vector<std::pair<std::int32_t, std::int32_t>> seen;  // position, token
        bool broken = false;
        for (int j = 0; j < memorySlots + cells; ++j) {
            const double m = mask->value({row, 0, column, j});
            if (m != 0) {
                if (m != -30000) broken = true;
                continue;
            }
            if (j < memorySlots) {
                if (!memoryRead[j]) {
                    memory[j] = readMemory(*keys, *values, j);
                    memoryRead[j] = true;
                }
                if (i == 0) call.memoryVisible.push_back(j);
                if (!memory[j])
                    broken = true;
                else
                    seen.emplace_back(memory[j]->second, memory[j]->first);
            } else {
                const int c = j - memorySlots;
                call.cellsVisible[i].push_back(c);
                seen.emplace_back(positions->ints()[c], ids->ints()[c]);
            }
        }
        std::stable_sort(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (std::size_t k = 0; k < seen.size(); ++k)
            if (seen[k].first != static_cast<std::int32_t>(k)) broken = true;
        if (broken)
            call.seen[i] = {-1};
        else
            for (auto& [position, token] : seen) call.seen[i].push_back(token);
    }

    const auto logProbability = [&](const Sequence& seen, std::int32_t target) {
        return language_.logProbability ? language_.logProbability(seen, target) : -1.0;
    };
    ModelOutputs out;
    Tensor targetLogProbs(TensorElement::float32, {16, 8});
    Tensor boundary(TensorElement::float32, {16});
    std::vector<std::vector<std::pair<std::int32_t, double>>> next(16);
    std::size_t k = 0;
    for (int i = 0; i < cells; ++i) {
        const std::int32_t target = targets->ints()[i];
        if (target != 0) targetLogProbs.setValue(i, logProbability(call.seen[i], target));
    }
    for (int row = 0; row < 16; ++row) {
        const Sequence& seen = call.seen[row * 8 + 7];
        boundary.setValue(row, language_.boundary ? language_.boundary(seen) : -2.0);
        if (language_.next) next[row] = language_.next(seen);
        k = std::max(k, next[row].size());
    }
    Tensor nextIDs(TensorElement::int32, {16, static_cast<std::int64_t>(k)});
    Tensor nextLogProbs(TensorElement::float32, {16, static_cast<std::int64_t>(k)});
    for (int row = 0; row < 16; ++row)
        for (std::size_t e = 0; e < k; ++e) {
            const bool has = e < next[row].size();
            nextIDs.setValue({row, static_cast<std::int64_t>(e)}, has ? next[row][e].first : 0);
            nextLogProbs.setValue({row, static_cast<std::int64_t>(e)}, has ? next[row][e].second : -30000.0);
        }
    Tensor newKeys(TensorElement::float16, {layers, heads, cells, width});
    Tensor newValues(TensorElement::float16, {layers, heads, cells, width});
    for (int i = 0; i < cells; ++i) {
        writeMemory(newKeys, i, ids->ints()[i], positions->ints()[i], false);
        writeMemory(newValues, i, ids->ints()[i], positions->ints()[i], true);
    }
    if (language_.distribution) {
        std::vector<std::vector<float>> rows(16);
        std::size_t v = 0;
        for (int row = 0; row < 16; ++row) {
            rows[row] = language_.distribution(call.seen[row * 8 + 7]);
            v = std::max(v, rows[row].size());
        }
        Tensor distribution(TensorElement::float16, {16, static_cast<std::int64_t>(v)});
        for (int row = 0; row < 16; ++row)
            for (std::size_t e = 0; e < v; ++e)
                distribution.setValue({row, static_cast<std::int64_t>(e)},
                                      e < rows[row].size() ? rows[row][e] : -30000.0f);
        out.emplace("distribution", std::move(distribution));
    }
    out.emplace("target_logprobs", std::move(targetLogProbs));
    out.emplace("boundary_logprob", std::move(boundary));
    out.emplace("next_ids", std::move(nextIDs));
    out.emplace("next_logprobs", std::move(nextLogProbs));
    out.emplace("new_k", std::move(newKeys));
    out.emplace("new_v", std::move(newValues));
    if (tamper_) tamper_(out);
    calls_.push_back(std::move(call));
    return out;
}

ModelRuntimeLoader FakeModelRuntime::loader(std::shared_ptr<FakeModelRuntime> runtime) {
    return [runtime](const std::filesystem::path&, ComputeUnits) -> Result<std::unique_ptr<ModelRuntime>> {
        struct Shared final : ModelRuntime {
            std::shared_ptr<FakeModelRuntime> runtime;
            std::vector<std::string> inputNames() const override { return runtime->inputNames(); }
            Result<ModelOutputs> predict(const ModelInputs& inputs) override { return runtime->predict(inputs); }
        };
        auto shared = std::make_unique<Shared>();
        shared->runtime = runtime;
        return shared;
    };
}

}  // namespace tekstush
