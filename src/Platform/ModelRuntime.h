#pragma once
// The compiled language model, our stand-in for the model framework. One prediction takes named tensors and
// gives named tensors. The contract the language model relies on:
//
// inputs (the runtime must not keep references to them beyond `predict`):
//   "ids", "positions", "targets"  16 × 8            int32    token, absolute position, target (0: none) of each cell
//   "mask"                         16 × 1 × 8 × 640  float16  additive mask: 0 where the cell may attend to slot j,
//                                                             −30000 where not; slots 0–511 are memory positions,
//                                                             512–639 the 128 batch cells (cell = row · 8 + column)
//   "k_cache", "v_cache"           12 × 12 × 512 × 64 float16  key and value memory: layer, head, position, dimension
// outputs:
//   "target_logprobs"   16 × 8     any numeric  natural-log probability of each cell's target given what it sees
//   "boundary_logprob"  16         any numeric  per row: log-probability that the word ends after column 7
//   "next_ids"          16 × K     any numeric  per row: the K most probable ids after column 7, best first
//   "next_logprobs"     16 × K     any numeric  their log-probabilities
//   "new_k", "new_v"    12 × 12 × 128 × 64  float16  keys and values computed for each of the 128 cells
//   "distribution"      16 × V     float16      optional: per row, log-probability of every vocabulary id
// A model counts as the current build only when its input names include "k_cache".

#include "Core/Foundation/Error.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tekstush {

// Element types, numbered as the model framework numbers them (the number appears in error texts).
enum class TensorElement : std::int32_t {
    float16 = 0x10010,
    float32 = 0x10020,
    float64 = 0x10040,
    int32 = 0x20020,
};

inline std::size_t elementSize(TensorElement element) {
    switch (element) {
        case TensorElement::float16:
            return 2;
        case TensorElement::float32:
            return 4;
        case TensorElement::float64:
            return 8;
        case TensorElement::int32:
            return 4;
    }
    return 4;
}

// IEEE 754 half precision, rounded to nearest even.
inline float halfToFloat(std::uint16_t h) {
    const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1F;
    std::uint32_t mantissa = h & 0x3FF;
    if (exponent == 0x1F) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    if (exponent == 0) {
        if (mantissa == 0) return std::bit_cast<float>(sign);
        const float value = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -value : value;
    }
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

inline std::uint16_t floatToHalf(float f) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude >= 0x7F800000u) return sign | 0x7C00 | (magnitude > 0x7F800000u ? 0x200 : 0);
    if (magnitude >= 0x477FF000u) return sign | 0x7C00;  // rounds beyond the largest half
    if (magnitude < 0x38800000u) {                       // below the smallest normal half
        const float value = std::bit_cast<float>(magnitude);
        return sign | static_cast<std::uint16_t>(std::nearbyint(value * 16777216.0f));
    }
    const std::uint32_t rounded = magnitude + 0xFFF + ((magnitude >> 13) & 1);
    return sign | static_cast<std::uint16_t>((rounded - 0x38000000u) >> 13);
}

// A multi-array: element type, shape and strides (in elements), owning its storage.
class Tensor {
public:
    Tensor() = default;
    // Contiguous (row-major) and zero-filled.
    Tensor(TensorElement element, std::vector<std::int64_t> shape) : element_(element), shape_(std::move(shape)) {
        strides_.assign(shape_.size(), 1);
        for (std::size_t i = shape_.size(); i-- > 1;) strides_[i - 1] = strides_[i] * shape_[i];
        storage_.assign(static_cast<std::size_t>(count()) * elementSize(element_), std::byte{0});
    }
    // Laid out with the given strides (for runtimes whose arrays are padded).
    Tensor(TensorElement element, std::vector<std::int64_t> shape, std::vector<std::int64_t> strides)
        : element_(element), shape_(std::move(shape)), strides_(std::move(strides)) {
        std::int64_t last = 0;
        for (std::size_t i = 0; i < shape_.size(); ++i) last += (shape_[i] - 1) * strides_[i];
        storage_.assign(static_cast<std::size_t>(count() == 0 ? 0 : last + 1) * elementSize(element_), std::byte{0});
    }

    TensorElement element() const { return element_; }
    const std::vector<std::int64_t>& shape() const { return shape_; }
    const std::vector<std::int64_t>& strides() const { return strides_; }
    std::int64_t count() const {
        std::int64_t n = 1;
        for (auto d : shape_) n *= d;
        return n;
    }
    bool hasShape(std::initializer_list<std::int64_t> shape) const {
        return std::equal(shape_.begin(), shape_.end(), shape.begin(), shape.end());
    }

    // Storage offset (in elements) of a multi-index; the index must lie inside the shape.
    std::int64_t offset(std::initializer_list<std::int64_t> index) const {
        std::int64_t at = 0;
        std::size_t i = 0;
        for (auto v : index) at += v * strides_[i++];
        return at;
    }
    double value(std::int64_t offset) const {
        const std::byte* at = storage_.data() + static_cast<std::size_t>(offset) * elementSize(element_);
        switch (element_) {
            case TensorElement::float16:
                return halfToFloat(load<std::uint16_t>(at));
            case TensorElement::float32:
                return load<float>(at);
            case TensorElement::float64:
                return load<double>(at);
            case TensorElement::int32:
                return load<std::int32_t>(at);
        }
        return 0;
    }
    void setValue(std::int64_t offset, double v) {
        std::byte* at = storage_.data() + static_cast<std::size_t>(offset) * elementSize(element_);
        switch (element_) {
            case TensorElement::float16:
                store(at, floatToHalf(static_cast<float>(v)));
                break;
            case TensorElement::float32:
                store(at, static_cast<float>(v));
                break;
            case TensorElement::float64:
                store(at, v);
                break;
            case TensorElement::int32:
                store(at, static_cast<std::int32_t>(v));
                break;
        }
    }
    double value(std::initializer_list<std::int64_t> index) const { return value(offset(index)); }
    void setValue(std::initializer_list<std::int64_t> index, double v) { setValue(offset(index), v); }

    // Raw storage; its meaning follows element() and strides().
    std::byte* data() { return storage_.data(); }
    const std::byte* data() const { return storage_.data(); }
    std::span<std::uint16_t> halves() { return typed<std::uint16_t>(TensorElement::float16); }
    std::span<const std::uint16_t> halves() const { return typed<const std::uint16_t>(TensorElement::float16); }
    std::span<std::int32_t> ints() { return typed<std::int32_t>(TensorElement::int32); }
    std::span<const std::int32_t> ints() const { return typed<const std::int32_t>(TensorElement::int32); }

private:
    template <class T>
    static T load(const std::byte* at) {
        T v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    template <class T>
    static void store(std::byte* at, T v) {
        std::memcpy(at, &v, sizeof v);
    }
    template <class T>
    std::span<T> typed(TensorElement wanted) const {
        if (element_ != wanted) return {};
        auto* base = const_cast<std::byte*>(storage_.data());
        return {reinterpret_cast<T*>(base), storage_.size() / sizeof(T)};
    }

    TensorElement element_ = TensorElement::float32;
    std::vector<std::int64_t> shape_;
    std::vector<std::int64_t> strides_;
    std::vector<std::byte> storage_;
};

// Inputs by name, borrowed for the duration of one prediction.
using ModelInputs = std::map<std::string, const Tensor*, std::less<>>;
// Outputs by name.
using ModelOutputs = std::map<std::string, Tensor, std::less<>>;

enum class ComputeUnits { cpuOnly, cpuAndNeuralEngine, all };

class ModelRuntime {
public:
    virtual ~ModelRuntime() = default;
    // The names of the inputs the model's description lists.
    virtual std::vector<std::string> inputNames() const = 0;
    // Runs the model once, synchronously on the calling thread. Fails with an English description.
    virtual Result<ModelOutputs> predict(const ModelInputs& inputs) = 0;
    // Hands back the outputs of the latest prediction once they are read, so that the next one may reuse their
    // storage instead of allocating its own; a runtime that cannot simply drops them.
    virtual void recycle(ModelOutputs&& outputs) { (void)outputs; }
};

// Loads the compiled model at the given path (the model folder's RuGPT3Small.mlmodelc).
using ModelRuntimeLoader = std::function<Result<std::unique_ptr<ModelRuntime>>(
    const std::filesystem::path& compiledModel, ComputeUnits units)>;

}  // namespace tekstush
