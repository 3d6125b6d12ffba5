// The plain reading of the network: every cell, every slot, every vocabulary id, one loop at a time.

#include "Core/LanguageModel/Cpu/GptRuntimes.h"
#include "Core/LanguageModel/Cpu/RuntimeInputs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tekstush {
namespace {

using namespace gpt;
using Row = std::vector<float>;

// Normalises one cell across its own width. The variance divides by the count itself, not by one
// less, and epsilon goes under the root, so a row of equal values comes out as the bias instead of
// dividing by zero. For {1, 3} the mean is 2 and the variance 1, giving about −1 and 1 before the
// weight and bias are applied.
Row layerNorm(const Row& x, const Vector& weight, const Vector& bias, float epsilon) {
    double mean = 0, variance = 0;
    for (float v : x) mean += v;
    mean /= static_cast<double>(x.size());
    for (float v : x) variance += (v - mean) * (v - mean);
    variance /= static_cast<double>(x.size());
    Row y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] =
            static_cast<float>((x[i] - mean) / std::sqrt(variance + epsilon)) * weight[static_cast<Eigen::Index>(i)] +
            bias[static_cast<Eigen::Index>(i)];
    return y;
}

// x · w + b, with w stored input × output.
Row linear(const Row& x, const Matrix& w, const Vector& b) {
    Row y(static_cast<std::size_t>(w.cols()));
    for (Eigen::Index o = 0; o < w.cols(); ++o) {
        // The sum runs in double from the bias and is rounded to float once, after the last input,
        // so single-precision error does not build up over the row.
        double sum = b[o];
        for (Eigen::Index i = 0; i < w.rows(); ++i)
            sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * w(i, o);
        y[static_cast<std::size_t>(o)] = static_cast<float>(sum);
    }
    return y;
}

}  // namespace

std::vector<std::string> ReferenceModelRuntime::inputNames() const {
    return contractInputNames();
}

