/*
 * Checks, reads, makes up and writes the weights of a GPT-2-style network kept as config.json and
 * model.safetensors in one folder. Reading is a stream: the sizes are validated first, then each
 * tensor is looked up by name, compared with the shape those sizes imply and handed to a callback.
 * Loading is that same read with a callback that copies the tensors into matrices and vectors as
 * floats. Random weights and writing serve the opposite direction, so the tensor names and shapes
 * used for writing must stay the same as those used for reading.
 */
#include "Core/LanguageModel/Cpu/GptWeights.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/LanguageModel/Cpu/Safetensors.h"
#include "Platform/ModelRuntime.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace tekstush {
namespace {

// Upper bounds on the network, checked in parseConfig. A smaller network passes; a larger one is
// refused.
constexpr int memoryLayers = 12, memoryHeads = 12, memoryHeadWidth = 64;

auto mismatch(const std::string& what) {
    return failure("The language model's weights do not fit: " + what);
}

// Turns config.json into checked sizes. Everything after it, such as the expected shapes and the
// allocations in load, relies on these ranges and does not test them again.
Result<GptConfig> parseConfig(const std::filesystem::path& file) {
    const auto text = readFile(file, 1 << 20);
    if (!text) return failure("The language model has no readable config.json");
    const auto json = parseJson(*text);
    if (!json || !json->is_object()) return failure("The language model's config.json is not a JSON object");
    GptConfig config;
    // Returns false only for a bad value or a missing required key; a missing optional key leaves
    // the default in place. A number written as 12.0 is not an integer here and is refused. The
    // cap of 2^24 keeps later int products in range: 4 * width is at most 2^26.
    const auto integer = [&](const char* key, int& into, bool required) -> bool {
        const auto found = json->find(key);
        if (found == json->end()) return !required;
        if (!found->is_number_integer()) return false;
        const auto v = found->get<std::int64_t>();
        if (v < 1 || v > (1 << 24)) return false;
        into = static_cast<int>(v);
        return true;
    };
    // Marks "not given". The lambda never stores a value below 1, so −1 survives only when n_inner
    // is absent or null.
    config.inner = -1;
    if (!integer("n_layer", config.layers, true) || !integer("n_head", config.heads, true) ||
        !integer("n_embd", config.width, true) || !integer("n_positions", config.positions, true) ||
        !integer("vocab_size", config.vocabulary, true) || !integer("next_count", config.nextCount, false))
        return mismatch("config.json lacks or misstates the network's sizes");
    // A null n_inner counts as absent, which is why it is tested before the lambda, which would
    // reject null as a non-integer.
    if (const auto inner = json->find("n_inner"); inner != json->end() && !inner->is_null()) {
        if (!integer("n_inner", config.inner, true)) return mismatch("config.json misstates n_inner");
    }
    // The usual GPT-2 proportion: width 768 gives an inner width of 3072.
    if (config.inner < 0) config.inner = 4 * config.width;
    if (const auto e = json->find("layer_norm_epsilon"); e != json->end()) {
        if (!e->is_number() || !(e->get<double>() > 0) || e->get<double>() > 1)
            return mismatch("bad layer_norm_epsilon");
        config.epsilon = e->get<float>();
    }
    if (const auto a = json->find("activation_function"); a != json->end()) {
        if (!a->is_string()) return mismatch("bad activation_function");
        const auto name = a->get<std::string>();
        // Both names stand for the tanh approximation of GELU, while "gelu" is the exact function.
        // Another name is refused, since running the wrong function would give wrong numbers
        // without any error. A missing key keeps the default of GptConfig.
        if (name == "gelu_new" || name == "gelu_pytorch_tanh")
            config.tanhGelu = true;
        else if (name == "gelu")
            config.tanhGelu = false;
        else
            return mismatch("unsupported activation_function " + name);
    }
    // The remainder is safe to take because heads is at least 1 by now. Width 768 with 12 heads
    // gives 64 per head and fits; with 8 heads it gives 96 and is refused.
    if (config.layers > memoryLayers || config.heads > memoryHeads || config.width % config.heads != 0 ||
        config.headWidth() > memoryHeadWidth)
        return mismatch("the network does not fit the key/value memory");
    if (config.positions < 520) return mismatch("the network has too few positions");
    if (config.nextCount > config.vocabulary) return mismatch("next_count exceeds the vocabulary");
    return config;
}

// Where load keeps each part.
Matrix* matrixOf(GptWeights& w, GptPart part, GptLayer& layer) {
    // A null result means that the part is not a matrix, and load then asks vectorOf. For parts of
    // the whole network `layer` is not touched.
    switch (part) {
        case GptPart::tokens:
            return &w.tokens;
        case GptPart::positions:
            return &w.positions;
        case GptPart::output:
            return &w.output;
        case GptPart::attention:
            return &layer.attention;
        case GptPart::projection:
            return &layer.projection;
        case GptPart::up:
            return &layer.up;
        case GptPart::down:
            return &layer.down;
        default:
            return nullptr;
    }
}

// The counterpart of matrixOf for one-dimensional parts. A new GptPart needs a case in one of the
// two, or load drops its values silently.
Vector* vectorOf(GptWeights& w, GptPart part, GptLayer& layer) {
    switch (part) {
        case GptPart::ln1Weight:
            return &layer.ln1Weight;
        case GptPart::ln1Bias:
            return &layer.ln1Bias;
        case GptPart::attentionBias:
            return &layer.attentionBias;
        case GptPart::projectionBias:
            return &layer.projectionBias;
        case GptPart::ln2Weight:
            return &layer.ln2Weight;
        case GptPart::ln2Bias:
            return &layer.ln2Bias;
        case GptPart::upBias:
            return &layer.upBias;
        case GptPart::downBias:
            return &layer.downBias;
        case GptPart::finalWeight:
            return &w.finalWeight;
        case GptPart::finalBias:
            return &w.finalBias;
        default:
            return nullptr;
    }
}

}  // namespace

