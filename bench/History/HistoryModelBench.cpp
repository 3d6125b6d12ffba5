// The history window's model over 10,000 items, 100 of them about 1 MB of text each.
// Targets: the list rebuilt after a keystroke in the search field, p95 ≤ 16 ms (from the keystroke to the
// new list, every slice counted); the model opened on the loaded history ≤ 15 ms. Also reported: the
// longest single slice the main queue ran, which is how long a key typed meanwhile can wait.
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/History/HistoryPanelModel.h"
#include "Shared/HistoryWords.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <random>

using namespace tekstush;

namespace {

using Steady = std::chrono::steady_clock;

double millisecondsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// The main queue of the benchmark: runs what is posted when asked, timing every task.
class TimedQueue final : public TaskQueue {
public:
    void post(Task task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    TaskID postAfter(double, Task task) override {
        post(std::move(task));
        return 0;
    }
    void cancel(TaskID) override {}
    bool isCurrent() const override { return true; }
    // Runs until nothing is queued; the longest task in milliseconds.
    double drain() {
        double longest = 0;
        for (;;) {
            Task task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return longest;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            const auto start = Steady::now();
            task();
            longest = std::max(longest, millisecondsSince(start));
        }
    }

private:
    std::mutex mutex_;
    std::deque<Task> tasks_;
};

const auto& words = bench::historyWords;

std::u16string textOf(std::size_t utf8Bytes, std::mt19937& random) {
    std::u16string text;
    std::size_t bytes = 0;
    while (bytes < utf8Bytes) {
        const auto& word = words[random() % std::size(words)];
        text += word;
        for (const char16_t c : word) bytes += c < 0x80 ? 1 : 2;
    }
    return text;
}

struct Fixture {
    std::shared_ptr<FakeClock> historyClock = std::make_shared<FakeClock>(SystemClock().now());
    std::shared_ptr<TimedQueue> main = std::make_shared<TimedQueue>();
    std::shared_ptr<SerialQueue> work = std::make_shared<SerialQueue>("ru.tekstush.bench-word-forms");
    std::shared_ptr<const WordLemmatizer> lemmatizer = std::make_shared<MorphologyLemmatizer>();
    std::shared_ptr<ClipboardHistory> history;

    Fixture() {
        setLogSink(std::make_shared<CapturingLogSink>());
        history = ClipboardHistory::create({std::nullopt, std::nullopt, main, main, historyClock});
        std::mt19937 random(7);
        std::vector<ClipboardItem> items;
        const Date now = historyClock->now();
        std::size_t large = 0;
        for (std::size_t i = 0; i < 10'000; ++i) {
            ClipboardItem item;
            item.id = UUID::random();
            // As the history stamps every item it loads or stores.
            item.version = nextClipboardItemVersion();
            const bool isLarge = i % 100 == 37 && large < 100;
            large += isLarge;
            item.text = textOf(isLarge ? 1'000'000 : 40 + random() % 300, random);
            item.kind =
                i % 13 == 0 ? ClipContentKind::code : (i % 17 == 0 ? ClipContentKind::link : ClipContentKind::text);
            // Most recent first, spread over two months.
            item.firstCopiedAt = item.lastUsedAt = now.adding(-static_cast<double>(i) * 520);
            if (i % 9 == 0) item.sourceAppName = u"Почта";
            if (i % 250 == 3) item.collection = u"Работа";
            items.push_back(std::move(item));
        }
        history->collections.set({u"Работа"});
        history->items.set(std::move(items));
        main->drain();
        (void)lemmatizer->lemma(u"кошка", WordLanguage::russian);  // the dictionary is read once per process
    }

    std::shared_ptr<HistoryPanelModel> makeModel() {
        return HistoryPanelModel::create({
            .history = history,
            .lemmatizer = lemmatizer,
            .main = main,
            .wordFormsQueue = work,
        });
    }

    // Lets the word-form indexing of the last search finish, so that it takes no time from the next one.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            work->sync([] {});
            main->drain();
        }
    }

    // Waits for the word-form index to catch up, answering its results on the main queue.
    void indexWordForms(HistoryPanelModel& model) {
        model.wordForms().prepare(history->items.peek());
        for (int i = 0; i < 200; ++i) {
            work->sync([] {});
            main->drain();
        }
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void report(benchmark::State& state, std::vector<double> times, const char* prefix = "") {
    std::ranges::sort(times);
    const auto at = [&](double q) {
        return times[std::min(times.size() - 1, static_cast<std::size_t>(times.size() * q))];
    };
    state.counters[std::string(prefix) + "p50_ms"] = at(0.5);
    state.counters[std::string(prefix) + "p95_ms"] = at(0.95);
    state.counters[std::string(prefix) + "max_ms"] = times.back();
}

// The window opens on the loaded history: the model is made (the first time) or reset (every later time),
// and the list of the first screen is there.
void BM_OpenModel(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> first, again;
    std::shared_ptr<HistoryPanelModel> model;
    for (auto _ : state) {
        auto start = Steady::now();
        model = f.makeModel();
        model->prepareForPresentation();
        benchmark::DoNotOptimize(model->sections().size());
        first.push_back(millisecondsSince(start));
        model->setQuery(u"отчёт");
        f.settle();
        start = Steady::now();
        model->prepareForPresentation();
        benchmark::DoNotOptimize(model->visibleItems().size());
        again.push_back(millisecondsSince(start));
        state.SetIterationTime(first.back() / 1000);
        model.reset();
        f.settle();
    }
    report(state, first, "made_");
    report(state, again, "reopened_");
}
BENCHMARK(BM_OpenModel)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every prefix of typed queries, one keystroke at a time: from the keystroke to the list of the new query.
void BM_SearchKeystroke(benchmark::State& state) {
    auto& f = fixture();
    auto model = f.makeModel();
    model->prepareForPresentation();
    f.indexWordForms(*model);
    std::vector<std::u16string> typed;
    for (std::u16string query :
         {u"кошка", u"отчет о встрече", u"договор поставки", u"Thursday report", u"зебра", u"\"срочно оплата\""})
        for (std::size_t n = 1; n <= query.size(); ++n) typed.push_back(query.substr(0, n));
    // The window's first search reads the long texts once.
    model->setQuery(u"абв");
    f.main->drain();
    std::vector<double> times, slices;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& query = typed[i++ % typed.size()];
        if (query.size() == 1) {
            model->setQuery(u"");
            f.main->drain();
        }
        const auto start = Steady::now();
        model->setQuery(query);
        const double firstSlice = millisecondsSince(start);
        const double longest = std::max(firstSlice, f.main->drain());
        times.push_back(millisecondsSince(start));
        slices.push_back(longest);
        benchmark::DoNotOptimize(model->visibleItems().size());
        state.SetIterationTime(times.back() / 1000);
    }
    report(state, times);
    report(state, slices, "slice_");
}
BENCHMARK(BM_SearchKeystroke)->Iterations(3 * 71)->UseManualTime()->Unit(benchmark::kMillisecond);

// A change of the kind filter without a query: the whole list regrouped.
void BM_RebuildWithoutQuery(benchmark::State& state) {
    auto& f = fixture();
    auto model = f.makeModel();
    bool kind = false;
    for (auto _ : state) {
        kind = !kind;
        model->setKindFilter(kind ? std::optional(ClipContentKind::text) : std::nullopt);
        f.main->drain();
    }
}
BENCHMARK(BM_RebuildWithoutQuery)->Unit(benchmark::kMillisecond);

}  // namespace
