/*
 * Checks the network's file reader and its CPU runtimes by comparing independent ways to the same
 * numbers. Small random weights are built in memory or written to a temporary folder, run through
 * the optimised, portable and plain reference runtimes, and their outputs compared within
 * tolerances. Some tests call predict directly on hand-filled tensors; others go through
 * LanguageModel, which builds the batches itself from a context and rows. Further tests cover
 * refused files and inputs, thread priority, workers that never start, and how near byte weights
 * come to half precision. Random data comes from fixed seeds, so a failing case can be repeated.
 */
#include "Core/LanguageModel/Cpu/CpuKernels.h"
#include "Core/LanguageModel/Cpu/GptRuntimes.h"
#include "Core/LanguageModel/Cpu/GptWeights.h"
#include "Core/LanguageModel/Cpu/Safetensors.h"
#include "Core/LanguageModel/ModelFixture.h"
#include "Core/LanguageModel/PreferringModel.h"
#include "Platform/Fake/FakeThreadPriority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <random>
#include <set>
#include <thread>

namespace tekstush {
namespace {

using testing::TemporaryFolder;
using testing::Vocabulary;

// Small enough to run the plain reference in a blink, wide enough to use two heads of the memory.
GptConfig tinyConfig() {
    // The tests below lean on these numbers: 2 heads must divide width 16, ids run from 0 to 299
    // and positions from 0 to 599. The fullest case reaches position 500 + 5 + 7 = 512, so 600
    // leaves room.
    GptConfig c;
    c.layers = 2;
    c.heads = 2;
    c.width = 16;
    c.inner = 24;
    c.positions = 600;
    c.vocabulary = 300;
    c.nextCount = 6;
    return c;
}

// The same seed is expected to give the same weights, so tests name a seed instead of sharing an
// object. The result is shared and const because several runtimes in one test are built from it.
std::shared_ptr<const GptWeights> tinyWeights(std::uint32_t seed = 7) {
    return std::make_shared<const GptWeights>(GptWeights::random(tinyConfig(), seed));
}

// Binary mode keeps each byte as it is on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::byte> asBytes(std::string_view text) {
    const auto* begin = reinterpret_cast<const std::byte*>(text.data());
    return {begin, begin + text.size()};
}

// Builds a file image: eight length bytes, the JSON header, then the tensor data. The length is
// written lowest byte first whatever the machine's own order: a header of 300 bytes (0x12C) starts
// with 2C 01 and six zeros. The header is not checked, so tests can pass broken JSON.
std::string withHeader(const std::string& header, std::string data) {
    std::string file(8, '\0');
    for (int i = 0; i < 8; ++i) file[i] = static_cast<char>((header.size() >> (8 * i)) & 0xFF);
    return file + header + data;
}

TEST(Safetensors, ReadsWhatItWrites) {
    TemporaryFolder folder;
    const auto path = folder.path() / "w.safetensors";
    // The values of "a" are all exact in half precision, 65504 being the largest finite one, so
    // they can be compared for equality after the round trip. 0.1 is not exact there and is
    // therefore stored as f32. "c" has no elements at all.
    ASSERT_TRUE(writeSafetensors(path, {{"a", {WeightType::f16, {2, 3}, {1, -2, 0.5f, 3, 4, 65504}}},
                                        {"b", {WeightType::f32, {1}, {0.1f}}},
                                        {"c", {WeightType::u8, {0}, {}}}}));
    auto file = SafetensorsFile::read(path);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(file->tensors().size(), 3u);
    EXPECT_EQ(file->find("a")->shape, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(file->find("a")->floats(), (std::vector<float>{1, -2, 0.5f, 3, 4, 65504}));
    EXPECT_EQ(file->find("b")->floats(), std::vector<float>{0.1f});
    EXPECT_EQ(file->find("c")->count(), 0);
}

// A zero in any place of the shape makes the element count zero, so equal start and end offsets
// are right and the data part may be empty. Such tensors must still be found by name, with no
// values.
TEST(Safetensors, ReadsTensorsWithoutElements) {
    const auto file = SafetensorsFile::parse(asBytes(withHeader(
        R"({"a":{"dtype":"F32","shape":[0],"data_offsets":[0,0]},"b":{"dtype":"F16","shape":[3,0],"data_offsets":[0,0]},)"
        R"("c":{"dtype":"U8","shape":[0,5],"data_offsets":[0,0]}})",
        "")));
    ASSERT_TRUE(file) << file.error().message;
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_NE(file->find(name), nullptr) << name;
        EXPECT_EQ(file->find(name)->count(), 0) << name;
        EXPECT_TRUE(file->find(name)->floats().empty()) << name;
    }
}

TEST(Safetensors, RefusesMalformedFiles) {
    const std::string good =
        withHeader(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})", std::string(8, '\1'));
    // The unspoilt file has to parse first; otherwise the refusals below could come from a mistake
    // in the helper and would prove nothing.
    ASSERT_TRUE(SafetensorsFile::parse(asBytes(good)));
    // Most cases change one thing in the good file. In the size case, shape [3] of F32 needs 12
    // bytes but the offsets give 8. In the huge shape, 4294967296 squared is 2 to the 64th, which
    // no 64-bit count can hold. In the overlap, "b" claims bytes 4 to 8, which already belong to
    // "a".
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"shorter than the length", "\x10\0\0\0"},
        {"truncated data", good.substr(0, good.size() - 1)},
        {"header length beyond the file", withHeader("{}", "").replace(0, 1, "\xFF")},
        {"header length in the top bytes", std::string("\2\0\0\0\0\0\0\x80{}")},
        {"header not JSON", withHeader("{\"a\":", "")},
        {"header not an object", withHeader("[]", "")},
        {"offsets beyond the data",
         withHeader(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,16]}})", std::string(8, '\1'))},
        {"size disagrees with the shape",
         withHeader(R"({"a":{"dtype":"F32","shape":[3],"data_offsets":[0,8]}})", std::string(8, '\1'))},
        {"offsets reversed",
         withHeader(R"({"a":{"dtype":"U8","shape":[0],"data_offsets":[8,0]}})", std::string(8, '\1'))},
        {"negative dimension",
         withHeader(R"({"a":{"dtype":"F32","shape":[-2],"data_offsets":[0,8]}})", std::string(8, '\1'))},
        {"huge shape", withHeader(R"({"a":{"dtype":"F32","shape":[4294967296,4294967296],"data_offsets":[0,8]}})",
                                  std::string(8, '\1'))},
        {"huge dimension after a zero one",
         withHeader(R"({"a":{"dtype":"F32","shape":[0,9223372036854775808],"data_offsets":[0,0]}})",
                    std::string(8, '\1'))},
        {"unknown type", withHeader(R"({"a":{"dtype":"I64","shape":[1],"data_offsets":[0,8]}})", std::string(8, '\1'))},
        {"no offsets", withHeader(R"({"a":{"dtype":"F32","shape":[2]}})", std::string(8, '\1'))},
        {"overlapping tensors",
         withHeader(
             R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},"b":{"dtype":"F32","shape":[1],"data_offsets":[4,8]}})",
             std::string(8, '\1'))},
    };
    for (const auto& c : cases) EXPECT_FALSE(SafetensorsFile::parse(asBytes(c.file))) << c.name;
}

