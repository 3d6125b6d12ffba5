// Kind detection and the sensitive-content filter run on the main thread for every copy: each call must
// stay under 5 ms, whatever the text.
#include "Core/Clipboard/ContentFilter.h"
#include "Core/Clipboard/ContentKind.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tekstush;

namespace {

// Times detectContentKind and ContentFilter::match over the same generated texts: about one
// mebibyte of single-line JSON, about one mebibyte of prose in short lines, and eight small inputs
// that are hard on patterns. Each benchmark builds its text before the timing loop, so only the
// call under test is measured. Nothing here compares a time with the limit; the figures are only
// reported, in milliseconds.
constexpr std::size_t mebibyte = 1 << 20;

std::u16string oneLineJson() {
    std::u16string text = u"[";
    // Sizes are counted in bytes: a char16_t takes two, so the loop ends at the first record that
    // brings the text to 524,288 units or more.
    for (int i = 0; text.size() * 2 < mebibyte; ++i) {
        // No comma before the first record, so the array stays well-formed.
        if (i) text += u",";
        text += u"{\"id\":" + std::u16string(1, u'0' + i % 10) +
                u",\"name\":\"Иван "
                u"Петров\",\"email\":\"ivan@example.com\",\"tags\":[\"a\",\"b\"],\"note\":\"skip_live_and_eyJ\"}";
    }
    return text + u"]";
}

std::u16string prose() {
    std::u16string text;
    while (text.size() * 2 < mebibyte)
        text +=
            u"Съешь же ещё этих мягких французских булок, да выпей чаю. The quick brown fox jumps over the lazy dog.\n";
    return text;
}

// Lines shaped so that a code pattern would try every way to split them.
std::u16string backtrackingLine(int shape) {
    // Lengths are in UTF-16 units and sit near 4,000 for the code shapes and 2,040 for the single
    // tokens; shape 0, for example, is 1 + 3998 + 1 = 4000.
    switch (shape) {
        case 0:
            return u"1" + std::u16string(3998, u'a') + u"(";  // a long name before a parenthesis
        case 1:
            return u"with" + std::u16string(3994, u' ') + u"x:";  // runs of spaces in a with-block
        case 2: {                                                 // nested groups in a call
            std::u16string line = u"f(";
            while (line.size() < 3998) line += u"a(b)";
            return line;
        }
        case 3: {  // many from-clauses in an import
            std::u16string line = u"import";
            while (line.size() < 3990) line += u" x from \"";
            return line + u" y";
        }
        case 4: {  // forty short lines of the same
            std::u16string text;
            // Each line is 4 + 94 + 2 = 100 units plus the newline, 4040 in all.
            for (int i = 0; i < 40; ++i) text += u"with" + std::u16string(94, u' ') + u"x:\n";
            return text;
        }
        case 5:
            return u"https://example.com/" + std::u16string(2020, u')');  // one long token: link rules
        case 6:
            return std::u16string(2048, u'm');
        // Reached as shape 7: 340 repeats of six units give 2040.
        default: {
            std::u16string token;
            while (token.size() < 2040) token += u"a.b@c-";
            return token;
        }
    }
}

const ContentFilter& allPresets() {
    // Built on the first call and shared afterwards, so iterations don't pay for constructing it
    // again.
    static const ContentFilter filter{SensitiveContentPreset::apiTokens, SensitiveContentPreset::privateKeys,
                                      SensitiveContentPreset::cardNumbers};
    return filter;
}

void BM_KindOfJson(benchmark::State& state) {
    const std::u16string text = oneLineJson();
    // DoNotOptimize keeps the compiler from dropping a call whose result is unused.
    for (auto _ : state) benchmark::DoNotOptimize(detectContentKind(text, std::nullopt));
}
BENCHMARK(BM_KindOfJson)->Unit(benchmark::kMillisecond);

void BM_KindOfProse(benchmark::State& state) {
    const std::u16string text = prose();
    // Unlike the other kind benchmarks, this one passes an application identifier as well.
    for (auto _ : state) benchmark::DoNotOptimize(detectContentKind(text, "org.gnome.Terminal"));
}
BENCHMARK(BM_KindOfProse)->Unit(benchmark::kMillisecond);

void BM_KindOfBacktrackingLine(benchmark::State& state) {
    const std::u16string text = backtrackingLine(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(detectContentKind(text, std::nullopt));
}
// DenseRange includes both ends, so shapes 0 to 7 each get their own result; a new shape needs
// this range and the filter's one below extended.
BENCHMARK(BM_KindOfBacktrackingLine)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_FilterJson(benchmark::State& state) {
    const std::u16string text = oneLineJson();
    for (auto _ : state) benchmark::DoNotOptimize(allPresets().match(text));
}
BENCHMARK(BM_FilterJson)->Unit(benchmark::kMillisecond);

void BM_FilterProse(benchmark::State& state) {
    const std::u16string text = prose();
    for (auto _ : state) benchmark::DoNotOptimize(allPresets().match(text));
}
BENCHMARK(BM_FilterProse)->Unit(benchmark::kMillisecond);

void BM_FilterBacktrackingLine(benchmark::State& state) {
    const std::u16string text = backtrackingLine(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(allPresets().match(text));
}
BENCHMARK(BM_FilterBacktrackingLine)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace
