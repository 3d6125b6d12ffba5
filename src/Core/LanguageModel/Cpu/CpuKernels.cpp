#include "Core/LanguageModel/Cpu/CpuKernels.h"

#include "Platform/ModelRuntime.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tekstush::gpt {
namespace {

// MARK: Portable

void halvesToFloatsPortable(const std::uint16_t* in, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = halfToFloat(in[i]);
}

void floatsToHalvesPortable(const float* in, std::uint16_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = floatToHalf(in[i]);
}

// Eight running sums, as the vector build keeps them.
float dotFloats(const float* a, const float* b, int n) {
    float lanes[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k) lanes[k] += a[i + k] * b[i + k];
    float sum = 0;
    for (; i < n; ++i) sum += a[i] * b[i];
    for (float lane : lanes) sum += lane;
    return sum;
}

void multiplyRowsPortable(const HalfRows& w, const float* bias, const float* x, int cells, std::size_t xStride,
                          float* y, std::size_t yStride, int from, int to) {
    thread_local std::vector<float> row;
    row.resize(static_cast<std::size_t>(w.columns));
    for (int o = from; o < to; ++o) {
        halvesToFloatsPortable(w.row(o), row.data(), row.size());
        const float b = bias ? bias[o] : 0.0f;
        for (int c = 0; c < cells; ++c)
            y[c * yStride + static_cast<std::size_t>(o)] = dotFloats(x + c * xStride, row.data(), w.columns) + b;
    }
}

// A block's sums stay far inside 32 bits: each lane of the vector build adds 2 · 256 / 16 products of at most
// 127 · 32767. Both builds use the same integers, so they differ only in the order of the float additions.
constexpr int inputBlock = QuantisedInputs::block;

void multiplyByteRowsPortable(const ByteRows& w, const float* bias, const QuantisedInputs& in, float* y,
                              std::size_t yStride, int from, int to) {
    const int cells = in.cells;
    for (int o = from; o < to; ++o) {
        const std::int8_t* row = w.row(o);
        const float b = bias ? bias[o] : 0.0f;
        for (int c = 0; c < cells; ++c) {
            const std::int16_t* v = in.cell(c);
            float sum = 0;
            for (int block = 0; block < in.blocks; ++block) {
                std::int32_t part = 0;
                for (int i = block * inputBlock; i < std::min(w.columns, (block + 1) * inputBlock); ++i)
                    part += row[i] * v[i];
                sum += static_cast<float>(part) * in.scale(c, block);
            }
            y[c * yStride + static_cast<std::size_t>(o)] = sum * w.scales[static_cast<std::size_t>(o)] + b;
        }
    }
}

void dotRowsPortable(const float* q, const std::uint16_t* rows, std::size_t stride, int count, int width, float* out) {
    for (int j = 0; j < count; ++j) {
        const std::uint16_t* row = rows + j * stride;
        float sum = 0;
        for (int i = 0; i < width; ++i) sum += q[i] * halfToFloat(row[i]);
        out[j] = sum;
    }
}

void addWeightedRowsPortable(const float* p, const std::uint16_t* rows, std::size_t stride, int count, int width,
                             float* y) {
    for (int j = 0; j < count; ++j)
        if (p[j] != 0)
            for (int i = 0; i < width; ++i) y[i] += p[j] * halfToFloat(rows[j * stride + i]);
}

void dotRowsPairPortable(const float* q1, const float* q2, const std::uint16_t* rows, std::size_t stride, int count,
                         int width, float* out1, float* out2) {
    dotRowsPortable(q1, rows, stride, count, width, out1);
    dotRowsPortable(q2, rows, stride, count, width, out2);
}

void addWeightedRowsPairPortable(const float* p1, const float* p2, const std::uint16_t* rows, std::size_t stride,
                                 int count, int width, float* y1, float* y2) {
    addWeightedRowsPortable(p1, rows, stride, count, width, y1);
    addWeightedRowsPortable(p2, rows, stride, count, width, y2);
}

float exponentiatePortable(float* x, std::size_t n, float shift) {
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += (x[i] = std::exp(x[i] - shift));
    return sum;
}

float geluOf(float x, bool tanhForm) {
    if (tanhForm) return 0.5f * x * (1.0f + std::tanh(0.7978845608028654f * (x + 0.044715f * x * x * x)));
    return 0.5f * x * (1.0f + std::erf(x * 0.7071067811865476f));
}

void geluPortable(float* x, std::size_t n, bool tanhForm) {
    for (std::size_t i = 0; i < n; ++i) x[i] = geluOf(x[i], tanhForm);
}

float maximumPortable(const float* x, std::size_t n) {
    return n ? *std::max_element(x, x + n) : -INFINITY;
}

double sumExpPortable(const float* x, std::size_t n, float shift, const std::uint8_t* continues, double& ending) {
    double total = 0;
    ending = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = std::exp(static_cast<double>(x[i] - shift));
        total += e;
        if (!continues[i]) ending += e;
    }
    return total;
}

float quantiseBlockPortable(const float* in, int n, std::int16_t* out) {
    float largest = 0;
    for (int i = 0; i < n; ++i) largest = std::max(largest, std::abs(in[i]));
    const float inverse = largest > 0 ? 32767.0f / largest : 0.0f;
    // As in ByteRows::of.
    constexpr float round = 12582912.0f;
    for (int i = 0; i < n; ++i) {
        const float v = in[i] * inverse;
        out[i] = static_cast<std::int16_t>(v > -32767.5f && v < 32767.5f ? static_cast<int>((v + round) - round) : 0);
    }
    return largest / 32767.0f;
}

// MARK: AVX2, FMA, F16C

#if defined(__x86_64__)
#define VECTOR __attribute__((target("avx2,fma,f16c")))

VECTOR inline __m256 loadHalves(const std::uint16_t* h) {
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)));
}

VECTOR inline float horizontalSum(__m256 v) {
    const __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)));
}

// exp of eight floats to within a few units in the last place; 0 below −88.
VECTOR inline __m256 exp8(__m256 x) {
    x = _mm256_min_ps(x, _mm256_set1_ps(88.3762626647949f));
    x = _mm256_max_ps(x, _mm256_set1_ps(-88.3762626647949f));
    const __m256 n = _mm256_floor_ps(_mm256_fmadd_ps(x, _mm256_set1_ps(1.44269504088896341f), _mm256_set1_ps(0.5f)));
    x = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), x);
    x = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), x);
    __m256 p = _mm256_set1_ps(1.9875691500e-4f);
    p = _mm256_fmadd_ps(p, x, _mm256_set1_ps(1.3981999507e-3f));
    p = _mm256_fmadd_ps(p, x, _mm256_set1_ps(8.3334519073e-3f));
    p = _mm256_fmadd_ps(p, x, _mm256_set1_ps(4.1665795894e-2f));
    p = _mm256_fmadd_ps(p, x, _mm256_set1_ps(1.6666665459e-1f));
    p = _mm256_fmadd_ps(p, x, _mm256_set1_ps(5.0000001201e-1f));
    p = _mm256_fmadd_ps(p, _mm256_mul_ps(x, x), _mm256_add_ps(x, _mm256_set1_ps(1.0f)));
    const __m256i exponent = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(exponent));
}

// How far ahead of the bytes being read the next are asked for. The processor's own prefetcher stops at each
// 4 KB page and keeps too few reads in flight for one core to stream at memory speed: asking a few rows ahead,
// once per 64 bytes read, took a core's byte product from about half a plain read's speed to nine tenths of it
// (2 to 8 KB did as well). On a processor whose memory answers later when other cores load it, 8 KB took a
// typed token a thirtieth less time than 4 KB, and 16 KB no less. A request past the end of the weights is only
// a hint and never faults.
constexpr std::uintptr_t readAhead = 8192;

