/*
 * Turns the caller's named tensors into a checked set of typed pointers, and supplies the output
 * tensors for a runtime to fill. readInputs has to come first, because the cell accessors check
 * nothing and what they return is used to index the weight tables. Outputs go the other way: built
 * from the configuration, filled member by member, then moved out under their names by release.
 * reclaim moves such a set back into members when its layout still fits.
 */
#pragma once
// The inputs both runtimes read, checked against the contract's names, types and shapes, and the
// outputs they write.

#include "Core/LanguageModel/Cpu/GptWeights.h"
#include "Platform/ModelRuntime.h"

#include <optional>

namespace tekstush::gpt {

// The 640 slots are the 512 of memory followed by the 128 cells of the run, so slots must stay
// memorySlots + cells. The cells themselves are 16 rows of 8.
constexpr int cells = 128, memorySlots = 512, slots = 640, memoryLayers = 12, memoryHeads = 12, memoryWidth = 64;
// A mask value at or below this hides its slot. It lies well within the half-precision range, so
// the lowest finite half, −65504, hides a slot just as minus infinity does.
constexpr float hiddenBelow = -10000.0f;

// Borrowed pointers into the caller's tensors, which must outlive this. A cell number splits into
// row and column, so cell 19 is row 2, column 3; going through offset respects the tensor's own
// layout.
struct RuntimeInputs {
    const Tensor *ids, *positions, *targets, *mask, *keys, *values;

    std::int32_t id(int cell) const { return ids->ints()[static_cast<std::size_t>(ids->offset({cell / 8, cell % 8}))]; }
    std::int32_t position(int cell) const {
        return positions->ints()[static_cast<std::size_t>(positions->offset({cell / 8, cell % 8}))];
    }
    std::int32_t target(int cell) const {
        return targets->ints()[static_cast<std::size_t>(targets->offset({cell / 8, cell % 8}))];
    }
    float maskValue(int cell, int slot) const {
        return halfToFloat(mask->halves()[static_cast<std::size_t>(mask->offset({cell / 8, 0, cell % 8, slot}))]);
    }
};

// These must stay the names readInputs looks up, since it fails when one is absent.
inline std::vector<std::string> contractInputNames() {
    return {"ids", "positions", "targets", "mask", "k_cache", "v_cache"};
}

inline Result<RuntimeInputs> readInputs(const ModelInputs& inputs, const GptConfig& config) {
    // An absent name, a null tensor, a wrong element type and a wrong shape all come back as
    // nullptr, so one test below covers them.
    const auto get = [&](std::string_view name, TensorElement element,
                         std::initializer_list<std::int64_t> shape) -> const Tensor* {
        const auto found = inputs.find(name);
        if (found == inputs.end() || !found->second) return nullptr;
        return found->second->element() == element && found->second->hasShape(shape) ? found->second : nullptr;
    };
    RuntimeInputs in{get("ids", TensorElement::int32, {16, 8}),
                     get("positions", TensorElement::int32, {16, 8}),
                     get("targets", TensorElement::int32, {16, 8}),
                     get("mask", TensorElement::float16, {16, 1, 8, slots}),
                     get("k_cache", TensorElement::float16, {memoryLayers, memoryHeads, memorySlots, memoryWidth}),
                     get("v_cache", TensorElement::float16, {memoryLayers, memoryHeads, memorySlots, memoryWidth})};
    if (!in.ids || !in.positions || !in.targets || !in.mask || !in.keys || !in.values)
        return failure("The language model was given a missing or misshapen input");
    // All 128 cells are checked, including those a caller does not care about, so filler cells
    // need valid ids and positions too. A target of 0 passes.
    for (int c = 0; c < cells; ++c) {
        if (in.id(c) < 0 || in.id(c) >= config.vocabulary || in.target(c) < 0 || in.target(c) >= config.vocabulary)
            return failure("The language model was given a token outside its vocabulary");
        if (in.position(c) < 0 || in.position(c) >= config.positions)
            return failure("The language model was given a position beyond its reach");
    }
    return in;
}

// The outputs both runtimes fill, in the contract's types and shapes; `release` names them and `reclaim`
// takes them back from the names.
struct RuntimeOutputs {
    // Leaves the tensors unshaped, for reclaim to move existing ones in.
    RuntimeOutputs() = default;
    // Keys and values take the fixed memory shape even when the network has fewer layers or heads;
    // only the last three tensors depend on the configuration.
    explicit RuntimeOutputs(const GptConfig& config)
        : newKeys(TensorElement::float16, {memoryLayers, memoryHeads, cells, memoryWidth}),
          newValues(TensorElement::float16, {memoryLayers, memoryHeads, cells, memoryWidth}),
          targetLogProbs(TensorElement::float32, {16, 8}),
          boundary(TensorElement::float32, {16}),
          nextIDs(TensorElement::int32, {16, config.nextCount}),
          nextLogProbs(TensorElement::float32, {16, config.nextCount}),
          distribution(TensorElement::float16, {16, config.vocabulary}) {}

    Tensor newKeys, newValues, targetLogProbs, boundary, nextIDs, nextLogProbs, distribution;

    // Callable only on an rvalue, because it moves the tensors out and leaves the object spent.
    ModelOutputs release() && {
        ModelOutputs out;
        out.emplace("target_logprobs", std::move(targetLogProbs));
        out.emplace("boundary_logprob", std::move(boundary));
        out.emplace("next_ids", std::move(nextIDs));
        out.emplace("next_logprobs", std::move(nextLogProbs));
        out.emplace("distribution", std::move(distribution));
        out.emplace("new_k", std::move(newKeys));
        out.emplace("new_v", std::move(newValues));
        return out;
    }

    // The tensors of `out` when each has the name, type and layout of its counterpart in `like`.
    static std::optional<RuntimeOutputs> reclaim(ModelOutputs& out, const RuntimeOutputs& like) {
        RuntimeOutputs taken;
        // The names must match those in release, or reclaim gives up each time.
        const std::pair<const char*, Tensor RuntimeOutputs::*> members[] = {
            {"target_logprobs", &RuntimeOutputs::targetLogProbs},
            {"boundary_logprob", &RuntimeOutputs::boundary},
            {"next_ids", &RuntimeOutputs::nextIDs},
            {"next_logprobs", &RuntimeOutputs::nextLogProbs},
            {"distribution", &RuntimeOutputs::distribution},
            {"new_k", &RuntimeOutputs::newKeys},
            {"new_v", &RuntimeOutputs::newValues}};
        // All seven are checked before any is moved, so a mismatch leaves `out` whole. Strides
        // count as well as shape, since the same shape may be laid out differently in memory.
        for (const auto& [name, member] : members) {
            const auto found = out.find(name);
            const Tensor& model = like.*member;
            if (found == out.end() || found->second.element() != model.element() ||
                found->second.shape() != model.shape() || found->second.strides() != model.strides())
                return std::nullopt;
        }
        for (const auto& [name, member] : members) taken.*member = std::move(out.find(name)->second);
        return taken;
    }
};

// The two forms differ slightly, so the choice must follow the model's configuration: at x = 1 the
// tanh form gives about 0.8412 and the erf form 0.8413.
inline float gelu(float x, bool tanhForm) {
    if (tanhForm) return 0.5f * x * (1.0f + std::tanh(0.7978845608028654f * (x + 0.044715f * x * x * x)));
    return 0.5f * x * (1.0f + std::erf(x * 0.7071067811865476f));
}

// Gives the value that survives storage as a half: 0.1 comes back as about 0.09998.
inline float roundToHalf(float x) {
    return halfToFloat(floatToHalf(x));
}

}  // namespace tekstush::gpt
