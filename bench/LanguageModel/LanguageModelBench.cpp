// The CPU language model at the published network's full shape (12 layers, 12 heads, 768 wide, 2048
// positions, 50264 ids) with random weights: loading its fp16 folder, one typed token as the context
// grows to 512 (one pending token and one row, the memory holding the rest), and a full batch of 16 rows
// of 7 tokens, on 2 threads. Target: at most 10 ms per token. The plain reference runs the same inputs once.

#include "Core/LanguageModel/Cpu/GptRuntimes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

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

void predict(benchmark::State& state, ModelRuntime& runtime, const Inputs& inputs) {
    for (auto _ : state) {
        auto outputs = runtime.predict(inputs.named());
        if (!outputs) state.SkipWithError(outputs.error().message.c_str());
        benchmark::DoNotOptimize(outputs);
    }
}

CpuModelRuntime& cpuRuntime() {
    static CpuModelRuntime runtime(fullWeights(), 2);
    return runtime;
}

void BM_LoadFullModel(benchmark::State& state) {
    const auto& folder = fullFolder();
    const auto loader = CpuModelRuntime::loader(2);
    for (auto _ : state) {
        auto runtime = loader(folder, ComputeUnits::cpuOnly);
        if (!runtime) state.SkipWithError(runtime.error().message.c_str());
        benchmark::DoNotOptimize(runtime);
    }
}
BENCHMARK(BM_LoadFullModel)->Unit(benchmark::kMillisecond)->Iterations(2);

// One typed token: the context's new token pending, one row after it; the context is state.range(0) long.
void BM_TokenAsContextGrows(benchmark::State& state) {
    const int context = static_cast<int>(state.range(0));
    const Inputs inputs(context - 2, 1, 1, 0);
    predict(state, cpuRuntime(), inputs);
}
BENCHMARK(BM_TokenAsContextGrows)
    ->Arg(8)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_FullBatch(benchmark::State& state) {
    const Inputs inputs(384, 0, 16, 7);
    predict(state, cpuRuntime(), inputs);
}
BENCHMARK(BM_FullBatch)->Unit(benchmark::kMillisecond)->Iterations(5);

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
