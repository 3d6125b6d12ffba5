// The history window over 10,000 items, 100 of them 1 MB texts kept in files as the history keeps them,
// offscreen. Targets: from the hot key to the window shown and drawn, p95 ≤ 100 ms; scrolling the list keeps 60
// frames a second: one frame (a scroll step and the list drawn) p95 ≤ 16.7 ms; a keystroke in the search field,
// from the key event to the window drawn with the new list, p95 ≤ 16 ms, the window's first search included
// (nothing searched before it); and the main thread never held longer than 50 ms at a time, by the first
// search (the long texts read from their files) nor by a query over 20 MB of repetitive text.
#include "Core/Clipboard/ClipImageStore.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/HistoryDocument.h"
#include "Core/Clipboard/HistorySearch.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Platform/Linux/NiceThreadPriority.h"
#include "Shared/HistoryWords.h"
#include "UI/History/HistoryBars.h"
#include "UI/History/HistoryListView.h"
#include "UI/History/HistoryPanel.h"
#include "UI/History/HistoryPanelController.h"
#include "UI/History/HistoryView.h"
#include "UI/History/HistoryVisuals.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

using namespace tekstush;

namespace {

using Steady = std::chrono::steady_clock;

double millisecondsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// How long the main thread was held at a time: by the clock, the target's measure, and in processor time of
// the thread itself, which tells the work from the waiting for a processor on a loaded machine.
struct Hold {
    double wall = 0;
    double processor = 0;
    void add(Steady::time_point start, double processorStart) {
        wall = std::max(wall, millisecondsSince(start));
        processor = std::max(processor, threadMilliseconds() - processorStart);
    }
    void add(const Hold& other) {
        wall = std::max(wall, other.wall);
        processor = std::max(processor, other.processor);
    }
};

// The main thread of the benchmark: runs what is posted when asked, each task timed, as the program's main
// queue runs its tasks between the window's events.
class TimedQueue final : public TaskQueue {
public:
    void post(Task task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        posted_.notify_one();
    }
    TaskID postAfter(double, Task task) override {
        post(std::move(task));
        return 0;
    }
    void cancel(TaskID) override {}
    bool isCurrent() const override { return true; }
    // Runs until nothing is queued; the longest task.
    Hold drain() {
        Hold longest;
        for (;;) {
            Task task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return longest;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            const auto start = Steady::now();
            const double processor = threadMilliseconds();
            task();
            longest.add(start, processor);
        }
    }
    bool idle() {
        std::lock_guard lock(mutex_);
        return tasks_.empty();
    }
    // Waits until a task is posted, as the main thread sleeps while the search waits for a text being read.
    void wait() {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [&] { return !tasks_.empty(); });
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> tasks_;
};

std::u16string textOf(std::size_t units, std::mt19937& random) {
    std::u16string text;
    while (text.size() < units) text += bench::historyWords[random() % std::size(bench::historyWords)];
    return text;
}

// The long texts' files, written once per run: every fixture reads them afresh, as a started program does.
// The folder goes with the list at exit: a cleanup registered apart from it would run after the list is gone.
struct LongTextFiles {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> files;
    LongTextFiles() {
        char pattern[] = "/tmp/tekstush-history-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        std::mt19937 random(11);
        for (int i = 0; i < 100; ++i) {
            std::string bytes;
            while (bytes.size() < 1'000'000)
                bytes += utf8(bench::historyWords[random() % std::size(bench::historyWords)]);
            // Named as the history names them: by the hash of what they hold, which reading checks.
            files.push_back(HistoryFormat::textFile(folder / "History.json", contentHash(bytes).value()));
            std::filesystem::create_directories(files.back().parent_path());
            std::ofstream(files.back(), std::ios::binary) << bytes;
            // A file read as its beginning alone would leave the long texts out of every search.
            if (ItemText::inFile(files.back(), u"").size() != utf16(bytes).size()) std::abort();
        }
    }
    ~LongTextFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const std::vector<std::filesystem::path>& longTextFiles() {
    static const LongTextFiles made;
    return made.files;
}

// Counts the paint events of one window's widgets.
struct PaintCounter final : QObject {
    QWidget* window = nullptr;
    std::size_t count = 0;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == window)
            ++count;
        return false;
    }
};