// Calls `take` once per tensor, with layer −1 for parts of the whole network and layers in rising
// order. The tensors belong to the local `file`, so `take` must copy what it wants to keep. An
// error can come after some parts were already taken; the caller must then discard them.
Result<GptConfig> GptWeights::read(const std::filesystem::path& folder, const PartTaker& take) {
    auto config = parseConfig(folder / "config.json");
    if (!config) return std::unexpected(config.error());
    auto file = SafetensorsFile::read(folder / "model.safetensors");
    if (!file) return std::unexpected(file.error());
    const GptConfig& c = *config;
    const std::int64_t d = c.width, f = c.inner, v = c.vocabulary;
    // Keeps the first problem found. Once it is set, the remaining part calls return at once, so
    // `take` gets nothing more and the message names the first tensor that failed.
    std::string error;
    const auto part = [&](GptPart which, int layer, const std::string& name,
                          std::initializer_list<std::int64_t> shape) {
        if (!error.empty()) return;
        const WeightTensor* t = file->find(name);
        if (!t)
            error = "no tensor " + name;
        else if (!std::equal(t->shape.begin(), t->shape.end(), shape.begin(), shape.end()))
            error = "tensor " + name + " has the wrong shape";
        else if (t->type == WeightType::u8)
            error = "tensor " + name + " has the wrong type";
        else
            take(which, layer, *t);
    };
    // Counts the tensors the network should have: 12 layers without lm_head.weight make 5 + 12 *
    // 12 = 149, and 150 with it.
    std::size_t expected = 5;  // wte, wpe, ln_f.weight, ln_f.bias, word_continues
    part(GptPart::tokens, -1, "wte", {v, d});
    part(GptPart::positions, -1, "wpe", {c.positions, d});
    for (int l = 0; l < c.layers; ++l) {
        const std::string p = fmt::format("h.{}.", l);
        part(GptPart::ln1Weight, l, p + "ln_1.weight", {d});
        part(GptPart::ln1Bias, l, p + "ln_1.bias", {d});
        // Queries, keys and values share this one matrix, hence 3 * d columns. Weights are stored
        // with inputs as rows and outputs as columns.
        part(GptPart::attention, l, p + "attn.c_attn.weight", {d, 3 * d});
        part(GptPart::attentionBias, l, p + "attn.c_attn.bias", {3 * d});
        part(GptPart::projection, l, p + "attn.c_proj.weight", {d, d});
        part(GptPart::projectionBias, l, p + "attn.c_proj.bias", {d});
        part(GptPart::ln2Weight, l, p + "ln_2.weight", {d});
        part(GptPart::ln2Bias, l, p + "ln_2.bias", {d});
        part(GptPart::up, l, p + "mlp.c_fc.weight", {d, f});
        part(GptPart::upBias, l, p + "mlp.c_fc.bias", {f});
        part(GptPart::down, l, p + "mlp.c_proj.weight", {f, d});
        part(GptPart::downBias, l, p + "mlp.c_proj.bias", {d});
        expected += 12;
    }
    part(GptPart::finalWeight, -1, "ln_f.weight", {d});
    part(GptPart::finalBias, -1, "ln_f.bias", {d});
    // Optional: without it `take` never sees GptPart::output, and load leaves the output matrix
    // empty.
    if (file->find("lm_head.weight")) {
        part(GptPart::output, -1, "lm_head.weight", {v, d});
        ++expected;
    }
    if (!error.empty()) return mismatch(error);
    // Checked apart from the others because part refuses u8, the very type needed here: one byte
    // for each token.
    const WeightTensor* continues = file->find("word_continues");
    if (!continues || continues->type != WeightType::u8 || continues->shape != std::vector<std::int64_t>{v})
        return mismatch("no tensor word_continues of the vocabulary's size");
    // Each expected name has been found by now, so a different count can only mean extra tensors.
    // They are refused because ignoring them would run a different network from the one in the
    // file.
    if (file->tensors().size() != expected) return mismatch("the file holds tensors the network does not have");
    take(GptPart::continuesWord, -1, *continues);
    return config;
}