TEST(CpuModelRuntime, LoadChecksNamesShapesAndSizes) {
    const auto weights = tinyWeights();
    const auto loader = CpuModelRuntime::loader(1);
    {
        // The untouched weights must load, so that the refusals further down are due to what each
        // case spoils. The names are compared as a list, so their order counts too.
        TemporaryFolder folder;
        ASSERT_TRUE(weights->write(folder.path(), true));
        auto loaded = loader(folder.path(), ComputeUnits::cpuOnly);
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ((*loaded)->inputNames(),
                  (std::vector<std::string>{"ids", "positions", "targets", "mask", "k_cache", "v_cache"}));
    }
    // Each case breaks one agreement between the config and the tensors or the fixed memory shape.
    // 13 layers exceed the 12 the memory has, and 3 heads do not divide width 16. Where the
    // vocabulary shrinks to 299, continuesWord shrinks along with it, so that the token matrix
    // with its 300 rows is the part that disagrees.
    const struct {
        const char* name;
        std::function<void(GptWeights&)> spoil;
    } cases[] = {
        {"more layers than the memory holds",
         [](GptWeights& w) { w.config.layers = 13, w.layers.resize(13, w.layers[0]); }},
        {"heads that do not divide the width", [](GptWeights& w) { w.config.heads = 3; }},
        {"vocabulary size disagrees with wte",
         [](GptWeights& w) { w.config.vocabulary = 299, w.continuesWord.resize(299); }},
        {"a layer missing", [](GptWeights& w) { w.layers.pop_back(); }},
        {"a layer too many", [](GptWeights& w) { w.layers.push_back(w.layers[0]); }},
        {"a misshapen projection", [](GptWeights& w) { w.layers[1].projection.resize(16, 15); }},
        {"word_continues of the wrong length", [](GptWeights& w) { w.continuesWord.resize(10); }},
        {"an output projection of the wrong shape", [](GptWeights& w) { w.output = Matrix::Zero(300, 8); }},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        // Every case spoils its own copy; the shared weights stay whole for the next case and for
        // the truncation check below.
        GptWeights spoilt = *weights;
        c.spoil(spoilt);
        ASSERT_TRUE(spoilt.write(folder.path(), false));
        // These two cases need a config that says 2 layers beside tensors for 1 or 3. The offset
        // 11 is the length of the key with its quotes, colon and space, so the replacement hits
        // the digit after it. One character is replaced, which is enough while the count has a
        // single digit.
        if (std::string(c.name) == "a layer missing" || std::string(c.name) == "a layer too many") {
            // The config keeps the original count.
            writeFileAtomically(
                folder.path() / "config.json",
                std::string(bytesOf(folder.path() / "config.json"))
                    .replace(bytesOf(folder.path() / "config.json").find("\"n_layer\": ") + 11, 1, "2"));
        }
        EXPECT_FALSE(loader(folder.path(), ComputeUnits::cpuOnly)) << c.name;
    }
    {
        TemporaryFolder folder;
        ASSERT_TRUE(weights->write(folder.path(), true));
        const auto file = folder.path() / "model.safetensors";
        const std::string contents = bytesOf(file);
        // Cutting two bytes off the end leaves the header whole, but its offsets now reach past
        // the data that is left.
        writeFileAtomically(file, contents.substr(0, contents.size() - 2));
        EXPECT_FALSE(loader(folder.path(), ComputeUnits::cpuOnly)) << "truncated";
        std::filesystem::remove(folder.path() / "config.json");
        EXPECT_FALSE(loader(folder.path(), ComputeUnits::cpuOnly)) << "no config";
    }
}

