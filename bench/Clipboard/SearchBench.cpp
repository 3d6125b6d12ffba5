// A search keystroke in the history window: 5,000 items (4,500 short, 400 of 20,000 characters, 100 of
// 1,000,000) and 50,000 (4,000 of 20,000 characters, 100 of 1,000,000), items as the history gives them
// (with versions), terms with the items' other word forms, the matches and the excerpts of the rows on
// screen. Targets over the keystrokes of typed queries: p95 ≤ 4 ms at 5,000 items, ≤ 16 ms at 50,000.
#include "Core/Clipboard/HistorySearch.h"
#include "Core/Clipboard/HistoryWordForms.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Shared/HistoryWords.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <random>

using namespace tekstush;

namespace {

const auto& words = bench::historyWords;

std::u16string textOf(std::size_t length, std::mt19937& random) {
    std::u16string text;
    text.reserve(length + 16);
    while (text.size() < length) text += words[random() % std::size(words)];
    text.resize(length);
    return text;
}

struct Fixture {
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>();
    std::shared_ptr<MorphologyLemmatizer> lemmatizer = std::make_shared<MorphologyLemmatizer>();
    std::unique_ptr<HistoryWordForms> wordForms;
    std::vector<ClipboardItem> items;
    HistorySearch::TextIndex index;

    explicit Fixture(std::size_t count) {
        setLogSink(std::make_shared<CapturingLogSink>());
        std::mt19937 random(11);
        std::size_t large = 0, medium = 0;
        for (std::size_t i = 0; i < count; ++i) {
            ClipboardItem item;
            item.id = UUID::random();
            item.version = nextClipboardItemVersion();
            std::size_t length = 20 + random() % 180;
            if (i % 50 == 7 && large < 100)
                length = 1'000'000, ++large;
            else if (i % 12 == 5 && medium < count / 12)
                length = 20'000, ++medium;
            item.text = textOf(length, random);
            if (i % 9 == 0) item.sourceAppName = u"Почта";
            items.push_back(std::move(item));
        }
        wordForms = std::make_unique<HistoryWordForms>(lemmatizer, main, main);
        wordForms->prepare(items);
        main->runUntilIdle();
        // The window opens: its first search indexes the long texts.
        for (const auto& item : items) index.mayContain(item, u"абв");
    }
};

Fixture& fixture(std::size_t count) {
    static std::map<std::size_t, std::unique_ptr<Fixture>> shared;
    auto& made = shared[count];
    if (!made) made = std::make_unique<Fixture>(count);
    return *made;
}

// What the window does for one query: the matching items and the excerpts of the rows on screen.
std::size_t search(Fixture& f, std::u16string_view text) {
    // The window hands the history to the word forms on every change of the query.
    f.wordForms->prepare(f.items);
    f.main->runUntilIdle();
    const auto query = WordForms::query(*f.lemmatizer, text);
    const auto found = f.index.matching(f.items, query, f.wordForms.get());
    for (std::size_t row = 0; row < std::min<std::size_t>(found.size(), 20); ++row) {
        const ClipboardItem& item = f.items[found[row]];
        std::vector<std::u16string> highlight;
        for (std::size_t k = 0; k < query.tokens.size(); ++k) {
            const auto term = f.wordForms->term(item, query.tokens[k], query.lemmas[k]);
            highlight.insert(highlight.end(), term.begin(), term.end());
        }
        benchmark::DoNotOptimize(HistorySearch::snippet(item.text, highlight, 200));
    }
    return found.size();
}

// Every prefix of each query, as typed.
std::vector<std::u16string> keystrokes() {
    std::vector<std::u16string> out;
    for (std::u16string query : {u"кошка", u"отчет о встрече", u"договор поставки", u"Thursday report", u"зебра"})
        for (std::size_t n = 1; n <= query.size(); ++n) out.push_back(query.substr(0, n));
    return out;
}

void BM_SearchKeystroke(benchmark::State& state) {
    auto& f = fixture(static_cast<std::size_t>(state.range(0)));
    const auto typed = keystrokes();
    std::vector<double> times, processorTimes;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t processorStart = std::clock();
        benchmark::DoNotOptimize(search(f, typed[i++ % typed.size()]));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        processorTimes.push_back(double(std::clock() - processorStart) * 1000 / CLOCKS_PER_SEC);
    }
    const auto percentile = [](std::vector<double> values, std::size_t percent) {
        std::ranges::sort(values);
        return values[std::min(values.size() - 1, values.size() * percent / 100)];
    };
    state.counters["p50_ms"] = percentile(times, 50);
    state.counters["p95_ms"] = percentile(times, 95);
    // On a busy machine the wall time counts the waits for a processor too.
    state.counters["cpu_p95_ms"] = percentile(processorTimes, 95);
}
BENCHMARK(BM_SearchKeystroke)
    ->Arg(5000)
    ->Arg(50000)
    ->Iterations(3 * 60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A word no item holds: every text searched to its end.
void BM_SearchAbsentWord(benchmark::State& state) {
    auto& f = fixture(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(search(f, u"зебра"));
}
BENCHMARK(BM_SearchAbsentWord)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Repetitive texts and a long query that agrees with them at start after start until well inside it: 20 items of
// 1,000,000 characters (runs of 1,000 "а" between single "б"), the query of arg characters (201 or 2,001): runs
// of "а" with two "б" closer than the text ever has them, so every three characters of it are in the texts (no
// index rules the texts out) but the whole is not. Its cost must not grow with the product of the two lengths.
void BM_SearchRepetitiveText(benchmark::State& state) {
    static const std::u16string text = [] {
        std::u16string made;
        while (made.size() < 1'000'000) made += std::u16string(1000, u'а') + u"б";
        made.resize(1'000'000);
        return made;
    }();
    static std::vector<ClipboardItem> items = [] {
        std::vector<ClipboardItem> made;
        for (int i = 0; i < 20; ++i) {
            ClipboardItem item;
            item.id = UUID::random();
            item.version = nextClipboardItemVersion();
            item.text = text;
            made.push_back(std::move(item));
        }
        return made;
    }();
    const auto length = static_cast<std::size_t>(state.range(0));
    std::u16string query = std::u16string(length / 3, u'а') + u"б" + std::u16string(length / 3, u'а') + u"б";
    query += std::u16string(length - query.size(), u'а');
    for (auto _ : state) {
        HistorySearch::TextIndex index;  // a fresh window: nothing known of an earlier keystroke
        benchmark::DoNotOptimize(index.matching(items, {{query}, {std::nullopt}}, nullptr));
        benchmark::DoNotOptimize(HistorySearch::matchRanges(text, {query}));
    }
}
BENCHMARK(BM_SearchRepetitiveText)->Arg(201)->Arg(2001)->Unit(benchmark::kMillisecond);

}  // namespace