VECTOR inline void askAhead(const void* p) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + readAhead), _MM_HINT_T0);
}

// The same for every 64 bytes from p on.
VECTOR inline void askAheadOver(const void* p, std::size_t bytes) {
    for (std::size_t k = 0; k < bytes; k += 64) askAhead(static_cast<const char*>(p) + k);
}

// The first bytes of a range of rows, which nothing asked for ahead: into the second-level cache, as the
// requests outrun the first level's few slots. A product's part starts here, and a token's hundreds of parts
// otherwise each began waiting on memory (a twentieth of one core's product).
VECTOR inline void askForStart(const void* p, std::size_t bytes) {
    const auto* from = static_cast<const char*>(p);
    for (std::size_t k = 0; k < std::min<std::size_t>(bytes, readAhead); k += 64) _mm_prefetch(from + k, _MM_HINT_T1);
}

VECTOR void halvesToFloatsAvx2(const std::uint16_t* in, float* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, loadHalves(in + i));
    for (; i < n; ++i) out[i] = halfToFloat(in[i]);
}

VECTOR void floatsToHalvesAvx2(const float* in, std::uint16_t* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    for (; i < n; ++i) out[i] = floatToHalf(in[i]);
}

VECTOR inline __m256 loadEight(const std::uint16_t* h) {
    return loadHalves(h);
}

inline float valueOf(std::uint16_t h) {
    return halfToFloat(h);
}

inline float scaleOf(const HalfRows&, int) {
    return 1.0f;
}

// C cells against R weight rows: C · R running sums, each weight vector loaded once for all C cells.
template <int C, int R, class Rows>
VECTOR void blockAvx2(const Rows& w, const float* bias, const float* x, std::size_t xStride, float* y,
                      std::size_t yStride, int o) {
    const int n = w.columns;
    __m256 sums[C][R];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) sums[c][r] = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 rows[R];
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) rows[r] = loadEight(w.row(o + r) + i);
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            const __m256 v = _mm256_loadu_ps(x + c * xStride + i);
#pragma GCC unroll 4
            for (int r = 0; r < R; ++r) sums[c][r] = _mm256_fmadd_ps(rows[r], v, sums[c][r]);
        }
    }
    for (int c = 0; c < C; ++c)
        for (int r = 0; r < R; ++r) {
            float sum = horizontalSum(sums[c][r]);
            for (int k = i; k < n; ++k) sum += x[c * xStride + k] * valueOf(w.row(o + r)[k]);
            y[c * yStride + static_cast<std::size_t>(o + r)] = sum * scaleOf(w, o + r) + (bias ? bias[o + r] : 0.0f);
        }
}

template <int C, int R, class Rows>
VECTOR void rowsAvx2(const Rows& w, const float* bias, const float* x, std::size_t xStride, float* y,
                     std::size_t yStride, int from, int to) {
    int o = from;
    for (; o + R <= to; o += R) blockAvx2<C, R>(w, bias, x, xStride, y, yStride, o);
    for (; o < to; ++o) blockAvx2<C, 1>(w, bias, x, xStride, y, yStride, o);
}

template <class Rows>
VECTOR void productAvx2(const Rows& w, const float* bias, const float* x, int cells, std::size_t xStride, float* y,
                        std::size_t yStride, int from, int to) {
    // Rows outermost, a few at a time, so that each is read from memory once and then from the cache for
    // every group of cells.
    constexpr int step = 8;
    for (int o = from; o < to; o += step) {
        const int end = std::min(to, o + step);
        int c = 0;
        for (; c + 4 <= cells; c += 4)
            rowsAvx2<4, 3>(w, bias, x + c * xStride, xStride, y + c * yStride, yStride, o, end);
        switch (cells - c) {
            case 3:
                rowsAvx2<3, 3>(w, bias, x + c * xStride, xStride, y + c * yStride, yStride, o, end);
                break;
            case 2:
                rowsAvx2<2, 4>(w, bias, x + c * xStride, xStride, y + c * yStride, yStride, o, end);
                break;
            case 1:
                rowsAvx2<1, 4>(w, bias, x + c * xStride, xStride, y + c * yStride, yStride, o, end);
                break;
            default:
                break;
        }
    }
}

VECTOR void multiplyRowsAvx2(const HalfRows& w, const float* bias, const float* x, int cells, std::size_t xStride,
                             float* y, std::size_t yStride, int from, int to) {
    productAvx2(w, bias, x, cells, xStride, y, yStride, from, to);
}

// C cells against R byte rows in 16-bit integers: per block, C · R integer sums, each row's sixteen weights
// widened once for all C cells; each block's sums scaled into float sums kept in memory.
template <int C, int R>
VECTOR void byteBlockAvx2(const ByteRows& w, const QuantisedInputs& in, int firstCell, const float* bias, float* y,
                          std::size_t yStride, int o) {
    const int n = w.columns;
    alignas(32) float sums[C][R][8] = {};
    for (int block = 0; block < in.blocks; ++block) {
        const int begin = block * inputBlock, end = std::min(n, begin + inputBlock);
        __m256i parts[C][R];
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c)
#pragma GCC unroll 4
            for (int r = 0; r < R; ++r) parts[c][r] = _mm256_setzero_si256();
        int i = begin;
        for (; i + 16 <= end; i += 16) {
            __m256i rows[R];
#pragma GCC unroll 4
            for (int r = 0; r < R; ++r)
                rows[r] = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w.row(o + r) + i)));
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.cell(firstCell + c) + i));
#pragma GCC unroll 4
                for (int r = 0; r < R; ++r) parts[c][r] = _mm256_add_epi32(parts[c][r], _mm256_madd_epi16(rows[r], v));
            }
        }
        for (int c = 0; c < C; ++c) {
            const __m256 scale = _mm256_set1_ps(in.scale(firstCell + c, block));
            const std::int16_t* v = in.cell(firstCell + c);
            for (int r = 0; r < R; ++r) {
                std::int32_t tail = 0;
                for (int k = i; k < end; ++k) tail += w.row(o + r)[k] * v[k];
                const __m256 part =
                    _mm256_cvtepi32_ps(_mm256_add_epi32(parts[c][r], _mm256_setr_epi32(tail, 0, 0, 0, 0, 0, 0, 0)));
                _mm256_store_ps(sums[c][r], _mm256_fmadd_ps(part, scale, _mm256_load_ps(sums[c][r])));
            }
        }
    }
    for (int c = 0; c < C; ++c)
        for (int r = 0; r < R; ++r)
            y[(firstCell + c) * yStride + static_cast<std::size_t>(o + r)] =
                horizontalSum(_mm256_load_ps(sums[c][r])) * w.scales[static_cast<std::size_t>(o + r)] +
                (bias ? bias[o + r] : 0.0f);
}

template <int C, int R>
VECTOR void byteRowsAvx2(const ByteRows& w, const QuantisedInputs& in, int firstCell, const float* bias, float* y,
                         std::size_t yStride, int from, int to) {
    int o = from;
    for (; o + R <= to; o += R) byteBlockAvx2<C, R>(w, in, firstCell, bias, y, yStride, o);
    for (; o < to; ++o) byteBlockAvx2<C, 1>(w, in, firstCell, bias, y, yStride, o);
}

// Sixteen columns of the row against C cells into their sums.
template <int C>
VECTOR inline void fewCellsStepAvx2(const std::int8_t* row, const QuantisedInputs& in, int i, __m256i (&parts)[C]) {
    const __m256i weights = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)));
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
        parts[c] = _mm256_add_epi32(
            parts[c], _mm256_madd_epi16(weights, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.cell(c) + i))));
}

