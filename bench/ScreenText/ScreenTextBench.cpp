// A 1920 × 1080 region of a screen full of text, from the release of the drag that picks it to its text
// written to the clipboard: the crop, the search for codes, Tesseract, the composition and the write,
// through the screen-text controller with the recognisers and the X clipboard the program uses; the
// recognisers come from the recognition module the build puts beside the program, opened as the program
// opens it. Target: p95 ≤ 1 s on two cores (taskset -c 0,1). The recogniser's models are loaded before
// the first timed pick, as the program loads them while the user picks. `accuracy` is the share of the
// drawn characters the clipboard got right; the recognisers never see the drawn text.

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/ScreenText/Control/ScreenTextController.h"
#include "Core/ScreenText/RecordingPanels.h"
#include "Platform/Fake/FakeScreenCapture.h"
#include "Platform/Fake/FakeScreens.h"
#include "Platform/Fake/FakeSystemPermissions.h"
#include "Platform/Fake/FakeWorkspace.h"
#include "Platform/Linux/RecognitionModule.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "Platform/TextRecognition/CharacterAccuracy.h"
#include "Platform/X11/XSession.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <thread>

using namespace tekstush;
using namespace std::chrono_literals;

namespace {

const char* const phrases[] = {
    "Съешь же ещё этих мягких французских булок, да выпей чаю.",
    "The quick brown fox jumps over the lazy dog by the river.",
    "Отчёт по проекту отправлен клиенту в четверг, оплата до пятницы.",
    "Please review the draft of the meeting notes before Monday.",
    "Широкая электрификация южных губерний даст толчок подъёму хозяйства.",
    "Pack my box with five dozen liquor jugs and 1904 spare parts.",
};

// A screen as a text editor shows a long document: a title bar, a margin, lines of 16-pixel text that
// fit its width. `drawn` gets the text, a line a line.
PixelImage screenOfText(std::u16string& drawn) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1920, 36, QColor(60, 63, 65));
    painter.fillRect(80, 60, 1760, 1000, Qt::white);
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    std::size_t phrase = 0;
    for (int y = 100; y < 1040; y += 24) {
        if ((y / 24) % 9 == 0) continue;  // a blank line between paragraphs
        QString line;
        for (;;) {
            const QString longer =
                line + (line.isEmpty() ? "" : " ") + QString::fromUtf8(phrases[phrase % std::size(phrases)]);
            if (metrics.horizontalAdvance(longer) > 1680) break;
            line = longer;
            ++phrase;
        }
        painter.drawText(120, y, line);
        drawn += (drawn.empty() ? u"" : u"\n") + line.toStdU16String();
    }
    painter.end();
    std::vector<std::uint32_t> pixels(1920 * 1080);
    for (int y = 0; y < 1080; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy(row, row + 1920, pixels.begin() + std::ptrdiff_t(y) * 1920);
    }
    return PixelImage(1920, 1080, std::move(pixels));
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::ranges::sort(values);
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * double(values.size() - 1) + 0.5))];
}

// Fonts for drawing the screen. One application for the whole program: a second one crashes at exit.
void application() {
    static int argc = 1;
    static char name[] = "bench_ScreenText";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

template <class T>
std::shared_ptr<T> unowned(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

void BM_ScreenTextRegionToClipboard(benchmark::State& state) {
    if (!tekstush::testing::hasXSession()) {
        state.SkipWithError("needs the X session: run it through scripts/bench");
        return;
    }
    setLogSink(std::make_shared<CapturingLogSink>());
    application();

    FakeSystemPermissions permissions;
    permissions.screenRecording = true;
    auto capture = std::make_shared<FakeScreenCapture>();
    std::u16string drawn;
    capture->shots = std::vector<DisplayShot>{{"screen", {0, 0, 1920, 1080}, screenOfText(drawn)}};
    auto screens = std::make_shared<FakeScreens>();
    screens->all = {{"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}}};
    const auto module = std::make_shared<ProgramModule>(TEKSTUSH_RECOGNITION_MODULE, RecognitionModuleEntry::entryName,
                                                        sizeof(RecognitionModuleEntry));
    auto text = RecognitionModule::textRecognizer(module);
    text->prepare();
    XcbPasteboard clipboard(XConnection::open());
    ManualQueue main;
    SerialQueue recognition("ru.tekstush.screen-text-bench");
    auto controller = ScreenTextController::make({
        .permissions = &permissions,
        .workspace = std::make_shared<FakeWorkspace>(),
        .screens = screens,
        .capture = capture,
        .panels = std::make_shared<tekstush::testing::RecordingPanels>(),
        .textRecognizer = text,
        .barcodeReader = RecognitionModule::barcodeReader(module),
        .mainQueue = unowned<TaskQueue>(main),
        .recognitionQueue = unowned<TaskQueue>(recognition),
    });
    bool delivered = false;
    std::u16string copied;
    controller->setCallbacks({.onText =
                                  [&](const RecognizedScreenText& found, std::function<void()> done) {
                                      clipboard.write({{{"public.utf8-plain-text", utf8(found.text)}}});
                                      copied = found.text;
                                      delivered = true;
                                      done();
                                  },
                              .onNothingFound = [&] { delivered = true; }});

    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        controller->start();
        main.runUntilIdle();
        capture->finish();
        auto& view = controller->overlay()->view(0);
        view.mouseDown({0, 1080});
        view.mouseDragged({1920, 0});
        delivered = false;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        view.mouseUp({1920, 0});
        while (!delivered) {
            main.runUntilIdle();
            std::this_thread::sleep_for(1ms);
        }
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    main.runUntilIdle();
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p95_ms"] = percentile(times, 0.95);
    state.counters["characters"] = double(drawn.size());
    state.counters["accuracy"] = tekstush::testing::characterAccuracy(copied, drawn);
}
BENCHMARK(BM_ScreenTextRegionToClipboard)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same screen read by the recogniser alone, once an iteration: where the work goes, without the
// controller and the clipboard. `cpu_s` is the processor time of both workers, steadier than the wall
// on a busy machine, and `page_faults` the memory the reading took afresh from the system. Under
// callgrind, zeroed before and dumped after `tekstush::TesseractTextRecognizer::recognizeImage*`, one
// read gives the instruction count.
void BM_ScreenTextRecognition(benchmark::State& state) {
    application();
    std::u16string drawn;
    const PixelImage screen = screenOfText(drawn);
    const auto module = std::make_shared<ProgramModule>(TEKSTUSH_RECOGNITION_MODULE, RecognitionModuleEntry::entryName,
                                                        sizeof(RecognitionModuleEntry));
    auto text = RecognitionModule::textRecognizer(module);
    text->prepare();
    std::vector<std::u16string> lines;
    std::clock_t processor = 0;
    long faults = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const std::clock_t start = std::clock();
        auto read = text->recognizeImage(screen);
        processor += std::clock() - start;
        getrusage(RUSAGE_SELF, &after);
        faults += after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt;
        if (!read) {
            state.SkipWithError(read.error().message.c_str());
            return;
        }
        lines = std::move(*read);
    }
    std::u16string copied;
    for (const auto& line : lines) {
        if (!copied.empty()) copied += u'\n';
        copied += line;
    }
    state.counters["cpu_s"] = double(processor) / CLOCKS_PER_SEC / double(state.iterations());
    state.counters["page_faults"] = double(faults) / double(state.iterations());
    state.counters["accuracy"] = tekstush::testing::characterAccuracy(copied, drawn);
}
BENCHMARK(BM_ScreenTextRecognition)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