// The config is known only when read returns, so the callback sizes everything from the tensors
// themselves. On failure the half-filled `w` is dropped.
Result<GptWeights> GptWeights::load(const std::filesystem::path& folder) {
    GptWeights w;
    auto config = read(folder, [&](GptPart part, int layer, const WeightTensor& t) {
        if (part == GptPart::continuesWord) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(t.bytes.data());
            w.continuesWord.assign(bytes, bytes + t.count());
            return;
        }
        GptLayer none;
        // Growing may move the layers, so the reference below is taken only afterwards.
        if (layer >= 0 && static_cast<std::size_t>(layer) >= w.layers.size()) w.layers.resize(layer + 1);
        GptLayer& inLayer = layer >= 0 ? w.layers[static_cast<std::size_t>(layer)] : none;
        const auto values = t.floats();
        float* into = nullptr;
        if (Matrix* m = matrixOf(w, part, inLayer)) {
            m->resize(t.shape[0], t.shape[1]);
            into = m->data();
        } else if (Vector* v = vectorOf(w, part, inLayer)) {
            v->resize(t.shape[0]);
            into = v->data();
        }
        // A flat copy: it relies on Matrix keeping its elements in the order of the file, as write
        // does too.
        if (into && !values.empty()) std::memcpy(into, values.data(), values.size() * sizeof(float));
    });
    if (!config) return std::unexpected(config.error());
    w.config = *config;
    w.layers.resize(static_cast<std::size_t>(w.config.layers));
    return w;
}

// The draws come from one generator in a fixed order, so reordering the fills changes the weights
// that a seed gives. The output matrix stays empty, and write then leaves out lm_head.weight.
GptWeights GptWeights::random(const GptConfig& c, std::uint32_t seed) {
    std::mt19937 generator(seed);
    // Pairs of normal draws from pairs of uniform ones (Box-Muller): unless optimised, the standard
    // distribution takes a long-double logarithm of the generator's range for every draw, which made
    // drawing the weights slower than the tests that use them.
    std::optional<float> spare;
    const auto normal = [&] {
        // Hands out the second value of the last pair and empties the slot, so every other call
        // draws nothing.
        if (spare) return *std::exchange(spare, std::nullopt);
        // The added half keeps the result above 0, where the logarithm would be infinite: a draw
        // of 0 gives 2^−33 and a radius of about 6.8.
        const auto uniform = [&] { return (static_cast<float>(generator()) + 0.5f) * 0x1p-32f; };
        const float radius = std::sqrt(-2.0f * std::log(uniform())), angle = 6.2831853f * uniform();
        spare = radius * std::sin(angle);
        return radius * std::cos(angle);
    };
    const auto fill = [&](auto& m, float scale, float offset = 0) {
        // Passing through half precision makes each value exactly representable there, so a file
        // written with halfPrecision holds the same numbers as one in full precision.
        for (Eigen::Index i = 0; i < m.size(); ++i) m.data()[i] = halfToFloat(floatToHalf(offset + scale * normal()));
    };
    const int d = c.width;
    GptWeights w;
    w.config = c;
    w.tokens.resize(c.vocabulary, d);
    fill(w.tokens, 0.1f);
    w.positions.resize(c.positions, d);
    fill(w.positions, 0.02f);
    w.layers.resize(static_cast<std::size_t>(c.layers));
    for (auto& layer : w.layers) {
        layer.ln1Weight.resize(d), layer.ln1Bias.resize(d), layer.ln2Weight.resize(d), layer.ln2Bias.resize(d);
        // Layer-norm weights are scattered around 1, so that normalised values keep roughly their
        // size.
        fill(layer.ln1Weight, 0.1f, 1), fill(layer.ln1Bias, 0.05f), fill(layer.ln2Weight, 0.1f, 1),
            fill(layer.ln2Bias, 0.05f);
        layer.attention.resize(d, 3 * d), layer.attentionBias.resize(3 * d);
        // Keys and queries large enough that attention is far from uniform.
        fill(layer.attention, 1.0f / std::sqrt(static_cast<float>(d))), fill(layer.attentionBias, 0.05f);
        layer.projection.resize(d, d), layer.projectionBias.resize(d);
        fill(layer.projection, 0.5f / std::sqrt(static_cast<float>(d))), fill(layer.projectionBias, 0.02f);
        layer.up.resize(d, c.inner), layer.upBias.resize(c.inner);
        fill(layer.up, 1.0f / std::sqrt(static_cast<float>(d))), fill(layer.upBias, 0.05f);
        layer.down.resize(c.inner, d), layer.downBias.resize(d);
        // Scaled by the inner width, as this matrix sums over that many inputs: for 256 the spread
        // is 0.5 / 16 = 0.03125.
        fill(layer.down, 0.5f / std::sqrt(static_cast<float>(c.inner))), fill(layer.downBias, 0.02f);
    }
    w.finalWeight.resize(d), w.finalBias.resize(d);
    fill(w.finalWeight, 0.1f, 1), fill(w.finalBias, 0.05f);
    w.continuesWord.resize(static_cast<std::size_t>(c.vocabulary));
    for (auto& flag : w.continuesWord) flag = generator() % 2;
    return w;
}