// C ≤ 4 cells, one row at a time: a product for a typed token has two cells and is bound by reading the
// weights, which streams fastest in one pass through memory (several rows side by side halved the speed).
template <int C>
VECTOR void fewCellsAvx2(const ByteRows& w, const QuantisedInputs& in, const float* bias, float* y, std::size_t yStride,
                         int from, int to) {
    const int n = w.columns;
    if (from < to) askForStart(w.row(from), static_cast<std::size_t>(to - from) * n);
    for (int o = from; o < to; ++o) {
        const std::int8_t* row = w.row(o);
        __m256 sums[C];
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) sums[c] = _mm256_setzero_ps();
        for (int block = 0; block < in.blocks; ++block) {
            const int begin = block * inputBlock, end = std::min(n, begin + inputBlock);
            __m256i parts[C];
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) parts[c] = _mm256_setzero_si256();
            int i = begin;
            for (; i + 64 <= end; i += 64) {
                askAhead(row + i);
#pragma GCC unroll 4
                for (int k = 0; k < 64; k += 16) fewCellsStepAvx2<C>(row, in, i + k, parts);
            }
            for (; i + 16 <= end; i += 16) fewCellsStepAvx2<C>(row, in, i, parts);
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) {
                std::int32_t tail = 0;
                for (int k = i; k < end; ++k) tail += row[k] * in.cell(c)[k];
                const __m256 part =
                    _mm256_cvtepi32_ps(_mm256_add_epi32(parts[c], _mm256_setr_epi32(tail, 0, 0, 0, 0, 0, 0, 0)));
                sums[c] = _mm256_fmadd_ps(part, _mm256_set1_ps(in.scale(c, block)), sums[c]);
            }
        }
        const float scale = w.scales[static_cast<std::size_t>(o)], b = bias ? bias[o] : 0.0f;
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) y[c * yStride + static_cast<std::size_t>(o)] = horizontalSum(sums[c]) * scale + b;
    }
}

VECTOR void multiplyByteRowsAvx2(const ByteRows& w, const float* bias, const QuantisedInputs& in, float* y,
                                 std::size_t yStride, int from, int to) {
    const int cells = in.cells;
    switch (cells) {
        case 1:
            return fewCellsAvx2<1>(w, in, bias, y, yStride, from, to);
        case 2:
            return fewCellsAvx2<2>(w, in, bias, y, yStride, from, to);
        case 3:
            return fewCellsAvx2<3>(w, in, bias, y, yStride, from, to);
        case 4:
            return fewCellsAvx2<4>(w, in, bias, y, yStride, from, to);
        default:
            break;
    }
    // As for half rows: a few rows at a time, read from memory once for every group of cells.
    constexpr int step = 8;
    for (int o = from; o < to; o += step) {
        const int end = std::min(to, o + step);
        int c = 0;
        for (; c + 4 <= cells; c += 4) byteRowsAvx2<4, 2>(w, in, c, bias, y, yStride, o, end);
        switch (cells - c) {
            case 3:
                byteRowsAvx2<3, 3>(w, in, c, bias, y, yStride, o, end);
                break;
            case 2:
                byteRowsAvx2<2, 4>(w, in, c, bias, y, yStride, o, end);
                break;
            case 1:
                byteRowsAvx2<1, 4>(w, in, c, bias, y, yStride, o, end);
                break;
            default:
                break;
        }
    }
}

// The sums of each of four vectors, in order.
VECTOR inline __m128 horizontalSums(__m256 a, __m256 b, __m256 c, __m256 d) {
    const __m256 s = _mm256_hadd_ps(_mm256_hadd_ps(a, b), _mm256_hadd_ps(c, d));
    return _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
}

// One row past the last step of eight.
VECTOR inline float dotRowAvx2(const float* q, const std::uint16_t* row, int width) {
    __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        a = _mm256_fmadd_ps(_mm256_loadu_ps(q + i), loadHalves(row + i), a);
        b = _mm256_fmadd_ps(_mm256_loadu_ps(q + i + 8), loadHalves(row + i + 8), b);
    }
    if (i < width) a = _mm256_fmadd_ps(_mm256_loadu_ps(q + i), loadHalves(row + i), a);
    return horizontalSum(_mm256_add_ps(a, b));
}

VECTOR void dotRowsAvx2(const float* q, const std::uint16_t* rows, std::size_t stride, int count, int width,
                        float* out) {
    if (width % 8 != 0) return dotRowsPortable(q, rows, stride, count, width, out);
    int j = 0;
    // Eight rows at a time, so that eight sums are under way at once and their totals take a few
    // instructions rather than a horizontal sum each.
    for (; j + 8 <= count; j += 8) {
        askAheadOver(rows + j * stride, 8 * stride * sizeof(std::uint16_t));
        __m256 sums[8];
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) sums[r] = _mm256_setzero_ps();
        for (int i = 0; i < width; i += 8) {
            const __m256 query = _mm256_loadu_ps(q + i);
#pragma GCC unroll 8
            for (int r = 0; r < 8; ++r)
                sums[r] = _mm256_fmadd_ps(query, loadHalves(rows + (j + r) * stride + i), sums[r]);
        }
        _mm_storeu_ps(out + j, horizontalSums(sums[0], sums[1], sums[2], sums[3]));
        _mm_storeu_ps(out + j + 4, horizontalSums(sums[4], sums[5], sums[6], sums[7]));
    }
    for (; j < count; ++j) out[j] = dotRowAvx2(q, rows + j * stride, width);
}

// Two queries over the same rows, four rows at a time (each row's sums as in the eight-row step above, whose
// horizontal sums do not depend on the neighbouring rows): the halves are converted once for both.
VECTOR void dotRowsPairAvx2(const float* q1, const float* q2, const std::uint16_t* rows, std::size_t stride, int count,
                            int width, float* out1, float* out2) {
    if (width % 8 != 0) {
        dotRowsAvx2(q1, rows, stride, count, width, out1);
        return dotRowsAvx2(q2, rows, stride, count, width, out2);
    }
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        askAheadOver(rows + j * stride, 8 * stride * sizeof(std::uint16_t));
        for (int half = 0; half < 8; half += 4) {
            __m256 a[4], b[4];
#pragma GCC unroll 4
            for (int r = 0; r < 4; ++r) a[r] = b[r] = _mm256_setzero_ps();
            for (int i = 0; i < width; i += 8) {
                const __m256 first = _mm256_loadu_ps(q1 + i), second = _mm256_loadu_ps(q2 + i);
#pragma GCC unroll 4
                for (int r = 0; r < 4; ++r) {
                    const __m256 h = loadHalves(rows + (j + half + r) * stride + i);
                    a[r] = _mm256_fmadd_ps(first, h, a[r]);
                    b[r] = _mm256_fmadd_ps(second, h, b[r]);
                }
            }
            _mm_storeu_ps(out1 + j + half, horizontalSums(a[0], a[1], a[2], a[3]));
            _mm_storeu_ps(out2 + j + half, horizontalSums(b[0], b[1], b[2], b[3]));
        }
    }
    for (; j < count; ++j) {
        out1[j] = dotRowAvx2(q1, rows + j * stride, width);
        out2[j] = dotRowAvx2(q2, rows + j * stride, width);
    }
}