// Takes all cells through one layer before the next begins. Within a layer the queries, keys and
// values of all cells come first, then attention, then the feed-forward step; the outputs are read
// from the last layer's rows.
Result<ModelOutputs> ReferenceModelRuntime::predict(const ModelInputs& inputs) {
    const GptWeights& w = *weights_;
    const GptConfig& c = w.config;
    // This has to precede the embedding lookups below, which index the tables with ids and
    // positions unchecked.
    auto read = readInputs(inputs, c);
    if (!read) return std::unexpected(read.error());
    const RuntimeInputs& in = *read;
    const int d = c.width, hw = c.headWidth();

    RuntimeOutputs out(c);
    Tensor& newKeys = out.newKeys;
    Tensor& newValues = out.newValues;
    std::vector<Row> hidden(cells, Row(static_cast<std::size_t>(d)));
    for (int cell = 0; cell < cells; ++cell)
        for (int i = 0; i < d; ++i) hidden[cell][i] = w.tokens(in.id(cell), i) + w.positions(in.position(cell), i);

    for (int l = 0; l < c.layers; ++l) {
        const GptLayer& layer = w.layers[static_cast<std::size_t>(l)];
        // Filled for all cells before any cell attends, because slots 512 to 639 are the keys and
        // values of these same cells.
        std::vector<Row> qkv(cells);
        for (int cell = 0; cell < cells; ++cell) {
            // One row holds three stretches of width d: queries, keys, values. With d = 768 and 64
            // per head, the key of head 2 starts at 768 + 2 × 64 = 896.
            qkv[cell] = linear(layerNorm(hidden[cell], layer.ln1Weight, layer.ln1Bias, c.epsilon), layer.attention,
                               layer.attentionBias);
            // Keys and values are rounded to half precision but queries are not. Attention then
            // sees the new slots at the precision of the float16 memory, and the same numbers go
            // into newKeys and newValues.
            for (int i = d; i < 3 * d; ++i) qkv[cell][i] = roundToHalf(qkv[cell][i]);
            for (int h = 0; h < c.heads; ++h)
                for (int k = 0; k < hw; ++k) {
                    newKeys.setValue({l, h, cell, k}, qkv[cell][d + h * hw + k]);
                    newValues.setValue({l, h, cell, k}, qkv[cell][2 * d + h * hw + k]);
                }
        }
        // Overwriting hidden[cell] in this loop is harmless to later cells, since they read qkv,
        // which was computed from the old rows.
        for (int cell = 0; cell < cells; ++cell) {
            Row attended(static_cast<std::size_t>(d), 0.0f);
            for (int h = 0; h < c.heads; ++h) {
                // A slot that stays at minus infinity becomes exp(−∞) = 0 below and adds nothing.
                std::vector<double> scores(slots, -std::numeric_limits<double>::infinity());
                // Slots under 512 come from the memory passed in, the rest from this run: slot 520
                // is cell 8.
                const auto key = [&](int slot, int k) {
                    return slot < memorySlots ? in.keys->value({l, h, slot, k})
                                              : qkv[slot - memorySlots][d + h * hw + k];
                };
                const auto value = [&](int slot, int k) {
                    return slot < memorySlots ? in.values->value({l, h, slot, k})
                                              : qkv[slot - memorySlots][2 * d + h * hw + k];
                };
                double top = -std::numeric_limits<double>::infinity();
                for (int slot = 0; slot < slots; ++slot) {
                    const float m = in.maskValue(cell, slot);
                    // Written as a negation so that a NaN mask hides the slot too. A mask above
                    // the bound is not just a switch: it is added to the score.
                    if (!(m > hiddenBelow)) continue;
                    double dot = 0;
                    for (int k = 0; k < hw; ++k) dot += qkv[cell][h * hw + k] * key(slot, k);
                    scores[slot] = dot / std::sqrt(static_cast<double>(hw)) + m;
                    top = std::max(top, scores[slot]);
                }
                double total = 0;
                // Taking off the top score makes the largest term exp(0) = 1, so nothing overflows
                // and the total is at least 1. If the mask hides all slots, the top is minus
                // infinity and the scores turn to NaN; the test for a positive score then fails,
                // and attended stays zero.
                for (auto& s : scores) total += (s = std::exp(s - top));
                for (int slot = 0; slot < slots; ++slot)
                    if (scores[slot] > 0)
                        for (int k = 0; k < hw; ++k)
                            attended[h * hw + k] += static_cast<float>(scores[slot] / total * value(slot, k));
            }
            // The old row is added to the projection before the assignment replaces it.
            hidden[cell] = [&] {
                Row projected = linear(attended, layer.projection, layer.projectionBias);
                for (int i = 0; i < d; ++i) projected[i] += hidden[cell][i];
                return projected;
            }();
        }
        // The feed-forward step mixes nothing between cells; its result is added to the row it
        // came from.
        for (int cell = 0; cell < cells; ++cell) {
            Row up = linear(layerNorm(hidden[cell], layer.ln2Weight, layer.ln2Bias, c.epsilon), layer.up, layer.upBias);
            for (float& v : up) v = gelu(v, c.tanhGelu);
            const Row down = linear(up, layer.down, layer.downBias);
            for (int i = 0; i < d; ++i) hidden[cell][i] += down[i];
        }
    }

    const Matrix& projection = w.outputProjection();
    const int k = c.nextCount;
    Tensor& targetLogProbs = out.targetLogProbs;
    Tensor& boundary = out.boundary;
    Tensor& nextIDs = out.nextIDs;
    Tensor& nextLogProbs = out.nextLogProbs;
    Tensor& distribution = out.distribution;
    for (int cell = 0; cell < cells; ++cell) {
        const Row final = layerNorm(hidden[cell], w.finalWeight, w.finalBias, c.epsilon);
        std::vector<double> logits(static_cast<std::size_t>(c.vocabulary));
        double top = -std::numeric_limits<double>::infinity();
        for (int v = 0; v < c.vocabulary; ++v) {
            double dot = 0;
            for (int i = 0; i < d; ++i) dot += static_cast<double>(final[i]) * projection(v, i);
            logits[v] = dot;
            top = std::max(top, dot);
        }
        // ending gathers only the tokens that do not continue a word, on the same scale as total,
        // so their ratio is the probability that the word stops here.
        double total = 0, ending = 0;
        for (int v = 0; v < c.vocabulary; ++v) {
            total += std::exp(logits[v] - top);
            if (!w.continuesWord[static_cast<std::size_t>(v)]) ending += std::exp(logits[v] - top);
        }
        // The log of the summed exponentials, with top put back. Logits 2 and 0 give 2 +
        // ln(1.1353) = 2.1269, hence log probabilities of −0.1269 and −2.1269.
        const double normaliser = top + std::log(total);
        // Target 0 means that no score is wanted, so token 0 itself cannot be scored here.
        if (in.target(cell) != 0) targetLogProbs.setValue(cell, logits[in.target(cell)] - normaliser);
        // Only the last cell of each row of eight (7, 15, up to 127) predicts what comes next.
        if (cell % 8 != 7) continue;
        const int row = cell / 8;
        // Rounding could lift the result a hair above zero, which no log probability may be, hence
        // the cap.
        boundary.setValue(row, std::min(0.0, std::log(ending) + top - normaliser));
        std::vector<int> order(static_cast<std::size_t>(c.vocabulary));
        std::iota(order.begin(), order.end(), 0);
        // Stable, so equal logits keep the lower id first and the order is repeatable.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return logits[a] > logits[b]; });
        for (int e = 0; e < k; ++e) {
            nextIDs.setValue({row, e}, order[e]);
            nextLogProbs.setValue({row, e}, logits[order[e]] - normaliser);
        }
        for (int v = 0; v < c.vocabulary; ++v) distribution.setValue({row, v}, logits[v] - normaliser);
    }
    return std::move(out).release();
}

}  // namespace tekstush
