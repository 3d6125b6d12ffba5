#pragma once
// The weights of a GPT-2-architecture network, as the model folder holds them: `config.json` and
// `model.safetensors` (fp16 or fp32) inside RuGPT3Small.mlmodelc. Loaded as 32-bit floats.
//
// config.json: n_layer, n_head, n_embd, n_positions, vocab_size, optional n_inner (4 × n_embd),
// layer_norm_epsilon (1e-5), activation_function ("gelu_new" or "gelu"), next_count (32).
// Tensors (linear weights are stored input × output): wte [V, D], wpe [P, D], h.<l>.ln_1.{weight,bias} [D],
// h.<l>.attn.c_attn.{weight [D, 3D], bias [3D]}, h.<l>.attn.c_proj.{weight [D, D], bias [D]}, h.<l>.ln_2.*,
// h.<l>.mlp.c_fc.{weight [D, F], bias [F]}, h.<l>.mlp.c_proj.{weight [F, D], bias [D]}, ln_f.{weight,bias},
// optional lm_head.weight [V, D] (else the output projection is wte), and word_continues [V] (U8): 1 for a
// token that continues the word before it, which "boundary_logprob" sums against.
// The key/value memory fixes at most 12 layers, 12 heads and 64 dimensions per head.

#include "Core/Foundation/Error.h"
#include "Core/LanguageModel/Cpu/Safetensors.h"

#include <Eigen/Core>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

namespace tekstush {

using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using Vector = Eigen::VectorXf;

struct GptConfig {
    int layers = 12, heads = 12, width = 768, positions = 2048, vocabulary = 50264, inner = 3072;
    float epsilon = 1e-5f;
    bool tanhGelu = true;
    int nextCount = 32;

    int headWidth() const { return width / heads; }
};

struct GptLayer {
    Vector ln1Weight, ln1Bias, ln2Weight, ln2Bias;
    Matrix attention;  // D × 3D: query, key, value
    Vector attentionBias;
    Matrix projection;  // D × D
    Vector projectionBias;
    Matrix up;  // D × F
    Vector upBias;
    Matrix down;  // F × D
    Vector downBias;
};

// The tensors of the folder, as GptWeights::read hands them over.
enum class GptPart {
    tokens,
    positions,
    ln1Weight,
    ln1Bias,
    attention,
    attentionBias,
    projection,
    projectionBias,
    ln2Weight,
    ln2Bias,
    up,
    upBias,
    down,
    downBias,
    finalWeight,
    finalBias,
    output,
    continuesWord,
};

struct GptWeights {
    GptConfig config;
    Matrix tokens;     // V × D
    Matrix positions;  // P × D
    std::vector<GptLayer> layers;
    Vector finalWeight, finalBias;
    Matrix output;  // V × D; empty when tied to `tokens`
    std::vector<std::uint8_t> continuesWord;

    const Matrix& outputProjection() const { return output.size() ? output : tokens; }

    // Loads `folder`/config.json and `folder`/model.safetensors, checking every name, shape and size.
    static Result<GptWeights> load(const std::filesystem::path& folder);
    // The same checks, handing each tensor as the file holds it to `take` (with its layer, or −1) instead of
    // keeping it; no tensor outlives the call.
    using PartTaker = std::function<void(GptPart part, int layer, const WeightTensor& tensor)>;
    static Result<GptConfig> read(const std::filesystem::path& folder, const PartTaker& take);
    // A network of the given shape with random weights that half precision holds exactly, as a model file
    // does (for tests and benchmarks).
    static GptWeights random(const GptConfig& config, std::uint32_t seed);
    // Writes config.json and model.safetensors into `folder` (created).
    Result<void> write(const std::filesystem::path& folder, bool halfPrecision) const;
};

}  // namespace tekstush