// Columns from `i`, `Lanes` vectors of them in registers, over every row.
template <int Lanes>
VECTOR void addWeightedColumnsAvx2(const float* p, const std::uint16_t* rows, std::size_t stride, int count, int i,
                                   float* y) {
    __m256 sums[Lanes];
#pragma GCC unroll 8
    for (int k = 0; k < Lanes; ++k) sums[k] = _mm256_loadu_ps(y + i + 8 * k);
    for (int j = 0; j < count; ++j) {
        if (p[j] == 0) continue;
        const __m256 weight = _mm256_set1_ps(p[j]);
        const std::uint16_t* row = rows + j * stride + i;
        askAheadOver(row, Lanes * 8 * sizeof(std::uint16_t));
#pragma GCC unroll 8
        for (int k = 0; k < Lanes; ++k) sums[k] = _mm256_fmadd_ps(weight, loadHalves(row + 8 * k), sums[k]);
    }
#pragma GCC unroll 8
    for (int k = 0; k < Lanes; ++k) _mm256_storeu_ps(y + i + 8 * k, sums[k]);
}

VECTOR void addWeightedRowsAvx2(const float* p, const std::uint16_t* rows, std::size_t stride, int count, int width,
                                float* y) {
    if (width % 8 != 0) return addWeightedRowsPortable(p, rows, stride, count, width, y);
    // A head's 64 columns in one pass where they fit, eight vectors of sums under way at once.
    int i = 0;
    for (; i + 64 <= width; i += 64) addWeightedColumnsAvx2<8>(p, rows, stride, count, i, y);
    for (; i < width; i += 8) addWeightedColumnsAvx2<1>(p, rows, stride, count, i, y);
}

// Columns from `i`, `Lanes` vectors of them for each of two weightings: each sum takes the same steps in the
// same order as in addWeightedColumnsAvx2, a row weighed 0 by one of them still left out of its sums.
template <int Lanes>
VECTOR void addWeightedColumnsPairAvx2(const float* p1, const float* p2, const std::uint16_t* rows, std::size_t stride,
                                       int count, int i, float* y1, float* y2) {
    __m256 a[Lanes], b[Lanes];
#pragma GCC unroll 8
    for (int k = 0; k < Lanes; ++k) {
        a[k] = _mm256_loadu_ps(y1 + i + 8 * k);
        b[k] = _mm256_loadu_ps(y2 + i + 8 * k);
    }
    for (int j = 0; j < count; ++j) {
        const bool first = p1[j] != 0, second = p2[j] != 0;
        if (!first && !second) continue;
        const __m256 w1 = _mm256_set1_ps(p1[j]), w2 = _mm256_set1_ps(p2[j]);
        const std::uint16_t* row = rows + j * stride + i;
        askAheadOver(row, Lanes * 8 * sizeof(std::uint16_t));
        if (first && second) {
#pragma GCC unroll 8
            for (int k = 0; k < Lanes; ++k) {
                const __m256 h = loadHalves(row + 8 * k);
                a[k] = _mm256_fmadd_ps(w1, h, a[k]);
                b[k] = _mm256_fmadd_ps(w2, h, b[k]);
            }
        } else if (first) {
#pragma GCC unroll 8
            for (int k = 0; k < Lanes; ++k) a[k] = _mm256_fmadd_ps(w1, loadHalves(row + 8 * k), a[k]);
        } else {
#pragma GCC unroll 8
            for (int k = 0; k < Lanes; ++k) b[k] = _mm256_fmadd_ps(w2, loadHalves(row + 8 * k), b[k]);
        }
    }
#pragma GCC unroll 8
    for (int k = 0; k < Lanes; ++k) {
        _mm256_storeu_ps(y1 + i + 8 * k, a[k]);
        _mm256_storeu_ps(y2 + i + 8 * k, b[k]);
    }
}

VECTOR void addWeightedRowsPairAvx2(const float* p1, const float* p2, const std::uint16_t* rows, std::size_t stride,
                                    int count, int width, float* y1, float* y2) {
    if (width % 8 != 0) {
        addWeightedRowsAvx2(p1, rows, stride, count, width, y1);
        return addWeightedRowsAvx2(p2, rows, stride, count, width, y2);
    }
    // Half a head's columns a pass: both weightings' sums of all 64 would not fit in the registers.
    int i = 0;
    for (; i + 32 <= width; i += 32) addWeightedColumnsPairAvx2<4>(p1, p2, rows, stride, count, i, y1, y2);
    for (; i < width; i += 8) addWeightedColumnsPairAvx2<1>(p1, p2, rows, stride, count, i, y1, y2);
}

VECTOR float exponentiateAvx2(float* x, std::size_t n, float shift) {
    const __m256 s = _mm256_set1_ps(shift);
    __m256 sum = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 e = exp8(_mm256_sub_ps(_mm256_loadu_ps(x + i), s));
        _mm256_storeu_ps(x + i, e);
        sum = _mm256_add_ps(sum, e);
    }
    return horizontalSum(sum) + exponentiatePortable(x + i, n - i, shift);
}

VECTOR void geluAvx2(float* x, std::size_t n, bool tanhForm) {
    if (!tanhForm) return geluPortable(x, n, false);
    std::size_t i = 0;
    // 0.5 · x · (1 + tanh u) = x − x / (exp(2u) + 1)
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        const __m256 cube = _mm256_mul_ps(_mm256_mul_ps(v, v), v);
        const __m256 u =
            _mm256_mul_ps(_mm256_set1_ps(2 * 0.7978845608028654f), _mm256_fmadd_ps(cube, _mm256_set1_ps(0.044715f), v));
        const __m256 e = _mm256_add_ps(exp8(u), _mm256_set1_ps(1.0f));
        _mm256_storeu_ps(x + i, _mm256_sub_ps(v, _mm256_div_ps(v, e)));
    }
    for (; i < n; ++i) x[i] = geluOf(x[i], true);
}

VECTOR float maximumAvx2(const float* x, std::size_t n) {
    if (n < 8) return maximumPortable(x, n);
    __m256 top = _mm256_loadu_ps(x);
    std::size_t i = 8;
    for (; i + 8 <= n; i += 8) top = _mm256_max_ps(top, _mm256_loadu_ps(x + i));
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, top);
    float result = *std::max_element(lanes, lanes + 8);
    for (; i < n; ++i) result = std::max(result, x[i]);
    return result;
}

VECTOR inline __m256d widen(__m256d sum, __m256 v) {
    sum = _mm256_add_pd(sum, _mm256_cvtps_pd(_mm256_castps256_ps128(v)));
    return _mm256_add_pd(sum, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
}

VECTOR double sumExpAvx2(const float* x, std::size_t n, float shift, const std::uint8_t* continues, double& ending) {
    const __m256 s = _mm256_set1_ps(shift);
    __m256d total = _mm256_setzero_pd(), ends = _mm256_setzero_pd();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 e = exp8(_mm256_sub_ps(_mm256_loadu_ps(x + i), s));
        const __m256i flags = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(continues + i)));
        const __m256 ends8 = _mm256_and_ps(e, _mm256_castsi256_ps(_mm256_cmpeq_epi32(flags, _mm256_setzero_si256())));
        total = widen(total, e);
        ends = widen(ends, ends8);
    }
    alignas(32) double t[4], d[4];
    _mm256_store_pd(t, total);
    _mm256_store_pd(d, ends);
    double tail = 0;
    const double sum = sumExpPortable(x + i, n - i, shift, continues + i, tail);
    ending = d[0] + d[1] + d[2] + d[3] + tail;
    return t[0] + t[1] + t[2] + t[3] + sum;
}

// Eight inputs times `scale` rounded to integers, 0 where the product is not inside (low, high).
VECTOR inline __m256i stepsOf(const float* in, __m256 scale, __m256 low, __m256 high) {
    const __m256 v = _mm256_mul_ps(_mm256_loadu_ps(in), scale);
    const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(v, low, _CMP_GT_OQ), _mm256_cmp_ps(v, high, _CMP_LT_OQ));
    return _mm256_and_si256(_mm256_cvtps_epi32(v), _mm256_castps_si256(inside));
}