// Inputs as the language model fills them, here by hand: a memory of `remembered` random slots, `pending`
// cells after it, then rows of up to 7 tokens, each seeing memory, the pending cells and its own cells.
struct Inputs {
    // 16 rows of 8 cells make 128 cells. Cells are numbered through all the rows, so cell 19 is
    // row 2, column 3.
    Tensor ids{TensorElement::int32, {16, 8}}, positions{TensorElement::int32, {16, 8}},
        targets{TensorElement::int32, {16, 8}};
    // The last axis lists what a cell may look at: slots 0 to 511 are the memory and slots 512 to
    // 639 are the 128 cells of this batch, so cell c is slot 512 + c.
    Tensor mask{TensorElement::float16, {16, 1, 8, 640}};
    // A slot has room for 64 values per head, while the tiny network's heads are only 16 / 2 = 8
    // wide. The tensors keep the full shape for every network, whatever its size.
    Tensor keys{TensorElement::float16, {12, 12, 512, 64}}, values{TensorElement::float16, {12, 12, 512, 64}};

    // Pending cells fill the batch from its start, and the rows follow in the next whole row. The
    // caller must keep the pending rows plus rowLengths within 16 and remembered within 512, since
    // nothing here checks it.
    Inputs(int remembered, int pending, const std::vector<int>& rowLengths, std::uint32_t seed) {
        std::mt19937 random(seed);
        // Nine million normal draws took seconds per case; the slots draw from a table of them instead, each slot
        // its 64 values from a random place of it (nine million picks took half a minute under the sanitizers).
        std::normal_distribution<float> normal;
        // The extra 64 values let a slot start at any of the 4096 places: the last start, 4095,
        // reads up to index 4158, still inside the 4160 values.
        std::vector<std::uint16_t> drawn(4096 + 64);
        for (auto& h : drawn) h = floatToHalf(normal(random));
        for (auto* t : {&keys, &values}) {
            const auto halves = t->halves();
            for (std::size_t slot = 0; slot < halves.size(); slot += 64)
                std::copy_n(drawn.begin() + random() % 4096, 64, halves.begin() + slot);
        }
        // Everything starts hidden and is opened slot by slot. -30000 still fits in half
        // precision, whose finite range ends at 65504, and is far below any ordinary attention
        // score.
        auto hidden = mask.halves();
        std::fill(hidden.begin(), hidden.end(), floatToHalf(-30000));
        // Draws ids from 1 to 299. Leaving out 0 keeps a real token apart from the 0 that marks
        // the missing target at the end of a row.
        const auto token = [&] { return static_cast<int>(random() % 299) + 1; };
        const auto see = [&](int cell, int slot) { mask.setValue({cell / 8, 0, cell % 8, slot}, 0); };
        // Each cell sees itself, including cells that hold no token, so no line of the mask is
        // hidden from end to end and unused rows still have something to attend to.
        for (int cell = 0; cell < 128; ++cell) see(cell, 512 + cell);
        // Pending tokens continue the remembered context: cell i stands at position remembered + i
        // and sees the whole memory and the pending cells before it, never a later one.
        for (int i = 0; i < pending; ++i) {
            ids.setValue(i, token()), positions.setValue(i, remembered + i);
            for (int j = 0; j < remembered; ++j) see(i, j);
            for (int j = 0; j < i; ++j) see(i, 512 + j);
        }
        // Rounds up to whole rows: 19 pending tokens take (19 + 7) / 8 = 3 rows, and cells 19 to
        // 23 stay unused. With 128 pending tokens all 16 rows are taken and no other row fits.
        const int pendingRows = (pending + 7) / 8;
        for (std::size_t k = 0; k < rowLengths.size(); ++k) {
            // A row of n tokens takes n + 1 cells, pushed to the right end of its row. With 3
            // pending rows, the third row of length 3 has r = 5 and f = 4, so first = 44 and it
            // fills cells 44 to 47.
            const int r = pendingRows + static_cast<int>(k), f = rowLengths[k] + 1, first = r * 8 + 8 - f;
            std::vector<int> tokens(f);
            for (auto& t : tokens) t = token();
            for (int j = 0; j < f; ++j) {
                const int cell = first + j;
                // Positions go on after the memory and the pending tokens, and every row starts
                // again from the same one. With 100 remembered and 19 pending, the first cell of
                // each row is at 119.
                ids.setValue(cell, tokens[j]), positions.setValue(cell, remembered + pending + j);
                // The target of a cell is the token in the cell after it; the last cell has none
                // and gets 0.
                targets.setValue(cell, j + 1 < f ? tokens[j + 1] : 0);
                for (int s = 0; s < remembered; ++s) see(cell, s);
                for (int s = 0; s < pending; ++s) see(cell, 512 + s);
                // A cell sees only the earlier cells of its own row. Opening those of other rows
                // would mix alternatives that all continue the same context.
                for (int s = first; s < cell; ++s) see(cell, 512 + s);
            }
        }
    }
    // The map holds pointers to this object's tensors, so the object must outlive it. Later
    // setValue calls show through a map taken earlier.
    ModelInputs named() const {
        return {{"ids", &ids},   {"positions", &positions}, {"targets", &targets},
                {"mask", &mask}, {"k_cache", &keys},        {"v_cache", &values}};
    }
};

