#include "Core/LanguageModel/Cpu/CpuKernels.h"
#include "Platform/ModelRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace tekstush::gpt {
namespace {

std::vector<float> randomFloats(std::size_t n, std::mt19937& random, float scale = 1.0f) {
    std::normal_distribution<float> normal(0.0f, scale);
    std::vector<float> values(n);
    for (float& v : values) v = normal(random);
    return values;
}

std::vector<std::uint16_t> randomHalves(std::size_t n, std::mt19937& random) {
    std::vector<std::uint16_t> halves;
    for (float v : randomFloats(n, random)) halves.push_back(floatToHalf(v));
    return halves;
}

void expectClose(const std::vector<float>& a, const std::vector<float>& b, double tolerance, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], tolerance * std::max(1.0f, std::abs(a[i]))) << what << " at " << i;
}

// Each vector build this processor runs, checked against the portable one.
class CpuKernelsTest : public ::testing::TestWithParam<const CpuKernels* (*)()> {
protected:
    void SetUp() override {
        if (!GetParam()()) GTEST_SKIP() << "the processor lacks this build's instructions";
    }
    const CpuKernels& portable = CpuKernels::portable();
    const CpuKernels& fast = GetParam()() ? *GetParam()() : CpuKernels::portable();
    std::mt19937 random{17};
};

std::string buildName(const ::testing::TestParamInfo<const CpuKernels* (*)()>& info) {
    static const char* const names[] = {"Avx2", "AvxVnni", "Avx512", "Avx512WithoutVnni"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Builds, CpuKernelsTest,
                         ::testing::Values(&CpuKernels::avx2, &CpuKernels::avxVnni, &CpuKernels::avx512,
                                           &CpuKernels::avx512WithoutVnni),
                         buildName);

// Cell counts across the groups of four the fast builds take at once and the few cells of a typed token,
// widths with and without a tail shorter than a vector, over one block of inputs and several, and output
// ranges that end inside a group of rows. The few-cell products step a cache line at a time, then a vector,
// then a column: blocks that end after each of those.
TEST_P(CpuKernelsTest, TheFastProductAgreesWithThePortableOne) {
    const struct {
        int cells, columns, rows, from, to;
        bool bias;
    } cases[] = {
        {1, 64, 13, 0, 13, true},   {2, 64, 13, 0, 13, false},  {3, 24, 9, 2, 9, true},   {4, 16, 8, 0, 8, true},
        {5, 771, 7, 1, 6, true},    {7, 100, 21, 3, 20, false}, {9, 8, 33, 0, 33, true},  {1, 3, 5, 0, 5, true},
        {16, 768, 40, 8, 40, true}, {2, 768, 3, 0, 0, true},    {3, 600, 5, 0, 5, false}, {6, 300, 11, 1, 10, true},
        {4, 3072, 3, 0, 3, true},   {2, 771, 9, 1, 8, true},    {1, 600, 7, 0, 7, false}, {3, 300, 5, 0, 5, true},
        {4, 100, 6, 2, 6, false},   {2, 130, 4, 0, 4, true},
    };
    for (const auto& c : cases)
        for (bool bytes : {false, true}) {
            HalfRows w{c.rows, c.columns, randomHalves(static_cast<std::size_t>(c.rows) * c.columns, random)};
            const ByteRows q = ByteRows::of(w);
            const auto weight = [&](int o, int i) {
                return bytes ? q.row(o)[i] * q.scales[static_cast<std::size_t>(o)] : halfToFloat(w.row(o)[i]);
            };
            const auto bias = randomFloats(static_cast<std::size_t>(c.rows), random);
            const std::size_t xStride = c.columns + 3, yStride = c.rows + 2;
            const auto x = randomFloats(c.cells * xStride, random);
            std::vector<float> a(c.cells * yStride, 42.0f), b = a;
            const float* biasOrNone = c.bias ? bias.data() : nullptr;
            QuantisedInputs quantised;
            quantised.quantise(x.data(), c.cells, xStride, c.columns);
            for (const auto& [kernels, y] : {std::pair{&portable, &a}, std::pair{&fast, &b}}) {
                if (bytes)
                    kernels->multiplyByteRows(q, biasOrNone, quantised, y->data(), yStride, c.from, c.to);
                else
                    kernels->multiplyRows(w, biasOrNone, x.data(), c.cells, xStride, y->data(), yStride, c.from, c.to);
            }
            const std::string what =
                std::to_string(c.cells) + " cells × " + std::to_string(c.columns) + (bytes ? ", bytes" : ", halves");
            expectClose(a, b, 1e-4, what);
            // Outside the range and the cells nothing is written.
            for (int cell = 0; cell < c.cells; ++cell)
                for (std::size_t o = 0; o < yStride; ++o)
                    if (static_cast<int>(o) < c.from || static_cast<int>(o) >= c.to) {
                        ASSERT_EQ(b[cell * yStride + o], 42.0f) << what;
                    }
            // The product itself, from the plain definition; byte rows take their inputs in 16-bit steps of
            // the largest input of each 256 columns, each input off by at most half a step.
            for (int cell = 0; cell < c.cells; ++cell)
                for (int o = c.from; o < c.to; ++o) {
                    double sum = c.bias ? bias[o] : 0, rounding = 0;
                    float largest = 0;
                    for (int i = 0; i < c.columns; ++i) largest = std::max(largest, std::abs(x[cell * xStride + i]));
                    for (int i = 0; i < c.columns; ++i) {
                        sum += x[cell * xStride + i] * weight(o, i);
                        if (bytes) rounding += std::abs(weight(o, i)) * largest / 32767 / 2;
                    }
                    ASSERT_NEAR(b[cell * yStride + o], sum, 1e-4 * std::max(1.0, std::abs(sum)) + rounding) << what;
                }
        }
}

// Each row's largest magnitude becomes ±127 and every weight the nearest step of its row; a row of zeros, a
// row with one weight, and a weight that is not a number (a damaged file) stay defined.
TEST(ByteRows, KeepEachWeightWithinHalfAStepOfItsRow) {
    std::mt19937 random(5);
    auto halves = randomHalves(5 * 40, random);
    std::fill_n(halves.begin() + 40, 40, std::uint16_t{0});  // row 1: zeros
    halves[2 * 40 + 7] = floatToHalf(300);                   // row 2: one weight far out, as trained rows have
    halves[3 * 40 + 1] = 0x7E00;                             // row 3: not a number
    const HalfRows w{5, 40, halves};
    const ByteRows q = ByteRows::of(w);
    ASSERT_EQ(q.values.size(), halves.size());
    ASSERT_EQ(q.scales.size(), 5u);
    EXPECT_EQ(q.scales[1], 0.0f);
    for (int r : {0, 2, 4}) {
        float largest = 0;
        for (int i = 0; i < 40; ++i) largest = std::max(largest, std::abs(halfToFloat(w.row(r)[i])));
        EXPECT_FLOAT_EQ(q.scales[static_cast<std::size_t>(r)], largest / 127) << r;
        int extreme = 0;
        for (int i = 0; i < 40; ++i) {
            const float v = halfToFloat(w.row(r)[i]), step = q.scales[static_cast<std::size_t>(r)];
            EXPECT_LE(std::abs(q.row(r)[i] * step - v), step / 2 * 1.0001f) << r << " " << i;
            extreme = std::max(extreme, std::abs(static_cast<int>(q.row(r)[i])));
        }
        EXPECT_EQ(extreme, 127) << r;
    }
    EXPECT_EQ(q.row(2)[7], 127);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(q.row(1)[i], 0);
    EXPECT_EQ(q.row(3)[1], 0);
}

// Widths of whole heads of 512-bit vectors and past them, of 256-bit vectors only, and of neither.
TEST_P(CpuKernelsTest, TheFastAttentionLoopsAgreeWithThePortableOnes) {
    for (int width : {64, 80, 72, 32, 24, 20}) {
        const int count = 37;
        const std::size_t stride = width + 8;
        const auto rows = randomHalves(count * stride, random);
        const auto q = randomFloats(static_cast<std::size_t>(width), random);
        std::vector<float> a(count), b(count);
        portable.dotRows(q.data(), rows.data(), stride, count, width, a.data());
        fast.dotRows(q.data(), rows.data(), stride, count, width, b.data());
        expectClose(a, b, 1e-5, "keys of width " + std::to_string(width));

        auto p = randomFloats(count, random);
        p[3] = 0;
        std::vector<float> y(static_cast<std::size_t>(width), 0.5f), z = y;
        portable.addWeightedRows(p.data(), rows.data(), stride, count, width, y.data());
        fast.addWeightedRows(p.data(), rows.data(), stride, count, width, z.data());
        expectClose(y, z, 1e-5, "values of width " + std::to_string(width));
    }
    // Scores with hidden slots, below the range of a float's exponent and at its top.
    std::vector<float> scores = randomFloats(29, random, 20);
    scores[0] = -std::numeric_limits<float>::infinity();
    scores[9] = -200;
    scores[17] = 80;
    auto a = scores, b = scores;
    const float sumA = portable.exponentiate(a.data(), a.size(), 1.5f),
                sumB = fast.exponentiate(b.data(), b.size(), 1.5f);
    EXPECT_NEAR(sumA, sumB, 2e-6 * sumA);
    expectClose(a, b, 2e-6, "exponentials");
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_EQ(portable.maximum(scores.data(), scores.size()), fast.maximum(scores.data(), scores.size()));
    EXPECT_EQ(fast.maximum(scores.data(), 3), *std::max_element(scores.begin(), scores.begin() + 3));
}

// Two queries over the same rows give, bit for bit, what two calls for one give in the same build: the runtime
// takes the pair for two cells that see the same memory, and a cell's numbers must not depend on its neighbour.
// Rows in steps of eight and past them, widths over two halves of a head, past a head by a 512-bit vector, within
// one, and not a whole vector; a row that one weighting leaves out (weight 0) holds an infinity, which an added
// 0 · ∞ would turn into NaN.
TEST_P(CpuKernelsTest, TwoQueriesAtOnceGiveWhatEachGivesAlone) {
    const struct {
        int width, count;
    } cases[] = {{64, 510}, {64, 13}, {80, 11}, {72, 8}, {24, 37}, {32, 5}, {20, 9}, {64, 0}};
    const auto bits = [](const std::vector<float>& v) {
        std::vector<std::uint32_t> b;
        for (float f : v) b.push_back(std::bit_cast<std::uint32_t>(f));
        return b;
    };
    for (const auto& c : cases)
        for (const CpuKernels* kernels : {&fast, &portable}) {
            const std::string what =
                std::string(kernels->name) + ", " + std::to_string(c.count) + " rows of " + std::to_string(c.width);
            const std::size_t stride = c.width + 8;
            auto rows = randomHalves(std::max(c.count, 1) * stride, random);
            const auto q1 = randomFloats(static_cast<std::size_t>(c.width), random),
                       q2 = randomFloats(static_cast<std::size_t>(c.width), random);
            std::vector<float> a1(c.count), a2(c.count), b1(c.count, 7.0f), b2(c.count, 7.0f);
            kernels->dotRows(q1.data(), rows.data(), stride, c.count, c.width, a1.data());
            kernels->dotRows(q2.data(), rows.data(), stride, c.count, c.width, a2.data());
            kernels->dotRowsPair(q1.data(), q2.data(), rows.data(), stride, c.count, c.width, b1.data(), b2.data());
            EXPECT_EQ(bits(a1), bits(b1)) << what << ", keys";
            EXPECT_EQ(bits(a2), bits(b2)) << what << ", keys of the second";

            auto p1 = randomFloats(static_cast<std::size_t>(c.count), random),
                 p2 = randomFloats(static_cast<std::size_t>(c.count), random);
            if (c.count > 3) {
                p1[1] = 0, p2[2] = 0, p1[3] = p2[3] = 0;
                rows[stride + 5] = rows[2 * stride] = 0x7C00;  // +∞ in rows 1 and 2
            }
            std::vector<float> y1(static_cast<std::size_t>(c.width), 0.25f), y2 = y1, z1 = y1, z2 = y1;
            kernels->addWeightedRows(p1.data(), rows.data(), stride, c.count, c.width, y1.data());
            kernels->addWeightedRows(p2.data(), rows.data(), stride, c.count, c.width, y2.data());
            kernels->addWeightedRowsPair(p1.data(), p2.data(), rows.data(), stride, c.count, c.width, z1.data(),
                                         z2.data());
            EXPECT_EQ(bits(y1), bits(z1)) << what << ", values";
            EXPECT_EQ(bits(y2), bits(z2)) << what << ", values of the second";
        }
}

TEST_P(CpuKernelsTest, TheFastConversionsAndActivationsAgreeWithThePortableOnes) {
    // Halves of every kind: zero, subnormal, normal, the largest, infinite.
    std::vector<std::uint16_t> halves = randomHalves(19, random);
    for (std::uint16_t h : {0x0000, 0x8000, 0x0001, 0x03FF, 0x0400, 0x7BFF, 0xFBFF, 0x7C00, 0xFC00})
        halves.push_back(h);
    std::vector<float> a(halves.size()), b(halves.size());
    portable.halvesToFloats(halves.data(), a.data(), halves.size());
    fast.halvesToFloats(halves.data(), b.data(), halves.size());
    EXPECT_EQ(a, b);

    // Floats that round to each of those, ties to even, and beyond the largest half.
    std::vector<float> floats = randomFloats(21, random, 1000);
    for (float f :
         {0.0f, -0.0f, 1e-8f, 6.1e-5f, 65504.0f, 65519.0f, 65520.0f, 1e6f, -1e6f, 1.0009765625f + 0.00048828125f})
        floats.push_back(f);
    std::vector<std::uint16_t> x(floats.size()), y(floats.size());
    portable.floatsToHalves(floats.data(), x.data(), floats.size());
    fast.floatsToHalves(floats.data(), y.data(), floats.size());
    EXPECT_EQ(x, y);

    for (bool tanhForm : {true, false}) {
        auto values = randomFloats(45, random, 3);
        values[0] = 40, values[1] = -40, values[2] = 0;
        auto p = values, q = values;
        portable.gelu(p.data(), p.size(), tanhForm);
        fast.gelu(q.data(), q.size(), tanhForm);
        for (std::size_t i = 0; i < p.size(); ++i)
            EXPECT_NEAR(p[i], q[i], 1e-6 * std::max(1.0f, std::abs(p[i]))) << values[i];
    }

    const auto logits = randomFloats(1003, random, 5);
    std::vector<std::uint8_t> continues(logits.size());
    for (auto& flag : continues) flag = random() % 2;
    double endingA = 0, endingB = 0;
    const double totalA = portable.sumExp(logits.data(), logits.size(), 12.0f, continues.data(), endingA);
    const double totalB = fast.sumExp(logits.data(), logits.size(), 12.0f, continues.data(), endingB);
    EXPECT_NEAR(totalA, totalB, 1e-6 * totalA);
    EXPECT_NEAR(endingA, endingB, 1e-6 * totalA);
    EXPECT_GT(endingA, 0);
    EXPECT_LT(endingA, totalA);
}

// Blocks of inputs with and without a tail shorter than a vector, of zeros, with values that are not numbers or
// are infinite, and with products exactly halfway between two integers (the largest input 32767, so each
// input is its own product), which go to the even one.
TEST_P(CpuKernelsTest, TheFastQuantisationGivesThePortableIntegers) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    std::vector<std::vector<float>> blocks;
    for (int n : {256, 255, 40, 23, 16, 3}) blocks.push_back(randomFloats(static_cast<std::size_t>(n), random, 7));
    blocks.push_back(std::vector<float>(37, 0.0f));
    auto notNumbers = randomFloats(37, random);
    // The largest input in the vector lane of a later one that is not a number.
    notNumbers[6] = 40;
    notNumbers[5] = notNumbers[30] = nan;
    blocks.push_back(notNumbers);
    auto infinite = randomFloats(20, random);
    infinite[2] = -infinity;
    blocks.push_back(infinite);
    const std::vector<float> ties{32767, 2.5f,  -3.5f,  0.5f,  -0.5f, 1.5f, 32766.5f, -32766.5f, 7,   4.5f,
                                  -2.5f, 11.5f, 100.5f, -1.5f, 3.5f,  6.5f, -32767,   0.25f,     9.5f};
    blocks.push_back(ties);
    for (const auto& block : blocks) {
        const int n = static_cast<int>(block.size());
        std::vector<std::int16_t> a(block.size()), b(block.size());
        const float stepA = portable.quantiseBlock(block.data(), n, a.data()),
                    stepB = fast.quantiseBlock(block.data(), n, b.data());
        EXPECT_EQ(a, b) << n << " inputs";
        EXPECT_EQ(stepA, stepB) << n << " inputs";
    }
    std::vector<std::int16_t> rounded(ties.size());
    fast.quantiseBlock(ties.data(), static_cast<int>(ties.size()), rounded.data());
    EXPECT_EQ(rounded, (std::vector<std::int16_t>{32767, 2, -4, 0, 0, 2, 32766, -32766, 7, 4, -2, 12, 100, -2, 4, 6,
                                                  -32767, 0, 10}));
}

}  // namespace
}  // namespace tekstush::gpt