VECTOR float quantiseBlockAvx2(const float* in, int n, std::int16_t* out) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 top = _mm256_setzero_ps();
    int i = 0;
    // maxps keeps its second operand where the first is not a number, as std::max keeps the largest so far.
    for (; i + 8 <= n; i += 8) top = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(in + i), magnitude), top);
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, top);
    float largest = 0;
    for (float lane : lanes) largest = std::max(largest, lane);
    for (; i < n; ++i) largest = std::max(largest, std::abs(in[i]));
    const float inverse = largest > 0 ? 32767.0f / largest : 0.0f;
    // The conversion rounds to nearest even, as adding and taking away 1.5 · 2²³ does; no addition follows the
    // product, so none can be fused with it into a differently rounded one.
    const __m256 scale = _mm256_set1_ps(inverse), low = _mm256_set1_ps(-32767.5f), high = _mm256_set1_ps(32767.5f);
    for (i = 0; i + 16 <= n; i += 16) {
        // packs interleaves the two vectors' 128-bit halves; the permutation puts them back in order.
        const __m256i packed =
            _mm256_packs_epi32(stepsOf(in + i, scale, low, high), stepsOf(in + i + 8, scale, low, high));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    for (; i < n; ++i) {
        const float v = in[i] * inverse;
        out[i] = static_cast<std::int16_t>(v > -32767.5f && v < 32767.5f ? _mm_cvtss_si32(_mm_set_ss(v)) : 0);
    }
    return largest / 32767.0f;
}

#undef VECTOR

// MARK: AVX-512 with VNNI

// The byte products only, the rest as in the AVX2 build: one instruction multiplies 32 pairs of 16-bit
// integers and adds them into the sums, where AVX2 takes two for 16, and the weights are widened 32 at once.
// Both keep the same integer sums per block of inputs.
#define WIDE __attribute__((target("avx2,fma,f16c,avx512f,avx512bw,avx512vl,avx512vnni")))
// The loads, widening and sums that the build without VNNI shares.
#define WIDE_ONLY __attribute__((target("avx2,fma,f16c,avx512f,avx512bw,avx512vl")))

// The first `left` of 32 columns.
WIDE_ONLY inline __mmask32 firstOf32(int left) {
    return left >= 32 ? ~__mmask32{0} : (__mmask32{1} << left) - 1;
}

WIDE_ONLY inline __m512i widenedWeights(const std::int8_t* row, __mmask32 columns) {
    return _mm512_cvtepi8_epi16(_mm256_maskz_loadu_epi8(columns, row));
}

// The plain intrinsics fill their unused operand with an undefined value, which GCC 12 warns about.
WIDE_ONLY inline __m512 floatsOf(__m512i v) {
    return _mm512_maskz_cvtepi32_ps(~__mmask16{0}, v);
}

WIDE_ONLY inline float sumOf(__m512 v) {
    const __m512d both = _mm512_castps_pd(v);
    return horizontalSum(_mm256_add_ps(_mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, both, 0)),
                                       _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, both, 1))));
}

WIDE_ONLY inline __m512i inputsOf(const std::int16_t* cell, __mmask32 columns) {
    return _mm512_maskz_loadu_epi16(columns, cell);
}

// As fewCellsAvx2, with two sums per cell so that each multiply waits on the one before it half as often. Only
// products of several cells ask for their rows ahead: they took a tenth less time so, while the one-cell product
// (the vocabulary's) streams as fast without and lost a fiftieth to the requests.
template <int C>
WIDE void fewCellsWide(const ByteRows& w, const QuantisedInputs& in, const float* bias, float* y, std::size_t yStride,
                       int from, int to) {
    const int n = w.columns;
    if (C > 1 && from < to) askForStart(w.row(from), static_cast<std::size_t>(to - from) * n);
    for (int o = from; o < to; ++o) {
        const std::int8_t* row = w.row(o);
        __m512 sums[C];
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) sums[c] = _mm512_setzero_ps();
        for (int block = 0; block < in.blocks; ++block) {
            const int begin = block * inputBlock, end = std::min(n, begin + inputBlock);
            __m512i even[C], odd[C];
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) even[c] = odd[c] = _mm512_setzero_si512();
            int i = begin;
            for (; i + 64 <= end; i += 64) {
                if (C > 1) askAhead(row + i);
                const __m512i first =
                    _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i)));
                const __m512i second =
                    _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i + 32)));
#pragma GCC unroll 4
                for (int c = 0; c < C; ++c) {
                    even[c] = _mm512_dpwssd_epi32(even[c], first, _mm512_loadu_si512(in.cell(c) + i));
                    odd[c] = _mm512_dpwssd_epi32(odd[c], second, _mm512_loadu_si512(in.cell(c) + i + 32));
                }
            }
            for (; i < end; i += 32) {
                const __mmask32 columns = firstOf32(end - i);
                const __m512i weights = widenedWeights(row + i, columns);
#pragma GCC unroll 4
                for (int c = 0; c < C; ++c)
                    even[c] = _mm512_dpwssd_epi32(even[c], weights, inputsOf(in.cell(c) + i, columns));
            }
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c)
                sums[c] = _mm512_fmadd_ps(floatsOf(_mm512_add_epi32(even[c], odd[c])),
                                          _mm512_set1_ps(in.scale(c, block)), sums[c]);
        }
        const float scale = w.scales[static_cast<std::size_t>(o)], b = bias ? bias[o] : 0.0f;
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) y[c * yStride + static_cast<std::size_t>(o)] = sumOf(sums[c]) * scale + b;
    }
}

// 32 columns of C cells against R rows into their sums.
template <int C, int R>
WIDE inline void byteStepWide(const ByteRows& w, const QuantisedInputs& in, int firstCell, int o, int i,
                              __mmask32 columns, __m512i (&parts)[C][R]) {
    __m512i rows[R];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) rows[r] = widenedWeights(w.row(o + r) + i, columns);
#pragma GCC unroll 8
    for (int c = 0; c < C; ++c) {
        const __m512i v = inputsOf(in.cell(firstCell + c) + i, columns);
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) parts[c][r] = _mm512_dpwssd_epi32(parts[c][r], rows[r], v);
    }
}

// C cells against R rows, as byteBlockAvx2: the integer sums in registers, their scaled floats in memory.
template <int C, int R>
WIDE void byteBlockWide(const ByteRows& w, const QuantisedInputs& in, int firstCell, const float* bias, float* y,
                        std::size_t yStride, int o) {
    const int n = w.columns;
    alignas(64) float sums[C][R][16];
    for (auto& cell : sums)
        for (auto& row : cell) _mm512_store_ps(row, _mm512_setzero_ps());
    for (int block = 0; block < in.blocks; ++block) {
        const int begin = block * inputBlock, end = std::min(n, begin + inputBlock);
        __m512i parts[C][R];
#pragma GCC unroll 8
        for (int c = 0; c < C; ++c)
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) parts[c][r] = _mm512_setzero_si512();
        int i = begin;
        for (; i + 32 <= end; i += 32) byteStepWide<C, R>(w, in, firstCell, o, i, ~__mmask32{0}, parts);
        if (i < end) byteStepWide<C, R>(w, in, firstCell, o, i, firstOf32(end - i), parts);
#pragma GCC unroll 8
        for (int c = 0; c < C; ++c) {
            const __m512 scale = _mm512_set1_ps(in.scale(firstCell + c, block));
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                _mm512_store_ps(sums[c][r], _mm512_fmadd_ps(floatsOf(parts[c][r]), scale, _mm512_load_ps(sums[c][r])));
            }
        }
    }
    for (int c = 0; c < C; ++c)
        for (int r = 0; r < R; ++r)
            y[(firstCell + c) * yStride + static_cast<std::size_t>(o + r)] =
                sumOf(_mm512_load_ps(sums[c][r])) * w.scales[static_cast<std::size_t>(o + r)] +
                (bias ? bias[o + r] : 0.0f);
}