// Equal sizes together with at(), which throws on a name that is absent, make both sides hold the
// same names. A failed ASSERT leaves only this function, and the calling test goes on.
void expectSameOutputs(const ModelOutputs& a, const ModelOutputs& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (const auto& [name, tensor] : a) {
        const Tensor& other = b.at(name);
        ASSERT_EQ(tensor.shape(), other.shape()) << what << " " << name;
        ASSERT_EQ(tensor.element(), other.element()) << what << " " << name;
        // Half-precision outputs may round apart by one unit in the last place.
        const double tolerance = tensor.element() == TensorElement::float16 ? 2e-2 : 1e-4;
        int reported = 0;
        // Equal bits are equal values: only the others are converted and weighed, which keeps the
        // unoptimised test build from spending seconds on millions of equal cells.
        const std::int64_t count = tensor.count();
        const std::size_t size = elementSize(tensor.element());
        const std::byte *bits = tensor.data(), *otherBits = other.data();
        // Identical tensors are settled with one comparison of their bytes; the loop below runs
        // only when some bit differs.
        if (std::memcmp(bits, otherBits, static_cast<std::size_t>(count) * size) == 0) continue;
        // Stops after five differences in a tensor, so a broken kernel does not flood the log with
        // one line per value.
        for (std::int64_t i = 0; i < count && reported < 5; ++i) {
            if (std::memcmp(bits + i * size, otherBits + i * size, size) == 0) continue;
            const double x = tensor.value(i), y = other.value(i);
            // The tolerance is absolute up to magnitude 1 and grows with the value beyond it: in
            // half precision -0.5 may be off by 0.02 and -30 by 0.6. The increment comes last in
            // the condition, so only real differences are counted.
            if (std::abs(x - y) > tolerance * std::max(1.0, std::abs(x)) && ++reported)
                ADD_FAILURE() << what << " " << name << "[" << i << "]: " << x << " vs " << y;
        }
    }
}

// In half precision, the fastest build, the portable one, and the fastest writing each run into the outputs
// of the run before, handed back: all give what the plain loops give. In bytes, the two builds agree with
// each other (how near bytes come to half precision is the held-out text's test).
TEST(CpuModelRuntime, AgreesWithTheReference) {
    const auto weights = tinyWeights();
    const auto half = WeightPrecision::half;
    // The fast runtimes use two threads and the portable ones a single thread, so agreement also
    // shows that the way work is shared out does not change the answers.
    CpuModelRuntime optimised(weights, 2, half);
    CpuModelRuntime portable(*weights, 1, gpt::CpuKernels::portable(), half);
    CpuModelRuntime recycling(weights, 2, half);
    CpuModelRuntime bytes(weights, 2, WeightPrecision::int8);
    CpuModelRuntime portableBytes(*weights, 1, gpt::CpuKernels::portable(), WeightPrecision::int8);
    ReferenceModelRuntime reference(weights);
    // The cases go to the edges of the batch: no tokens at all, a lone token, rows in all 16
    // places, pending tokens ending in the middle of a row, 128 pending tokens that leave no room
    // for rows, and an almost full memory.
    const struct {
        const char* name;
        int remembered, pending;
        std::vector<int> rows;
    } cases[] = {
        {"empty batch: every cell fresh", 0, 0, {}},
        {"the first context: id 1 alone", 0, 0, {0}},
        {"memory and rows of every length", 40, 0, {0, 1, 2, 3, 4, 5, 6, 7, 7, 3, 2, 1, 0, 6, 5, 4}},
        {"pending tokens with rows", 100, 19, {7, 0, 3}},
        {"a full batch of prefix", 0, 128, {}},
        {"the memory full", 500, 5, {7, 7}},
    };
    std::uint32_t seed = 1;
    for (const auto& c : cases) {
        const Inputs inputs(c.remembered, c.pending, c.rows, seed++);
        auto a = optimised.predict(inputs.named());
        auto b = reference.predict(inputs.named());
        auto p = portable.predict(inputs.named());
        auto r = recycling.predict(inputs.named());
        auto q = bytes.predict(inputs.named());
        auto pq = portableBytes.predict(inputs.named());
        ASSERT_TRUE(a && b && p && r && q && pq) << c.name;
        expectSameOutputs(*a, *b, c.name);
        expectSameOutputs(*p, *b, std::string(c.name) + ", portable");
        expectSameOutputs(*r, *b, std::string(c.name) + ", into recycled outputs");
        expectSameOutputs(*pq, *q, std::string(c.name) + ", bytes, portable");
        // Handed back only after the comparison, because the move gives the tensors away. From the
        // second case on, predict therefore meets buffers filled by a different case, and a value
        // it failed to overwrite would show up as a difference.
        recycling.recycle(std::move(*r));
        // Every boundary is a log-probability, also in rows nobody uses.
        for (int row = 0; row < 16; ++row) {
            const double boundary = a->at("boundary_logprob").value(row);
            EXPECT_TRUE(std::isfinite(boundary) && boundary <= 0) << c.name;
        }
    }
}

