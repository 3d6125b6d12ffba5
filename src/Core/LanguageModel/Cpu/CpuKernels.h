#pragma once
// The few loops the CPU runtime spends its time in, built in portable C++, with AVX2, FMA and F16C, and with
// AVX-VNNI, AVX-512 and VNNI, or AVX-512 alone for the byte products, each for processors that have it
// (chosen at run time, so the program still runs on one that has not). All builds give the same numbers up to
// the order of float additions.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tekstush::gpt {

// A linear map's weights in half precision, one row of `columns` inputs per output, so that a product streams
// each row once whatever the number of cells.
struct HalfRows {
    int rows = 0, columns = 0;
    std::vector<std::uint16_t> halves;

    const std::uint16_t* row(int r) const { return halves.data() + static_cast<std::size_t>(r) * columns; }
};

// The same in 8-bit integers with one scale per row, w(o, i) = scales[o] · q(o, i): half the bytes to stream
// per token again, as reading the weights is what a token's time goes on.
struct ByteRows {
    int rows = 0, columns = 0;
    std::vector<std::int8_t> values;
    std::vector<float> scales;

    const std::int8_t* row(int r) const { return values.data() + static_cast<std::size_t>(r) * columns; }
    // Each row scaled by its largest magnitude to ±127, rounded to nearest.
    static ByteRows of(const HalfRows& w);
};

// The inputs of a product with byte rows, as 16-bit integers with a scale per block of 256 columns, so that
// the product is summed in integers: two products per instruction and no conversion of the weights to
// floats. Made once per product, whatever the number of threads that share its rows.
struct QuantisedInputs {
    static constexpr int block = 256;
    int cells = 0, columns = 0, blocks = 0;
    std::vector<std::int16_t> values;  // cells × columns
    std::vector<float> scales;         // cells × blocks

    void quantise(const float* x, int cells, std::size_t xStride, int columns);
    // The same in parts that threads may share: the shape first, then the cells from ≤ c < to.
    void shape(int cells, int columns);
    void quantiseCells(const float* x, std::size_t xStride, int from, int to);
    const std::int16_t* cell(int c) const { return values.data() + static_cast<std::size_t>(c) * columns; }
    float scale(int c, int b) const { return scales[static_cast<std::size_t>(c) * blocks + b]; }
};

struct CpuKernels {
    const char* name;
    // y[c · yStride + o] = bias[o] + Σᵢ x[c · xStride + i] · w(o, i) for the cells c < cells and the outputs
    // from ≤ o < to; `bias` may be null.
    void (*multiplyRows)(const HalfRows& w, const float* bias, const float* x, int cells, std::size_t xStride, float* y,
                         std::size_t yStride, int from, int to);
    // The same over byte rows, for the cells of `x`; `x` has as many columns as `w`.
    void (*multiplyByteRows)(const ByteRows& w, const float* bias, const QuantisedInputs& x, float* y,
                             std::size_t yStride, int from, int to);
    // out[j] = Σᵢ q[i] · rows[j · stride + i] for j < count and i < width: a query against keys.
    void (*dotRows)(const float* q, const std::uint16_t* rows, std::size_t stride, int count, int width, float* out);
    // y[i] += Σⱼ p[j] · rows[j · stride + i] for j < count and i < width: weights over values.
    void (*addWeightedRows)(const float* p, const std::uint16_t* rows, std::size_t stride, int count, int width,
                            float* y);
    // x[i] = exp(x[i] − shift) (0 for −∞), and their sum.
    float (*exponentiate)(float* x, std::size_t n, float shift);
    void (*halvesToFloats)(const std::uint16_t* in, float* out, std::size_t n);
    // Rounded to nearest even, as floatToHalf.
    void (*floatsToHalves)(const float* in, std::uint16_t* out, std::size_t n);
    // The GELU activation in place, in its tanh form or its erf form.
    void (*gelu)(float* x, std::size_t n, bool tanhForm);
    float (*maximum)(const float* x, std::size_t n);
    // Σ exp(x[i] − shift), and into `ending` the same sum over the i whose continues[i] is 0.
    double (*sumExp)(const float* x, std::size_t n, float shift, const std::uint8_t* continues, double& ending);
    // n ≤ QuantisedInputs::block inputs as 16-bit integers, in steps of their largest magnitude over 32767 (that
    // step returned), rounded to nearest even; an input that is not a number becomes 0. Every build gives the
    // same integers.
    float (*quantiseBlock)(const float* in, int n, std::int16_t* out);
    // dotRows and addWeightedRows for two queries over the same rows, each row read once: in every build, the
    // same numbers as two calls of that build's single ones.
    void (*dotRowsPair)(const float* q1, const float* q2, const std::uint16_t* rows, std::size_t stride, int count,
                        int width, float* out1, float* out2);
    void (*addWeightedRowsPair)(const float* p1, const float* p2, const std::uint16_t* rows, std::size_t stride,
                                int count, int width, float* y1, float* y2);

    static const CpuKernels& portable();
    // The AVX2 build, or null when the processor lacks AVX2, FMA or F16C.
    static const CpuKernels* avx2();
    // The AVX2 build with its many-cell byte products in AVX-VNNI, or null when the processor lacks it.
    static const CpuKernels* avxVnni();
    // The AVX2 build with its byte products in AVX-512 and VNNI, or null when the processor lacks them.
    static const CpuKernels* avx512();
    // The AVX2 build with its few-cell byte products in AVX-512 without VNNI, or null when the processor lacks
    // AVX-512F, BW or VL.
    static const CpuKernels* avx512WithoutVnni();
    // The fastest build this processor runs.
    static const CpuKernels& best();
};

}  // namespace tekstush::gpt
