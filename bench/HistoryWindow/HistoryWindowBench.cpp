// The history window over 10,000 items, offscreen.
// Targets: from the hot key to the window shown and drawn, p95 ≤ 100 ms; scrolling the list keeps 60 frames
// a second: one frame (a scroll step and the list drawn) p95 ≤ 16.7 ms.
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Shared/HistoryWords.h"
#include "UI/History/HistoryListView.h"
#include "UI/History/HistoryPanel.h"
#include "UI/History/HistoryPanelController.h"
#include "UI/History/HistoryView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <random>

using namespace tekstush;

namespace {

using Steady = std::chrono::steady_clock;

double millisecondsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_HistoryWindow";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

std::u16string textOf(std::size_t units, std::mt19937& random) {
    std::u16string text;
    while (text.size() < units) text += bench::historyWords[random() % std::size(bench::historyWords)];
    return text;
}

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(SystemClock().now());
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<SerialQueue> work = std::make_shared<SerialQueue>("ru.tekstush.bench-word-forms");
    std::shared_ptr<ClipboardHistory> history;
    std::shared_ptr<HistoryPanelController> controller;

    Fixture() {
        app();
        setLogSink(std::make_shared<CapturingLogSink>());
        history = ClipboardHistory::create({std::nullopt, std::nullopt, main, main, clock});
        std::mt19937 random(7);
        std::vector<ClipboardItem> items;
        const Date now = clock->now();
        for (std::size_t i = 0; i < 10'000; ++i) {
            ClipboardItem item;
            item.id = UUID::random();
            item.version = nextClipboardItemVersion();
            item.text = textOf(i % 100 == 37 ? 1'000'000 : 40 + random() % 300, random);
            item.kind =
                i % 13 == 0 ? ClipContentKind::code : (i % 17 == 0 ? ClipContentKind::link : ClipContentKind::text);
            item.firstCopiedAt = item.lastUsedAt = now.adding(-static_cast<double>(i) * 520);
            if (i % 9 == 0) item.sourceAppName = u"Почта";
            if (i % 11 == 0) item.title = u"Заметка " + utf16(std::to_string(i));
            items.push_back(std::move(item));
        }
        history->items.set(std::move(items));
        main->runUntilIdle();
        controller = HistoryPanelController::create({
            .model =
                {
                    .history = history,
                    .lemmatizer = std::make_shared<MorphologyLemmatizer>(),
                    .main = main,
                    .wordFormsQueue = work,
                    .clock = clock,
                },
        });
    }

    // What the window draws on the screen, drawn into an image of its size.
    void draw(QWidget& widget) {
        QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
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

// The hot key shows the window: the model reset on the whole history, the window placed, shown and drawn.
// The first showing makes the views too.
void BM_ShowWindow(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> times, shown, drawn;
    for (auto _ : state) {
        const auto start = Steady::now();
        f.controller->show();
        f.main->runUntilIdle();
        QApplication::processEvents();
        shown.push_back(millisecondsSince(start));
        const auto drawing = Steady::now();
        f.draw(f.controller->panel());
        drawn.push_back(millisecondsSince(drawing));
        times.push_back(millisecondsSince(start));
        state.SetIterationTime(times.back() / 1000);
        // Between two showings the user searched and scrolled: the next one starts afresh.
        f.controller->model().setQuery(u"отчёт");
        f.main->runUntilIdle();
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
    f.controller->show();
    f.main->runUntilIdle();
    QApplication::processEvents();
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

}  // namespace