template <int C, int R>
WIDE void byteRowsWide(const ByteRows& w, const QuantisedInputs& in, int firstCell, const float* bias, float* y,
                       std::size_t yStride, int from, int to) {
    int o = from;
    for (; o + R <= to; o += R) byteBlockWide<C, R>(w, in, firstCell, bias, y, yStride, o);
    for (; o < to; ++o) byteBlockWide<C, 1>(w, in, firstCell, bias, y, yStride, o);
}

WIDE void multiplyByteRowsWide(const ByteRows& w, const float* bias, const QuantisedInputs& in, float* y,
                               std::size_t yStride, int from, int to) {
    const int cells = in.cells;
    switch (cells) {
        case 1:
            return fewCellsWide<1>(w, in, bias, y, yStride, from, to);
        case 2:
            return fewCellsWide<2>(w, in, bias, y, yStride, from, to);
        case 3:
            return fewCellsWide<3>(w, in, bias, y, yStride, from, to);
        case 4:
            return fewCellsWide<4>(w, in, bias, y, yStride, from, to);
        default:
            break;
    }
    constexpr int step = 8;
    for (int o = from; o < to; o += step) {
        const int end = std::min(to, o + step);
        int c = 0;
        for (; c + 4 <= cells; c += 4) byteRowsWide<4, 4>(w, in, c, bias, y, yStride, o, end);
        switch (cells - c) {
            case 3:
                byteRowsWide<3, 2>(w, in, c, bias, y, yStride, o, end);
                break;
            case 2:
                byteRowsWide<2, 4>(w, in, c, bias, y, yStride, o, end);
                break;
            case 1:
                byteRowsWide<1, 4>(w, in, c, bias, y, yStride, o, end);
                break;
            default:
                break;
        }
    }
}

#undef WIDE

// MARK: AVX-512 without VNNI

// For processors with AVX-512 but not its VNNI: the few-cell byte products, which stream the weights, in
// 512-bit vectors. A multiply and an add per 32 columns where AVX2 takes two each per 16 leave the core
// room for more reads in flight: about a fifth faster than the AVX2 build here. The rest as in the AVX2 build.

// 32 columns of the row against C cells into their sums.
template <int C>
WIDE_ONLY inline void fewCellsStepAvx512(const std::int8_t* row, const QuantisedInputs& in, int i, __mmask32 columns,
                                         __m512i (&parts)[C]) {
    const __m512i weights = widenedWeights(row + i, columns);
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
        parts[c] = _mm512_add_epi32(parts[c], _mm512_madd_epi16(weights, inputsOf(in.cell(c) + i, columns)));
}

template <int C>
WIDE_ONLY void fewCellsAvx512(const ByteRows& w, const QuantisedInputs& in, const float* bias, float* y,
                              std::size_t yStride, int from, int to) {
    const int n = w.columns;
    if (from < to) askForStart(w.row(from), static_cast<std::size_t>(to - from) * n);
    for (int o = from; o < to; ++o) {
        const std::int8_t* row = w.row(o);
        __m512 sums[C];
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) sums[c] = _mm512_setzero_ps();
        for (int block = 0; block < in.blocks; ++block) {
            const int begin = block * inputBlock, end = std::min(n, begin + inputBlock);
            __m512i parts[C];
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) parts[c] = _mm512_setzero_si512();
            int i = begin;
            for (; i + 64 <= end; i += 64) {
                askAhead(row + i);
                fewCellsStepAvx512<C>(row, in, i, ~__mmask32{0}, parts);
                fewCellsStepAvx512<C>(row, in, i + 32, ~__mmask32{0}, parts);
            }
            for (; i < end; i += 32) fewCellsStepAvx512<C>(row, in, i, firstOf32(end - i), parts);
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c)
                sums[c] = _mm512_fmadd_ps(floatsOf(parts[c]), _mm512_set1_ps(in.scale(c, block)), sums[c]);
        }
        const float scale = w.scales[static_cast<std::size_t>(o)], b = bias ? bias[o] : 0.0f;
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) y[c * yStride + static_cast<std::size_t>(o)] = sumOf(sums[c]) * scale + b;
    }
}

WIDE_ONLY void multiplyByteRowsAvx512(const ByteRows& w, const float* bias, const QuantisedInputs& in, float* y,
                                      std::size_t yStride, int from, int to) {
    switch (in.cells) {
        case 1:
            return fewCellsAvx512<1>(w, in, bias, y, yStride, from, to);
        case 2:
            return fewCellsAvx512<2>(w, in, bias, y, yStride, from, to);
        case 3:
            return fewCellsAvx512<3>(w, in, bias, y, yStride, from, to);
        case 4:
            return fewCellsAvx512<4>(w, in, bias, y, yStride, from, to);
        default:
            return multiplyByteRowsAvx2(w, bias, in, y, yStride, from, to);
    }
}

// MARK: Attention in AVX-512

// For both 512-bit builds: a head's 64 columns are four vectors, so the values are read in one pass where AVX2
// takes two for a pair of weightings, and the keys take half the multiplications. Each value sum takes the same
// steps in the same order as in the AVX2 build; each key row has one vector of sums, reduced as there.

WIDE_ONLY inline __m512 loadSixteen(const std::uint16_t* h) {
    // Masked, as GCC 12 warns of the undefined operand of the plain one.
    return _mm512_maskz_cvtph_ps(~__mmask16{0}, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h)));
}

WIDE_ONLY inline __m256 halvesAdded(__m512 v) {
    const __m512d both = _mm512_castps_pd(v);
    return _mm256_add_ps(_mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, both, 0)),
                         _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, both, 1)));
}

// Q queries against the rows from j on, eight of them or one; a row's sum is the same in either.
template <int Q, int R>
WIDE_ONLY void dotRowsStepWide(const float* const* q, const std::uint16_t* rows, std::size_t stride, int width,
                               float* const* out, int j) {
    __m512 sums[Q][R];
#pragma GCC unroll 8
    for (int k = 0; k < Q; ++k)
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) sums[k][r] = _mm512_setzero_ps();
    for (int i = 0; i < width; i += 16) {
        __m512 query[Q];
#pragma GCC unroll 2
        for (int k = 0; k < Q; ++k) query[k] = _mm512_loadu_ps(q[k] + i);
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const __m512 h = loadSixteen(rows + (j + r) * stride + i);
#pragma GCC unroll 2
            for (int k = 0; k < Q; ++k) sums[k][r] = _mm512_fmadd_ps(query[k], h, sums[k][r]);
        }
    }
#pragma GCC unroll 2
    for (int k = 0; k < Q; ++k) {
        if constexpr (R == 8) {
            _mm_storeu_ps(out[k] + j, horizontalSums(halvesAdded(sums[k][0]), halvesAdded(sums[k][1]),
                                                     halvesAdded(sums[k][2]), halvesAdded(sums[k][3])));
            _mm_storeu_ps(out[k] + j + 4, horizontalSums(halvesAdded(sums[k][4]), halvesAdded(sums[k][5]),
                                                         halvesAdded(sums[k][6]), halvesAdded(sums[k][7])));
        } else {
            const __m256 s = halvesAdded(sums[k][0]);
            out[k][j] = _mm_cvtss_f32(horizontalSums(s, s, s, s));
        }
    }
}