// The loader packs half-precision files as they are and converts single-precision ones, with or without a
// separate output projection.
TEST(CpuModelRuntime, LoadsHalfAndSinglePrecisionFilesAlike) {
    GptWeights untied = GptWeights::random(tinyConfig(), 8);
    // Reversing the token matrix keeps its shape and changes its contents, so a loader that
    // ignored the separate output projection would load without complaint but give other numbers.
    untied.output = untied.tokens.reverse();
    for (const auto& weights : {GptWeights::random(tinyConfig(), 8), untied}) {
        // The expected answers come from the weights in memory and never pass through a file, so a
        // mistake made in writing or in reading cannot cancel itself out.
        ReferenceModelRuntime reference(std::make_shared<const GptWeights>(weights));
        const Inputs inputs(30, 3, {7, 2}, 4);
        const auto expected = reference.predict(inputs.named());
        ASSERT_TRUE(expected);
        for (bool half : {true, false}) {
            TemporaryFolder folder;
            ASSERT_TRUE(weights.write(folder.path(), half));
            auto runtime =
                CpuModelRuntime::loader(2, nullptr, WeightPrecision::half)(folder.path(), ComputeUnits::cpuOnly);
            ASSERT_TRUE(runtime) << runtime.error().message;
            const auto outputs = (*runtime)->predict(inputs.named());
            ASSERT_TRUE(outputs);
            expectSameOutputs(*outputs, *expected,
                              std::string(half ? "half" : "single") + (weights.output.size() ? ", untied" : ""));
        }
    }
}

// With a priority, every thread that runs the model's work is lowered: the one that loads (the model's
// queue, where predictions run) and each of the runtime's own, and no other; the answers stay the same.
TEST(CpuModelRuntime, LowersTheThreadsThatRunItsWork) {
    const auto weights = tinyWeights();
    TemporaryFolder folder;
    ASSERT_TRUE(weights->write(folder.path(), true));
    const Inputs inputs(30, 3, {7, 2}, 4);
    const auto expected = ReferenceModelRuntime(weights).predict(inputs.named());
    ASSERT_TRUE(expected);
    const auto priority = std::make_shared<FakeThreadPriority>();
    std::thread::id queue;
    // A separate thread plays the model's queue, so that the test's own thread can be shown to
    // stay untouched. The runtime lives inside the lambda and is destroyed before join returns. A
    // failed ASSERT in here ends only the lambda.
    std::thread([&] {
        queue = std::this_thread::get_id();
        auto runtime =
            CpuModelRuntime::loader(3, priority, WeightPrecision::half)(folder.path(), ComputeUnits::cpuOnly);
        ASSERT_TRUE(runtime) << runtime.error().message;
        const auto outputs = (*runtime)->predict(inputs.named());
        ASSERT_TRUE(outputs);
        expectSameOutputs(*outputs, *expected, "lowered");
    }).join();
    // The runtime is gone: every worker it started has run.
    const auto lowered = priority->lowered();
    // A thread count of 3 includes the thread that loads, so two workers are added to it. Three
    // entries that are all different mean that no thread was lowered twice.
    EXPECT_EQ(lowered.size(), 3u);
    EXPECT_EQ(std::set(lowered.begin(), lowered.end()).size(), 3u);
    EXPECT_NE(std::ranges::find(lowered, queue), lowered.end());
    EXPECT_EQ(std::ranges::find(lowered, std::this_thread::get_id()), lowered.end());
}