struct Fixture {
    std::shared_ptr<FakeClock> historyClock = std::make_shared<FakeClock>(SystemClock().now());
    std::shared_ptr<TimedQueue> main = std::make_shared<TimedQueue>();
    std::shared_ptr<SerialQueue> work = std::make_shared<SerialQueue>("ru.tekstush.bench-word-forms");
    std::shared_ptr<SerialQueue> files = std::make_shared<SerialQueue>("ru.tekstush.bench-history-files");
    std::shared_ptr<ClipboardHistory> history;
    std::shared_ptr<HistoryPanelController> controller;
    PaintCounter paints;

    // The history of 10,000 items, or `items` made by the caller.
    explicit Fixture(std::vector<ClipboardItem> items = {}) {
        // Lowered as the program's threads of the same work are.
        for (auto* queue : {work.get(), files.get()}) queue->post([] { NiceThreadPriority().lowerCurrentThread(); });
        setLogSink(std::make_shared<CapturingLogSink>());
        history = ClipboardHistory::create({std::nullopt, std::nullopt, main, main, historyClock});
        if (items.empty()) items = tenThousand();
        history->items.set(std::move(items));
        main->drain();
        // The model's own clock: a search is sliced by real time.
        controller = HistoryPanelController::create({
            .model =
                {
                    .history = history,
                    .lemmatizer = std::make_shared<MorphologyLemmatizer>(),
                    .main = main,
                    .wordFormsQueue = work,
                    .textQueue = files,
                },
        });
        paints.window = &controller->panel();
        qApp->installEventFilter(&paints);
    }
    ~Fixture() { qApp->removeEventFilter(&paints); }

    std::vector<ClipboardItem> tenThousand() {
        const auto& files = longTextFiles();
        std::mt19937 random(7);
        std::vector<ClipboardItem> items;
        const Date now = historyClock->now();
        std::size_t large = 0;
        for (std::size_t i = 0; i < 10'000; ++i) {
            ClipboardItem item;
            item.id = UUID::random();
            item.version = nextClipboardItemVersion();
            if (i % 100 == 37 && large < files.size()) {
                const auto& file = files[large++];
                std::ifstream in(file, std::ios::binary);
                std::string beginning(1000, '\0');
                in.read(beginning.data(), static_cast<std::streamsize>(beginning.size()));
                beginning.resize(static_cast<std::size_t>(in.gcount()));
                while (!beginning.empty() && (beginning.back() & 0xC0) == 0x80) beginning.pop_back();
                if (!beginning.empty()) beginning.pop_back();
                item.text = ItemText::inFile(file, utf16(beginning));
            } else {
                item.text = textOf(40 + random() % 300, random);
            }
            item.kind =
                i % 13 == 0 ? ClipContentKind::code : (i % 17 == 0 ? ClipContentKind::link : ClipContentKind::text);
            item.firstCopiedAt = item.lastUsedAt = now.adding(-static_cast<double>(i) * 520);
            if (i % 9 == 0) item.sourceAppName = u"Почта";
            if (i % 11 == 0) item.title = u"Заметка " + utf16(std::to_string(i));
            items.push_back(std::move(item));
        }
        return items;
    }

    // What the window draws on the screen, drawn into an image of its size.
    void draw(QWidget& widget) {
        QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }

    void show() {
        controller->show();
        main->drain();
        QApplication::processEvents();
    }

    struct Keystroke {
        double total = 0;      // from the key event to the window drawn with the list of the new query
        double processor = 0;  // the main thread's own processor time meanwhile
        Hold longest;          // the longest the main thread was held at a time meanwhile
    };
    // Types `text` into the search field as one key event (a paste types a whole query), then runs the main
    // thread's work, the search's slices and the window's events in turn, until the search is done and
    // nothing is left. The window paints itself in those events, as on a screen: the last of them draws the
    // list of the new query.
    Keystroke type(const QString& text) {
        Keystroke out;
        const std::size_t paintsBefore = paints.count;
        const auto start = Steady::now();
        const double processor = threadMilliseconds();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(controller->view().searchBar().field(), &press);
        out.longest.add(start, processor);
        for (;;) {
            out.longest.add(main->drain());
            const auto events = Steady::now();
            const double eventsProcessor = threadMilliseconds();
            QApplication::processEvents();
            out.longest.add(events, eventsProcessor);
            if (!main->idle()) continue;
            if (!controller->model().isSearching()) break;
            main->wait();
        }
        out.total = millisecondsSince(start);
        out.processor = threadMilliseconds() - processor;
        // A stroke timed without its frame would time less than the user waits for.
        if (paints.count == paintsBefore) std::abort();
        return out;
    }
    void clearSearch() {
        controller->model().setQuery(u"");
        main->drain();
        QApplication::processEvents();
    }
};