template <int Q>
WIDE_ONLY void dotRowsOfWide(const float* const* q, const std::uint16_t* rows, std::size_t stride, int count, int width,
                             float* const* out) {
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        askAheadOver(rows + j * stride, 8 * stride * sizeof(std::uint16_t));
        dotRowsStepWide<Q, 8>(q, rows, stride, width, out, j);
    }
    for (; j < count; ++j) dotRowsStepWide<Q, 1>(q, rows, stride, width, out, j);
}

WIDE_ONLY void dotRowsWide(const float* q, const std::uint16_t* rows, std::size_t stride, int count, int width,
                           float* out) {
    if (width % 16 != 0) return dotRowsAvx2(q, rows, stride, count, width, out);
    const float* queries[] = {q};
    float* outs[] = {out};
    dotRowsOfWide<1>(queries, rows, stride, count, width, outs);
}

WIDE_ONLY void dotRowsPairWide(const float* q1, const float* q2, const std::uint16_t* rows, std::size_t stride,
                               int count, int width, float* out1, float* out2) {
    if (width % 16 != 0) return dotRowsPairAvx2(q1, q2, rows, stride, count, width, out1, out2);
    const float* queries[] = {q1, q2};
    float* outs[] = {out1, out2};
    dotRowsOfWide<2>(queries, rows, stride, count, width, outs);
}

// Columns from `i`, `Lanes` vectors of them for each of Q weightings, over every row; a row a weighting
// weighs 0 is left out of its sums.
template <int Q, int Lanes>
WIDE_ONLY void addWeightedColumnsWide(const float* const* p, const std::uint16_t* rows, std::size_t stride, int count,
                                      int i, float* const* y) {
    __m512 sums[Q][Lanes];
#pragma GCC unroll 2
    for (int k = 0; k < Q; ++k)
#pragma GCC unroll 4
        for (int l = 0; l < Lanes; ++l) sums[k][l] = _mm512_loadu_ps(y[k] + i + 16 * l);
    for (int j = 0; j < count; ++j) {
        bool used[Q];
        bool any = false;
#pragma GCC unroll 2
        for (int k = 0; k < Q; ++k) any |= used[k] = p[k][j] != 0;
        if (!any) continue;
        const std::uint16_t* row = rows + j * stride + i;
        askAheadOver(row, Lanes * 16 * sizeof(std::uint16_t));
        __m512 h[Lanes];
#pragma GCC unroll 4
        for (int l = 0; l < Lanes; ++l) h[l] = loadSixteen(row + 16 * l);
#pragma GCC unroll 2
        for (int k = 0; k < Q; ++k) {
            if (!used[k]) continue;
            const __m512 weight = _mm512_set1_ps(p[k][j]);
#pragma GCC unroll 4
            for (int l = 0; l < Lanes; ++l) sums[k][l] = _mm512_fmadd_ps(weight, h[l], sums[k][l]);
        }
    }
#pragma GCC unroll 2
    for (int k = 0; k < Q; ++k)
#pragma GCC unroll 4
        for (int l = 0; l < Lanes; ++l) _mm512_storeu_ps(y[k] + i + 16 * l, sums[k][l]);
}

template <int Q>
WIDE_ONLY void addWeightedRowsOfWide(const float* const* p, const std::uint16_t* rows, std::size_t stride, int count,
                                     int width, float* const* y) {
    int i = 0;
    for (; i + 64 <= width; i += 64) addWeightedColumnsWide<Q, 4>(p, rows, stride, count, i, y);
    for (; i < width; i += 16) addWeightedColumnsWide<Q, 1>(p, rows, stride, count, i, y);
}

WIDE_ONLY void addWeightedRowsWide(const float* p, const std::uint16_t* rows, std::size_t stride, int count, int width,
                                   float* y) {
    if (width % 16 != 0) return addWeightedRowsAvx2(p, rows, stride, count, width, y);
    const float* weightings[] = {p};
    float* ys[] = {y};
    addWeightedRowsOfWide<1>(weightings, rows, stride, count, width, ys);
}

WIDE_ONLY void addWeightedRowsPairWide(const float* p1, const float* p2, const std::uint16_t* rows, std::size_t stride,
                                       int count, int width, float* y1, float* y2) {
    if (width % 16 != 0) return addWeightedRowsPairAvx2(p1, p2, rows, stride, count, width, y1, y2);
    const float* weightings[] = {p1, p2};
    float* ys[] = {y1, y2};
    addWeightedRowsOfWide<2>(weightings, rows, stride, count, width, ys);
}

#undef WIDE_ONLY

// MARK: AVX2 with AVX-VNNI

// For processors with VNNI on 256-bit vectors but no AVX-512: the many-cell byte products multiply and add
// in one instruction; the few-cell ones, bound by reading the weights, stay as in the AVX2 build.
#define VNNI __attribute__((target("avx2,fma,f16c,avxvnni")))

template <int C, int R>
VNNI void byteBlockVnni(const ByteRows& w, const QuantisedInputs& in, int firstCell, const float* bias, float* y,
                        std::size_t yStride, int o) {
    const int n = w.columns;
    alignas(32) float sums[C][R][8];
    for (auto& cell : sums)
        for (auto& row : cell) _mm256_store_ps(row, _mm256_setzero_ps());
    for (int block = 0; block < in.blocks; ++block) {
        const int begin = block * inputBlock, end = std::min(n, begin + inputBlock);
        __m256i parts[C][R];
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c)
#pragma GCC unroll 4
            for (int r = 0; r < R; ++r) parts[c][r] = _mm256_setzero_si256();
        int i = begin;
        for (; i + 16 <= end; i += 16) {
            __m256i rows[R];
#pragma GCC unroll 4
            for (int r = 0; r < R; ++r)
                rows[r] = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w.row(o + r) + i)));
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.cell(firstCell + c) + i));
#pragma GCC unroll 4
                for (int r = 0; r < R; ++r) parts[c][r] = _mm256_dpwssd_avx_epi32(parts[c][r], rows[r], v);
            }
        }
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            const __m256 scale = _mm256_set1_ps(in.scale(firstCell + c, block));
            const std::int16_t* v = in.cell(firstCell + c);
#pragma GCC unroll 4
            for (int r = 0; r < R; ++r) {
                std::int32_t tail = 0;
                for (int k = i; k < end; ++k) tail += w.row(o + r)[k] * v[k];
                const __m256 part =
                    _mm256_cvtepi32_ps(_mm256_add_epi32(parts[c][r], _mm256_setr_epi32(tail, 0, 0, 0, 0, 0, 0, 0)));
                _mm256_store_ps(sums[c][r], _mm256_fmadd_ps(part, scale, _mm256_load_ps(sums[c][r])));
            }
        }
    }
    for (int c = 0; c < C; ++c)
        for (int r = 0; r < R; ++r)
            y[(firstCell + c) * yStride + static_cast<std::size_t>(o + r)] =
                horizontalSum(_mm256_load_ps(sums[c][r])) * w.scales[static_cast<std::size_t>(o + r)] +
                (bias ? bias[o + r] : 0.0f);
}

template <int C, int R>
VNNI void byteRowsVnni(const ByteRows& w, const QuantisedInputs& in, int firstCell, const float* bias, float* y,
                       std::size_t yStride, int from, int to) {
    int o = from;
    for (; o + R <= to; o += R) byteBlockVnni<C, R>(w, in, firstCell, bias, y, yStride, o);
    for (; o < to; ++o) byteBlockVnni<C, 1>(w, in, firstCell, bias, y, yStride, o);
}