// Writes a folder that read accepts, provided that the matrices agree with `config`. The config
// goes first, so if writing the tensors fails, the new config.json is already in place.
Result<void> GptWeights::write(const std::filesystem::path& folder, bool halfPrecision) const {
    if (auto made = ensureFolder(folder); !made) return made;
    const GptConfig& c = config;
    Json json = {{"n_layer", c.layers},
                 {"n_head", c.heads},
                 {"n_embd", c.width},
                 {"n_positions", c.positions},
                 {"vocab_size", c.vocabulary},
                 {"n_inner", c.inner},
                 {"layer_norm_epsilon", c.epsilon},
                 {"activation_function", c.tanhGelu ? "gelu_new" : "gelu"},
                 {"next_count", c.nextCount}};
    if (auto written = writeFileAtomically(folder / "config.json", json.dump(2)); !written) return written;
    const WeightType type = halfPrecision ? WeightType::f16 : WeightType::f32;
    std::map<std::string, WeightToWrite> tensors;
    // Copies the elements flat into floats; `type` decides the precision in the file. The shape is
    // taken on trust, so its product must equal m.size().
    const auto put = [&](const std::string& name, const auto& m, std::vector<std::int64_t> shape) {
        tensors[name] = {type, std::move(shape), std::vector<float>(m.data(), m.data() + m.size())};
    };
    const std::int64_t d = c.width;
    put("wte", tokens, {c.vocabulary, d});
    put("wpe", positions, {c.positions, d});
    // Runs over the layers held, not config.layers; if the two differ, read refuses the result.
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const GptLayer& layer = layers[l];
        const std::string p = fmt::format("h.{}.", l);
        put(p + "ln_1.weight", layer.ln1Weight, {d});
        put(p + "ln_1.bias", layer.ln1Bias, {d});
        put(p + "attn.c_attn.weight", layer.attention, {d, 3 * d});
        put(p + "attn.c_attn.bias", layer.attentionBias, {3 * d});
        put(p + "attn.c_proj.weight", layer.projection, {d, d});
        put(p + "attn.c_proj.bias", layer.projectionBias, {d});
        put(p + "ln_2.weight", layer.ln2Weight, {d});
        put(p + "ln_2.bias", layer.ln2Bias, {d});
        put(p + "mlp.c_fc.weight", layer.up, {d, c.inner});
        put(p + "mlp.c_fc.bias", layer.upBias, {c.inner});
        put(p + "mlp.c_proj.weight", layer.down, {c.inner, d});
        put(p + "mlp.c_proj.bias", layer.downBias, {d});
    }
    put("ln_f.weight", finalWeight, {d});
    put("ln_f.bias", finalBias, {d});
    if (output.size()) put("lm_head.weight", output, {c.vocabulary, d});
    // Stays u8 whatever halfPrecision says, since read demands it. The detour through float is
    // exact for every byte value.
    tensors["word_continues"] = {
        WeightType::u8, {c.vocabulary}, std::vector<float>(continuesWord.begin(), continuesWord.end())};
    return writeSafetensors(folder / "model.safetensors", tensors);
}

}  // namespace tekstush
