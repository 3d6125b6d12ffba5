#include "Core/Typography/TypographyCorrection.h"

#include <benchmark/benchmark.h>

using namespace tekstush;

// The largest selection the panel offers the typography action for.
static std::u16string selection(bool html) {
    std::u16string text;
    const std::u16string_view piece = html ? u"<p>Слово за словом - текст, &amp; ссылка http://example.org/a?b=c и <code>x - y</code>.</p>\n"
                                           : u"Слово за словом - текст, и ещё \"кавычки\" ... `код` mail@example.org\n";
    while (text.size() < 20000) text += piece;
    text.resize(20000);
    return text;
}

static void BM_TypographyCorrection(benchmark::State& state) {
    const RichText text = RichText::plainText(selection(state.range(0) != 0));
    for (auto _ : state) benchmark::DoNotOptimize(TypographyCorrection::correction(text, {}));
}
BENCHMARK(BM_TypographyCorrection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_JSRegexGlobalReplace(benchmark::State& state) {
    const std::u16string text = selection(false);
    for (auto _ : state) benchmark::DoNotOptimize(JSRegex(u"(^|\\s)([а-яё]{1,2})\\s", "gi").replace(text, u"$1$2\u00A0"));
}
BENCHMARK(BM_JSRegexGlobalReplace)->Unit(benchmark::kMillisecond);
