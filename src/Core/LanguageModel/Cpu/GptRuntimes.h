#pragma once
// Two runtimes of the GPT-2-architecture network behind ModelRuntime, with one meaning:
//
// Each cell starts from wte[token] + wpe[position]. In each layer it attends, head by head, to the slots whose
// "mask" entry is above −10000 (the entry added to the scaled score; the others would weigh exp(−30000) = 0):
// memory slot j reads k_cache/v_cache [layer, head, j], batch slot 512 + c the key and value batch cell c
// computes in this layer. Keys and values are rounded to half precision as soon as they are computed, as the
// memory keeps them, so that a prefix run from memory and one run in the batch give the same numbers.
// After the final layer norm, logits = hidden · outputᵀ and log-softmax gives the log-probabilities:
// "target_logprobs" 0 where the target is 0; "boundary_logprob" the log of the probability of the tokens
// that do not continue a word (word_continues = 0); "next_ids"/"next_logprobs" the next_count best ids,
// ties by lower id; "distribution" every id's log-probability in half precision. All of a row's answers
// are read at its column 7. A network smaller than the memory uses its first layers, heads and dimensions.
//
// CpuModelRuntime computes only what is read: a fresh cell (token 0, position 0, target 0, seeing only
// itself) always gives the same keys, values and answers, computed once at load; the vocabulary projection
// runs only for cells with a target and for the column 7 of rows that are not fresh there. It keeps the
// matrices in 8-bit integers with a scale per row, made from the file's weights at load (half the memory
// to read per token of half precision; mean log-probabilities within 1 % of it), or in half precision as
// the model file holds them, and splits the work across threads. ReferenceModelRuntime computes every cell
// with plain loops in the weights' own precision, as a check.

#include "Platform/ModelRuntime.h"

#include <memory>

namespace tekstush {

class ThreadPriority;
// Declared only: its header brings the matrix library to every file that makes a runtime.
struct GptWeights;

namespace gpt {
struct CpuKernels;
}

enum class WeightPrecision { half, int8 };

class CpuModelRuntime final : public ModelRuntime {
public:
    // `threads` 0: every core the machine has, at most 4. The runtime keeps its own copy of the weights.
    explicit CpuModelRuntime(std::shared_ptr<const GptWeights> weights, int threads = 0,
                             WeightPrecision precision = WeightPrecision::int8);
    // With the given build of the inner loops (CpuKernels::portable() or avx2()).
    CpuModelRuntime(const GptWeights& weights, int threads, const gpt::CpuKernels& kernels,
                    WeightPrecision precision = WeightPrecision::int8);
    ~CpuModelRuntime() override;

    std::vector<std::string> inputNames() const override;
    Result<ModelOutputs> predict(const ModelInputs& inputs) override;
    void recycle(ModelOutputs&& outputs) override;

    // Loads RuGPT3Small.mlmodelc (config.json and model.safetensors) onto the CPU. With a priority, the
    // runtime's own threads and the thread that loads (where its predictions are to run) are lowered, so
    // that inference yields the processor to the threads a user waits for.
    static ModelRuntimeLoader loader(int threads = 0, std::shared_ptr<ThreadPriority> priority = nullptr,
                                     WeightPrecision precision = WeightPrecision::int8);

private:
    struct State;
    explicit CpuModelRuntime(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class ReferenceModelRuntime final : public ModelRuntime {
public:
    explicit ReferenceModelRuntime(std::shared_ptr<const GptWeights> weights) : weights_(std::move(weights)) {}
    std::vector<std::string> inputNames() const override;
    Result<ModelOutputs> predict(const ModelInputs& inputs) override;

private:
    std::shared_ptr<const GptWeights> weights_;
};

}  // namespace tekstush