// A worker that is not running when work comes (here held before its first step, as a thread the system
// has not scheduled on a busy machine) leaves the work to the others: loading and predicting end without
// it, with the same answers.
TEST(CpuModelRuntime, NeverWaitsForAWorkerThatIsNotRunning) {
    class HeldWorkers final : public ThreadPriority {
    public:
        // Holds no thread's id until the task sets it. It is atomic because the workers read it
        // from their own threads.
        std::atomic<std::thread::id> loader;
        std::promise<void> release;

        bool lowerCurrentThread() override {
            // Every thread but the loading one blocks here until the test fulfils the promise.
            if (std::this_thread::get_id() != loader.load()) released_.wait();
            return true;
        }

    private:
        // Taken from the promise above, which must be declared first because members are
        // initialised in the order of declaration. It is a shared future since more than one
        // worker waits for the single release.
        std::shared_future<void> released_ = release.get_future().share();
    };
    const auto weights = tinyWeights();
    TemporaryFolder folder;
    ASSERT_TRUE(weights->write(folder.path(), true));
    const Inputs inputs(30, 3, {7, 2}, 4);
    const auto expected = ReferenceModelRuntime(weights).predict(inputs.named());
    ASSERT_TRUE(expected);
    const auto priority = std::make_shared<HeldWorkers>();
    // Lives outside the task so that it is not destroyed there: ending a runtime whose workers are
    // still held would block the very task being timed.
    std::unique_ptr<ModelRuntime> runtime;
    auto done = std::async(std::launch::async, [&] {
        // Has to be set before loading starts, or the loading thread would be taken for a worker
        // and held as well.
        priority->loader = std::this_thread::get_id();
        auto loaded = CpuModelRuntime::loader(3, priority, WeightPrecision::half)(folder.path(), ComputeUnits::cpuOnly);
        if (!loaded) return loaded.error().message;
        runtime = std::move(*loaded);
        const auto outputs = runtime->predict(inputs.named());
        if (!outputs) return outputs.error().message;
        expectSameOutputs(*outputs, *expected, "without the workers");
        return std::string();
    });
    // The wait has a limit so that a runtime that does hang gives a failed check instead of a test
    // that never ends.
    const bool finished = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The release comes before get and reset, both of which could otherwise wait for ever on held
    // workers. It happens whether or not the task finished in time.
    priority->release.set_value();
    EXPECT_TRUE(finished) << "the runtime waited for workers that never ran";
    EXPECT_EQ(done.get(), "");
    runtime.reset();
}

TEST(CpuModelRuntime, RefusesInputsOutsideTheNetwork) {
    const auto weights = tinyWeights();
    CpuModelRuntime runtime(weights, 1);
    // One row of length 2 takes three cells at the end of row 0: cells 5, 6 and 7 with positions
    // 0, 1 and 2. Cell 7 is thus a used cell, and the checks below spoil it.
    Inputs inputs(0, 0, {2}, 3);
    // 300 is the first id outside the vocabulary, as 600 below is the first position outside the
    // table. Each value is put back in range before the next check, so every refusal has a single
    // cause.
    inputs.ids.setValue(7, 300);
    EXPECT_FALSE(runtime.predict(inputs.named()));
    inputs.ids.setValue(7, 5);
    inputs.positions.setValue(7, 600);
    EXPECT_FALSE(runtime.predict(inputs.named()));
    inputs.positions.setValue(7, 2);
    auto named = inputs.named();
    named.erase("k_cache");
    EXPECT_FALSE(runtime.predict(named));
    const Tensor misshapen(TensorElement::float16, {16, 1, 8, 639});
    named = inputs.named();
    named["mask"] = &misshapen;
    EXPECT_FALSE(runtime.predict(named));
}

// The whole engine over the CPU runtime: a language model whose folder holds the tiny network.
struct CpuLoadedModel {
    // Declared before the model, so it is destroyed after it and the files outlast the model
    // loaded from them.
    TemporaryFolder folder;
    std::unique_ptr<LanguageModel> model;

    CpuLoadedModel(const Vocabulary& vocabulary, const GptWeights& weights, ModelRuntimeLoader loader) {
        testing::writeText(folder.path() / "vocab.json", vocabulary.vocabJSON());
        testing::writeText(folder.path() / "merges.txt", vocabulary.mergesText());
        EXPECT_TRUE(weights.write(folder.path() / LanguageModel::compiledModelName, true));
        auto loaded = LanguageModel::load(folder.path(), loader, ComputeUnits::cpuOnly);
        // Google Test's ASSERT macros cannot be used in a constructor, so a failure is recorded
        // and model stays null. Tests must check model before they use it.
        EXPECT_TRUE(loaded) << loaded.error().message;
        if (loaded) model = std::move(*loaded);
    }
};

// The list starts with id 1, followed by ids from 5 to 294, all within the tiny vocabulary of 300.
// A count of 0 still gives the first token.
Tokens randomTokens(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    Tokens tokens{1};
    while (tokens.size() < count) tokens.push_back(static_cast<TokenID>(random() % 290) + 5);
    return tokens;
}

// Next-token candidates are compared rank by rank: the same ids must come in the same order, with
// log-probabilities within 1e-4. The full distribution is not looked at here.
void expectSameRows(const std::vector<RowOutput>& a, const std::vector<RowOutput>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t r = 0; r < a.size(); ++r) {
        ASSERT_EQ(a[r].tokenLogProbabilities.size(), b[r].tokenLogProbabilities.size()) << what;
        for (std::size_t t = 0; t < a[r].tokenLogProbabilities.size(); ++t)
            EXPECT_NEAR(a[r].tokenLogProbabilities[t], b[r].tokenLogProbabilities[t], 1e-4) << what << " row " << r;
        EXPECT_NEAR(a[r].boundary, b[r].boundary, 1e-4) << what << " row " << r;
        ASSERT_EQ(a[r].next.size(), b[r].next.size()) << what;
        for (std::size_t k = 0; k < a[r].next.size(); ++k) {
            EXPECT_EQ(a[r].next[k].id, b[r].next[k].id) << what << " row " << r;
            EXPECT_NEAR(a[r].next[k].logProbability, b[r].next[k].logProbability, 1e-4) << what;
        }
    }
}