// Shared by the benchmarks that need no fresh window; gone before the application, as a window must be.
std::unique_ptr<Fixture> shared;

Fixture& fixture() {
    if (!shared) shared = std::make_unique<Fixture>();
    return *shared;
}

void report(benchmark::State& state, std::vector<double> times, const std::string& prefix = "") {
    std::ranges::sort(times);
    const auto at = [&](double q) {
        return times[std::min(times.size() - 1, static_cast<std::size_t>(times.size() * q))];
    };
    state.counters[prefix + "p50_ms"] = at(0.5);
    state.counters[prefix + "p95_ms"] = at(0.95);
    state.counters[prefix + "max_ms"] = times.back();
}

double loadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// The keystrokes of a benchmark: each one's time to the drawn list and the longest holds of the main thread.
struct Strokes {
    std::vector<double> times, processor, holds, processorHolds;
    void add(benchmark::State& state, const Fixture::Keystroke& stroke) {
        times.push_back(stroke.total);
        processor.push_back(stroke.processor);
        holds.push_back(stroke.longest.wall);
        processorHolds.push_back(stroke.longest.processor);
        state.SetIterationTime(stroke.total / 1000);
    }
    void report(benchmark::State& state) const {
        ::report(state, times);
        ::report(state, processor, "cpu_");
        ::report(state, holds, "hold_");
        ::report(state, processorHolds, "hold_cpu_");
        state.counters["load"] = loadAverage();
    }
};

// The hot key shows the window: the model reset on the whole history, the window placed, shown and drawn.
// The first showing makes the views too.
void BM_ShowWindow(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> times, shown, drawn;
    for (auto _ : state) {
        const auto start = Steady::now();
        f.controller->show();
        f.main->drain();
        QApplication::processEvents();
        shown.push_back(millisecondsSince(start));
        const auto drawing = Steady::now();
        f.draw(f.controller->panel());
        drawn.push_back(millisecondsSince(drawing));
        times.push_back(millisecondsSince(start));
        state.SetIterationTime(times.back() / 1000);
        // Between two showings the user searched and scrolled: the next one starts afresh.
        f.controller->model().setQuery(u"отчёт");
        f.main->drain();
        f.controller->hide();
        QApplication::processEvents();
    }
    report(state, times);
    report(state, shown, "shown_");
    report(state, drawn, "drawn_");
}
BENCHMARK(BM_ShowWindow)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// Scrolling the list: each frame moves it by 40 points and draws the list as the screen shows it.
void BM_ScrollFrame(benchmark::State& state) {
    auto& f = fixture();
    f.show();
    auto& list = f.controller->view().list();
    auto* bar = list.verticalScrollBar();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Steady::now();
        bar->setValue(bar->value() + 40 > bar->maximum() ? 0 : bar->value() + 40);
        QApplication::processEvents();
        f.draw(list);
        times.push_back(millisecondsSince(start));
        state.SetIterationTime(times.back() / 1000);
    }
    f.controller->hide();
    report(state, times);
}
BENCHMARK(BM_ScrollFrame)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

double percentile(std::vector<double> times, double q) {
    std::ranges::sort(times);
    return times[std::min(times.size() - 1, static_cast<std::size_t>(times.size() * q))];
}

