#include "Core/Foundation/Text.h"
#include "Core/Typography/Typography.h"
#include "Core/Typography/TypographyCorrection.h"

#include <iterator>

#include <benchmark/benchmark.h>

using namespace tekstush;

// A 20,000-unit Russian text mixed with markup, links, quotes, dates, numbers and phones.
static std::u16string mixedRussianText() {
    static constexpr std::u16string_view pieces[] = {
        u"Вчера , 15 мая 2023 г., мы ходили в кино - фильм \"Война и мир\" был хорош... Правда ли это ? Да !!\n",
        u"<p>Подробности на сайте https://example.org/news?id=5 - там \"всё\" есть. Тел. 8 812 123 45 67 , факс +7 495 "
        u"123-45-67</p>\n",
        u"Адрес: г.Москва, ул.Ленина, д.5, кв.12. Директор ООО \"Ромашка\" И.О.Петров (см. стр. 5 и т.д.).\n",
        u"В 1990году цена выросла на 3.5 % , т.е. до 12000 руб. 5-ого числа ; площадь 100 м2 и 5 км. №№ 5 и § 3.\n",
        u"- Привет, - сказал он. - Как дела?\n\n\n- Хорошо!? А ты как то справляешься? Встреча с 10:00-12:00.\n",
        u"<a href=\"http://example.org/book\">\"Книга\"</a> &mdash; в XIX - XX вв. (1801-1999 гг.) Kошка из за угла "
        u"(c) 2024.\n",
    };
    std::u16string text;
    for (std::size_t i = 0; text.size() < 20000; ++i) text += pieces[i % std::size(pieces)];
    text.resize(20000);
    return text;
}

// Registered first, so that it runs before anything else has compiled the rule patterns.
static void BM_TypographyDefaultRunCold(benchmark::State& state) {
    const std::u16string text = mixedRussianText();
    const std::size_t compiledBefore = JSRegex::cacheSize();
    for (auto _ : state) benchmark::DoNotOptimize(Typography(typographyLocales(text)).execute(text));
    state.counters["patternsCompiled"] = static_cast<double>(JSRegex::cacheSize() - compiledBefore);
}
BENCHMARK(BM_TypographyDefaultRunCold)->Iterations(1)->Unit(benchmark::kMillisecond);

// Target: 15 ms.
static void BM_TypographyDefaultRunWarm(benchmark::State& state) {
    const std::u16string text = mixedRussianText();
    const Typography engine(typographyLocales(text));
    engine.execute(text);
    for (auto _ : state) benchmark::DoNotOptimize(engine.execute(text));
}
BENCHMARK(BM_TypographyDefaultRunWarm)->Unit(benchmark::kMillisecond);

// Markup that never closes must not make the run quadratic. Target: 100 ms.
static void BM_TypographyUnclosedTags(benchmark::State& state) {
    std::u16string text;
    for (int i = 0; i < 10000; ++i) text += u"<a";
    const Typography engine(typographyLocales(text));
    for (auto _ : state) benchmark::DoNotOptimize(engine.execute(text));
}
BENCHMARK(BM_TypographyUnclosedTags)->Unit(benchmark::kMillisecond);

// The largest selection the panel offers the typography action for.
static std::u16string selection(bool html) {
    std::u16string text;
    const std::u16string_view piece =
        html ? u"<p>Слово за словом - текст, &amp; ссылка http://example.org/a?b=c и <code>x - y</code>.</p>\n"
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
    for (auto _ : state)
        benchmark::DoNotOptimize(JSRegex(u"(^|\\s)([а-яё]{1,2})\\s", "gi").replace(text, u"$1$2\u00A0"));
}
BENCHMARK(BM_JSRegexGlobalReplace)->Unit(benchmark::kMillisecond);

// Text made to be slow: 200,000 units of one piece repeated (dashes, unclosed elements, a dash after each
// short word). Target: 1 s each.
static constexpr std::u16string_view adversarialPieces[] = {u"- ",    u"— ",       u"а - ",     u"\"- ",
                                                            u"<p>- ", u"<code>- ", u"<h1 a=b>", u"<!-- "};

static std::u16string adversarial(std::size_t piece, std::size_t length) {
    std::u16string text;
    while (text.size() < length) text += adversarialPieces[piece];
    text.resize(length);
    return text;
}

static void BM_TypographyAdversarial(benchmark::State& state) {
    const auto piece = static_cast<std::size_t>(state.range(0));
    const std::u16string text = adversarial(piece, 200'000);
    const Typography engine(typographyLocales(text));
    for (auto _ : state) benchmark::DoNotOptimize(engine.execute(text));
    state.SetLabel(utf8(adversarialPieces[piece]));
}
BENCHMARK(BM_TypographyAdversarial)
    ->DenseRange(0, std::size(adversarialPieces) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// What the panel's queue does for the longest selection it typographs: the engine and the comparison that
// makes the proposal, where every second character may change. Target: 1 s each.
static void BM_TypographyCorrectionAdversarial(benchmark::State& state) {
    const auto piece = static_cast<std::size_t>(state.range(0));
    const RichText text = RichText::plainText(adversarial(piece, 20'000));
    for (auto _ : state) benchmark::DoNotOptimize(TypographyCorrection::correction(text, {}));
    state.SetLabel(utf8(adversarialPieces[piece]));
}
BENCHMARK(BM_TypographyCorrectionAdversarial)
    ->DenseRange(0, std::size(adversarialPieces) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