TEST(CpuModelRuntime, MemoryGivesWhatRecomputingGives) {
    const Vocabulary vocabulary{{" при", "вет"}};
    const auto weights = tinyWeights(11);
    CpuLoadedModel growing(vocabulary, *weights, CpuModelRuntime::loader(2));
    ASSERT_TRUE(growing.model);
    const std::vector<Tokens> rows{{}, {7}, {8, 9, 10}, {11, 12, 13, 14, 15, 16, 17}};
    // Each context is cut from the front of this one list, so any two of them share the whole of
    // the shorter one as a prefix, which is what lets the growing model reuse its memory.
    const Tokens full = randomTokens(300, 5);
    // Grows by small steps, by a jump past one batch, and back to a shorter context that shares a prefix.
    for (std::size_t length : {20u, 23u, 24u, 200u, 300u, 150u}) {
        const Tokens context(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        auto remembered = growing.model->compute(context, rows, false);
        // A new model for each length has nothing remembered and must compute the whole context.
        // The growing one has been through all the earlier lengths, so a stale or misplaced slot
        // would make the two differ.
        CpuLoadedModel scratch(vocabulary, *weights, CpuModelRuntime::loader(1));
        ASSERT_TRUE(scratch.model);
        auto recomputed = scratch.model->compute(context, rows, false);
        ASSERT_TRUE(remembered && recomputed);
        expectSameRows(*remembered, *recomputed, "context of " + std::to_string(length));
    }
}

TEST(CpuModelRuntime, LanguageModelOverTheReferenceAgrees) {
    const Vocabulary vocabulary{{" при", "вет"}};
    const auto weights = tinyWeights(12);
    CpuLoadedModel optimised(vocabulary, *weights, CpuModelRuntime::loader(2, nullptr, WeightPrecision::half));
    // This loader reads the same kind of folder but builds the plain runtime, so everything above
    // the runtime is shared and a difference points to the kernels or the packing.
    CpuLoadedModel reference(
        vocabulary, *weights,
        [](const std::filesystem::path& path, ComputeUnits) -> Result<std::unique_ptr<ModelRuntime>> {
            auto w = GptWeights::load(path);
            if (!w) return std::unexpected(w.error());
            return std::make_unique<ReferenceModelRuntime>(std::make_shared<const GptWeights>(std::move(*w)));
        });
    ASSERT_TRUE(optimised.model && reference.model);
    std::vector<Tokens> rows;
    // Row r repeats id 20 + r, r % 8 times: row 3 is 23, 23, 23 and rows 0, 8 and 16 are empty. 17
    // rows are one more than a batch holds, and the 140 context tokens exceed its 128 cells, so
    // one batch cannot do the work.
    for (int r = 0; r < 17; ++r) rows.push_back(Tokens(static_cast<std::size_t>(r % 8), static_cast<TokenID>(20 + r)));
    const Tokens context = randomTokens(140, 9);
    auto a = optimised.model->compute(context, rows, true);
    auto b = reference.model->compute(context, rows, true);
    ASSERT_TRUE(a && b);
    expectSameRows(*a, *b, "140 tokens, 17 rows");
    ASSERT_TRUE((*a)[3].distribution && (*b)[3].distribution);
    EXPECT_EQ((*a)[3].distribution->size(), 300u);
    // Checks both ends of the vocabulary and one id between them, with the wider tolerance that
    // expectSameOutputs gives to half-precision values.
    for (TokenID id : {0, 5, 299}) EXPECT_NEAR(*(*a)[3].distributionValue(id), *(*b)[3].distributionValue(id), 2e-2);
}

// Bytes against half precision on text the weights never saw, through the whole model as the program asks
// it (the published tokenizer, a network wider than the tiny one): the mean log-probability per token stays
// within 1 %. As in trained networks, a few input channels of every matrix are far larger than the rest; they
// set each row's scale, so the other weights of the row get coarser steps.
TEST(CpuModelRuntime, BytesScoreHeldOutTextAsHalfPrecisionDoes) {
    GptConfig c;
    // 256 / 4 gives heads of 64 values, which fill a memory slot completely, unlike the tiny
    // network's 8. The vocabulary has to cover all ids of the GPT-2 tokenizer copied in below.
    c.layers = 4, c.heads = 4, c.width = 256, c.inner = 1024, c.positions = 600, c.vocabulary = 50257;
    GptWeights weights = GptWeights::random(c, 21);
    std::mt19937 random(4);
    // Three random rows of each matrix are made six times larger. The same row can be drawn twice
    // and then grows 36 times.
    for (auto& layer : weights.layers)
        for (Matrix* m : {&layer.attention, &layer.projection, &layer.up, &layer.down})
            for (int k = 0; k < 3; ++k) m->row(static_cast<Eigen::Index>(random() % m->rows())) *= 6;
    TemporaryFolder folder;
    const std::filesystem::path fixtures = TEKSTUSH_FIXTURES_DIR "/LanguageModel";
    std::filesystem::copy_file(fixtures / "gpt2/encoder.json", folder.path() / "vocab.json");
    std::filesystem::copy_file(fixtures / "gpt2/vocab.bpe", folder.path() / "merges.txt");
    ASSERT_TRUE(weights.write(folder.path() / LanguageModel::compiledModelName, true));
    std::vector<std::u16string> texts;
    {
        std::ifstream in(fixtures / "HeldOutText.txt");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) texts.push_back(utf16(line));
    }
    ASSERT_GE(texts.size(), 30u);

    // Loads the same folder at the given precision and joins the token scores of all texts into
    // one list. After a failure it returns what it has, and the size checks below stop the test.
    // The model is gone on return, so the two are not in memory together.
    const auto scored = [&](WeightPrecision precision) {
        std::vector<double> tokens;
        auto model =
            LanguageModel::load(folder.path(), CpuModelRuntime::loader(2, nullptr, precision), ComputeUnits::cpuOnly);
        EXPECT_TRUE(model) << model.error().message;
        if (!model) return tokens;
        auto scores = (*model)->sequenceScores(texts);
        EXPECT_TRUE(scores);
        if (!scores) return tokens;
        for (const auto& text : *scores) {
            EXPECT_TRUE(text);
            if (text) tokens.insert(tokens.end(), text->begin(), text->end());
        }
        return tokens;
    };
    const auto half = scored(WeightPrecision::half), bytes = scored(WeightPrecision::int8);
    // The lists are compared by index and both means divide by half.size(), so equal lengths are
    // required. The minimum of 600 keeps the mean from resting on a few tokens and rules out two
    // empty lists.
    ASSERT_EQ(half.size(), bytes.size());
    ASSERT_GE(half.size(), 600u);
    double halfMean = 0, bytesMean = 0;
    for (std::size_t i = 0; i < half.size(); ++i) {
        halfMean += half[i] / static_cast<double>(half.size());
        bytesMean += bytes[i] / static_cast<double>(half.size());
    }
    ::testing::Test::RecordProperty("tokens", static_cast<int>(half.size()));
    ::testing::Test::RecordProperty("half_mean_logprob", std::to_string(halfMean));
    ::testing::Test::RecordProperty("int8_mean_logprob", std::to_string(bytesMean));
    // The limit is relative to the half-precision mean: if that were -10, the byte mean would have
    // to lie between -10.1 and -9.9. It bounds the mean only, so single tokens may differ by more.
    EXPECT_LE(std::abs(bytesMean - halfMean), 0.01 * std::abs(halfMean))
        << "mean log-probability per token over " << half.size() << " tokens: half " << halfMean << ", bytes "
        << bytesMean;
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

// The model the program tests install: its preferred words win wherever a text holds them, whatever the
// context, by far more than the margins the features ask for.
TEST(PreferringModel, ItsWordsOutscoreTheirOtherForms) {
    testing::TemporaryFolder folder;
    ASSERT_TRUE(testing::writePreferringModel(folder.path(), {" всё", " учится"},
                                              {" все", " учиться", " хорошо", " видят"}, "test-1"));
    auto loaded = LanguageModel::load(folder.path(), CpuModelRuntime::loader(1), ComputeUnits::cpuOnly);
    ASSERT_TRUE(loaded) << loaded.error().message;
    LanguageModel& model = **loaded;

    // The two texts differ in a single letter, and the second holds the preferred word. The
    // results come back in the order of the texts, which the indices below rely on.
    const auto sums = model.sequenceScores({u"и все видят", u"и всё видят"});
    ASSERT_TRUE(sums) << sums.error().message;
    ASSERT_EQ(sums->size(), 2u);
    ASSERT_TRUE((*sums)[0] && (*sums)[1]);
    // Adds up the token scores, giving the log-probability of the whole text, so texts can be
    // compared even if they split into different numbers of tokens.
    const auto total = [](const std::vector<double>& scores) {
        double sum = 0;
        for (double s : scores) sum += s;
        return sum;
    };
    EXPECT_GT(total(*(*sums)[1]) - total(*(*sums)[0]), 4.0);

    const auto continuations = model.continuationScores(u"он", {u" учится хорошо", u" учиться хорошо"}, true, 7);
    ASSERT_TRUE(continuations) << continuations.error().message;
    ASSERT_EQ(continuations->size(), 2u);
    // Results are looked up by the continuation's text, not by place. Both share the context and
    // the last word, so the gap comes from the form of the verb and what follows from it.
    EXPECT_GT(continuations->at(u" учится хорошо") - continuations->at(u" учиться хорошо"), 2.0);
}

}  // namespace
}  // namespace tekstush