// The window's first search: a fresh window over a history just loaded, none of its long texts read, and
// "кошка" typed into it key by key. first_ms: the first key to the drawn list; hold_ms: the longest the main
// thread was held at a time over the whole word (hold_cpu_ms: in the thread's processor time).
void BM_FirstSearch(benchmark::State& state) {
    std::vector<double> first, holds, processorHolds, word;
    for (auto _ : state) {
        Fixture f;
        f.show();
        Hold longest;
        bool firstKey = true;
        const auto start = Steady::now();
        for (const QChar c : QStringLiteral("кошка")) {
            const auto key = f.type(c);
            if (std::exchange(firstKey, false)) first.push_back(key.total);
            longest.add(key.longest);
        }
        word.push_back(millisecondsSince(start));
        holds.push_back(longest.wall);
        processorHolds.push_back(longest.processor);
        state.SetIterationTime(first.back() / 1000);
        f.controller->hide();
        QApplication::processEvents();
    }
    report(state, first, "first_");
    report(state, holds, "hold_");
    report(state, processorHolds, "hold_cpu_");
    report(state, word, "word_");
    state.counters["load"] = loadAverage();
    state.SetLabel(std::ranges::max(holds) <= 50 ? "hold target 50 ms: met" : "hold target 50 ms: MISSED");
}
BENCHMARK(BM_FirstSearch)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every prefix of typed queries, one key at a time, in a window that has searched nothing before: from the
// key event to the window drawn with the new list. first_ms: the window's first key.
void BM_SearchKeystroke(benchmark::State& state) {
    Fixture f;
    f.show();
    struct Key {
        QString text;
        bool startsQuery;
    };
    std::vector<Key> keys;
    for (const char16_t* query :
         {u"кошка", u"отчет о встрече", u"договор поставки", u"Thursday report", u"зебра", u"\"срочно оплата\""}) {
        const QString text = QString::fromUtf16(query);
        for (qsizetype n = 0; n < text.size(); ++n) keys.push_back({text.mid(n, 1), n == 0});
    }
    Strokes strokes;
    std::size_t i = 0;
    for (auto _ : state) {
        const Key& key = keys[i++ % keys.size()];
        if (key.startsQuery && i > 1) f.clearSearch();
        strokes.add(state, f.type(key.text));
    }
    f.controller->hide();
    QApplication::processEvents();
    state.counters["first_ms"] = strokes.times.front();
    strokes.report(state);
    state.SetLabel(percentile(strokes.times, 0.95) <= 16 ? "p95 target 16 ms: met" : "p95 target 16 ms: MISSED");
}
BENCHMARK(BM_SearchKeystroke)->Iterations(3 * 71)->UseManualTime()->Unit(benchmark::kMillisecond);

// The excerpts of 16 rows laid out as the list lays them out after a key: each on two lines of a 360-wide
// column, the query's words marked, most cut on their second line. Per row, clock and processor time.
void BM_RowExcerptLayout(benchmark::State& state) {
    std::mt19937 random(5);
    const std::vector<std::u16string> tokens = {u"отчет", u"встрече"};
    std::vector<std::u16string> excerpts;
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> marks;
    for (int i = 0; i < 16; ++i) {
        std::u16string text = textOf(40 + random() % 300, random);
        text.insert(random() % text.size() / 2, u" отчет о встрече ");
        excerpts.push_back(HistorySearch::snippet(text, tokens, 200));
        marks.push_back(HistoryLook::marks(excerpts.back(), tokens));
    }
    const QFont font = HistoryLook::font(13);
    const QSizeF size(360, QFontMetricsF(font).lineSpacing() * 2);
    std::size_t laidOut = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < excerpts.size(); ++i) {
            HistoryLook::LaidOutText text(size, excerpts[i], marks[i], font, 2);
            benchmark::DoNotOptimize(text);
        }
        laidOut += excerpts.size();
    }
    state.counters["rows"] =
        benchmark::Counter(static_cast<double>(laidOut), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RowExcerptLayout)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// A query pasted over 20 texts of 1 MB made of one letter in runs (60 "а" and a "в"), which passes every cheap
// test of a naive search at nearly every position: a 201-letter query each time, different each time, from
// the key event to the drawn list; hold_ms: the longest the main thread was held at a time.
void BM_RepetitiveTextQuery(benchmark::State& state) {
    Fixture f([] {
        std::u16string run(60, u'а');
        run += u'в';
        std::u16string text;
        while (text.size() < 1'000'000) text += run;
        std::vector<ClipboardItem> items;
        const Date now = SystemClock().now();
        for (int i = 0; i < 120; ++i) {
            ClipboardItem item;
            item.id = UUID::random();
            item.version = nextClipboardItemVersion();
            item.text = i % 6 == 0 ? std::u16string(text) : u"заметка " + utf16(std::to_string(i));
            item.firstCopiedAt = item.lastUsedAt = now.adding(-i * 60.0);
            items.push_back(std::move(item));
        }
        return items;
    }());
    f.show();
    Strokes strokes;
    int round = 0;
    for (auto _ : state) {
        f.clearSearch();
        const int split = 100 + round++ % 50;
        const QString query = QString(split, QChar(u'а')) + QChar(u'в') + QString(200 - split, QChar(u'а'));
        strokes.add(state, f.type(query));
    }
    f.controller->hide();
    QApplication::processEvents();
    strokes.report(state);
    state.SetLabel(std::ranges::max(strokes.holds) <= 50 ? "hold target 50 ms: met" : "hold target 50 ms: MISSED");
}
BENCHMARK(BM_RepetitiveTextQuery)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The application outlives every window and goes before the program's static objects, some of which Qt's
// own teardown still reaches.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