VNNI void multiplyByteRowsVnni(const ByteRows& w, const float* bias, const QuantisedInputs& in, float* y,
                               std::size_t yStride, int from, int to) {
    const int cells = in.cells;
    if (cells <= 4) return multiplyByteRowsAvx2(w, bias, in, y, yStride, from, to);
    constexpr int step = 8;
    for (int o = from; o < to; o += step) {
        const int end = std::min(to, o + step);
        int c = 0;
        for (; c + 4 <= cells; c += 4) byteRowsVnni<4, 3>(w, in, c, bias, y, yStride, o, end);
        switch (cells - c) {
            case 3:
                byteRowsVnni<3, 3>(w, in, c, bias, y, yStride, o, end);
                break;
            case 2:
                byteRowsVnni<2, 4>(w, in, c, bias, y, yStride, o, end);
                break;
            case 1:
                byteRowsVnni<1, 4>(w, in, c, bias, y, yStride, o, end);
                break;
            default:
                break;
        }
    }
}

#undef VNNI

#if defined(__clang__) && __clang_major__ < 17
// Older clang knows no "f16c" feature name; the bit is read from cpuid instead (leaf 1, ECX bit 29).
bool cpuHasF16C() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
}
#else
bool cpuHasF16C() {
    return __builtin_cpu_supports("f16c");
}
#endif

bool cpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && cpuHasF16C();
}

// The wider builds differ from the AVX2 one only in the byte-row product.
constexpr CpuKernels withByteRows(CpuKernels kernels, const char* name,
                                  decltype(CpuKernels::multiplyByteRows) product) {
    kernels.name = name;
    kernels.multiplyByteRows = product;
    return kernels;
}

constexpr CpuKernels avx2Kernels{"avx2",
                                 multiplyRowsAvx2,
                                 multiplyByteRowsAvx2,
                                 dotRowsAvx2,
                                 addWeightedRowsAvx2,
                                 exponentiateAvx2,
                                 halvesToFloatsAvx2,
                                 floatsToHalvesAvx2,
                                 geluAvx2,
                                 maximumAvx2,
                                 sumExpAvx2,
                                 quantiseBlockAvx2,
                                 dotRowsPairAvx2,
                                 addWeightedRowsPairAvx2};

// Leaf 7, sub-leaf 1, EAX bit 4; read directly, as not every compiler's feature names include it.
bool cpuHasAvxVnni() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return cpuHasAvx2() && __get_cpuid_count(7, 1, &a, &b, &c, &d) && (a & (1u << 4)) != 0;
}

constexpr CpuKernels avxVnniKernels = withByteRows(avx2Kernels, "avxvnni", multiplyByteRowsVnni);

bool cpuHasAvx512() {
    return cpuHasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
}

bool cpuHasAvx512Vnni() {
    return cpuHasAvx512() && __builtin_cpu_supports("avx512vnni");
}

// Both 512-bit builds share their attention loops.
constexpr CpuKernels withWideAttention(CpuKernels kernels) {
    kernels.dotRows = dotRowsWide;
    kernels.addWeightedRows = addWeightedRowsWide;
    kernels.dotRowsPair = dotRowsPairWide;
    kernels.addWeightedRowsPair = addWeightedRowsPairWide;
    return kernels;
}

constexpr CpuKernels avx512WithoutVnniKernels =
    withWideAttention(withByteRows(avx2Kernels, "avx512bw", multiplyByteRowsAvx512));

constexpr CpuKernels avx512Kernels = withWideAttention(withByteRows(avx2Kernels, "avx512", multiplyByteRowsWide));
#endif

const CpuKernels portableKernels{"portable",
                                 multiplyRowsPortable,
                                 multiplyByteRowsPortable,
                                 dotRowsPortable,
                                 addWeightedRowsPortable,
                                 exponentiatePortable,
                                 halvesToFloatsPortable,
                                 floatsToHalvesPortable,
                                 geluPortable,
                                 maximumPortable,
                                 sumExpPortable,
                                 quantiseBlockPortable,
                                 dotRowsPairPortable,
                                 addWeightedRowsPairPortable};

}  // namespace

ByteRows ByteRows::of(const HalfRows& w) {
    ByteRows b{w.rows, w.columns, std::vector<std::int8_t>(w.halves.size()),
               std::vector<float>(static_cast<std::size_t>(w.rows))};
    const CpuKernels& kernels = CpuKernels::best();
    std::vector<float> row(static_cast<std::size_t>(w.columns));
    for (int r = 0; r < w.rows; ++r) {
        kernels.halvesToFloats(w.row(r), row.data(), row.size());
        float largest = 0;
        for (float v : row) largest = std::max(largest, std::abs(v));
        const float inverse = largest > 0 ? 127.0f / largest : 0.0f;
        std::int8_t* out = b.values.data() + static_cast<std::size_t>(r) * w.columns;
        // Adding and taking away 1.5 · 2²³ rounds to the nearest integer, ties to even, in a loop the compiler
        // keeps in vectors; a weight that is not a number (a damaged file) becomes 0 rather than undefined.
        constexpr float round = 12582912.0f;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const float v = row[i] * inverse;
            out[i] = static_cast<std::int8_t>(v > -127.5f && v < 127.5f ? static_cast<int>((v + round) - round) : 0);
        }
        b.scales[static_cast<std::size_t>(r)] = largest / 127.0f;
    }
    return b;
}

void QuantisedInputs::quantise(const float* x, int count, std::size_t xStride, int width) {
    shape(count, width);
    quantiseCells(x, xStride, 0, count);
}

void QuantisedInputs::shape(int count, int width) {
    cells = count, columns = width, blocks = (width + block - 1) / block;
    values.resize(static_cast<std::size_t>(cells) * columns);
    scales.resize(static_cast<std::size_t>(cells) * blocks);
}

void QuantisedInputs::quantiseCells(const float* x, std::size_t xStride, int from, int to) {
    static const auto quantiseBlock = CpuKernels::best().quantiseBlock;
    for (int c = from; c < to; ++c)
        for (int b = 0; b < blocks; ++b)
            scales[static_cast<std::size_t>(c) * blocks + b] =
                quantiseBlock(x + c * xStride + b * block, std::min(block, columns - b * block),
                              values.data() + static_cast<std::size_t>(c) * columns + b * block);
}

const CpuKernels& CpuKernels::portable() {
    return portableKernels;
}

const CpuKernels* CpuKernels::avx2() {
#if defined(__x86_64__)
    static const bool has = cpuHasAvx2();
    return has ? &avx2Kernels : nullptr;
#else
    return nullptr;
#endif
}

const CpuKernels* CpuKernels::avx512() {
#if defined(__x86_64__)
    static const bool has = cpuHasAvx512Vnni();
    return has ? &avx512Kernels : nullptr;
#else
    return nullptr;
#endif
}

const CpuKernels* CpuKernels::avx512WithoutVnni() {
#if defined(__x86_64__)
    static const bool has = cpuHasAvx512();
    return has ? &avx512WithoutVnniKernels : nullptr;
#else
    return nullptr;
#endif
}

const CpuKernels* CpuKernels::avxVnni() {
#if defined(__x86_64__)
    static const bool has = cpuHasAvxVnni();
    return has ? &avxVnniKernels : nullptr;
#else
    return nullptr;
#endif
}

const CpuKernels& CpuKernels::best() {
    const CpuKernels* fast = avx512()              ? avx512()
                             : avxVnni()           ? avxVnni()
                             : avx512WithoutVnni() ? avx512WithoutVnni()
                                                   : avx2();
    return fast ? *fast : portable();
}

}  // namespace tekstush::gpt
