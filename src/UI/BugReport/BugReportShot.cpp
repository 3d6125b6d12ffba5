// Renders the bug-report window in its states to PNG files for a person to look at, in a light and a dark
// palette. Usage: tekstush-shot-bugreport OUTPUT_FOLDER

#include "Core/BugReport/BugReportWindowController.h"
#include "Core/Foundation/Log.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeFileOpener.h"
#include "UI/BugReport/BugReportWindow.h"
#include "UI/Kit/KitStyle.h"
#include "UI/Kit/ShotPalette.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStyleFactory>

#include <cstdio>

using namespace tekstush;

namespace {

// Answers as the state to draw needs.
class StagedSender final : public BugReportSender {
public:
    // The answer is fixed at construction and each send returns a copy of it, so a state's outcome
    // is decided before its model exists. One such object can serve both as the model's sender and
    // as its fallback.
    explicit StagedSender(Result<BugReportDelivery> answer) : answer_(std::move(answer)) {}
    Result<BugReportDelivery> send(const BugReport&) const override { return answer_; }

private:
    Result<BugReportDelivery> answer_;
};

// One picture's recipe. Without hasAddress the model gets no sender, and a send can only go to the
// fallback. The answer matters just where sends is true: "empty" carries one that this run does
// not ask for.
struct State {
    const char* name;
    bool hasAddress;
    Result<BugReportDelivery> answer;
    bool typed;
    bool sends;
};

}  // namespace

int main(int argc, char* argv[]) {
    // Built before the argument check because Qt takes its own options, such as -platform, out of
    // argc and argv; what is left to count is the folder.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tekstush-shot-bugreport OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder is already there, so a second run overwrites the
    // earlier pictures. Exit code 1 stands for a failed write, 2 for wrong usage.
    if (!QDir().mkpath(out.path())) return 1;
    setLogSink(std::make_shared<CapturingLogSink>());
    KitStyle::install(*qApp);
    // Read after the kit's style is installed, so the light pass uses the palette as it stands
    // with that style.
    const QPalette light = QApplication::palette();

    // Fixed facts instead of the running machine's, so the system attachment reads the same
    // wherever the pictures are made.
    const AppInfo system = makeAppInfo({.version = "1.0", .build = "57", .executableModified = Date::fromUnix(1.78e9)},
                                       {.osRelease = "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
                                        .kernelRelease = "6.1.0-18-amd64\n",
                                        .productVendor = "LENOVO\n",
                                        .productName = "ThinkPad T14 Gen 3\n",
                                        .cpuInfo = "model name\t: AMD Ryzen 7 PRO 6850U\n",
                                        .memInfo = "MemTotal:       32212332 kB\n",
                                        .sessionType = "x11",
                                        .desktop = "XFCE"});
    const State states[] = {
        {"empty", true, BugReportDelivery::sent(), false, false},
        {"failed", true,
         std::unexpected(Error{"Сервер сейчас не может принять отчёт — попробуйте позже. Если так будет и дальше, "
                               "сохраните отчёт файлом и пришлите его письмом; длинная причина режется на второй "
                               "строке многоточием"}),
         true, true},
        {"no-address", false, BugReportDelivery::saved("/home/user/.local/share/Tekstush/Reports/x.json"), true, false},
        {"sent", true, BugReportDelivery::sent(), true, true},
        {"saved", false,
         BugReportDelivery::saved(
             "/home/user/.local/share/Tekstush/Reports/bug-report-2026-12-15-091502-1A2B3C4D.json"),
         true, true},
    };

    // A picture that cannot be written does not stop the rest; it only turns the exit code into 1.
    bool ok = true;
    for (const bool dark : {false, true}) {
        // Must come before the widgets are built: the views work out their secondary and tertiary
        // text colours once, in their constructors.
        QApplication::setPalette(dark ? shotDarkPalette() : light);
        for (const auto& state : states) {
            // Queue, defaults, model and window are new for each picture, so nothing typed or sent
            // in one state shows up in the next.
            auto queue = std::make_shared<ManualQueue>();
            auto defaults = std::make_shared<FakeDefaults>();
            defaults->seed("historyLimit", 500);
            defaults->seed("showPopup", false);
            defaults->seed("cannedTexts", DefaultsValue::data("[1,2,3]"));
            auto sender = std::make_shared<StagedSender>(state.answer);
            // The main and work queues are the same object, which the window follows the model on
            // too, so one run of it below carries a send through to the widgets.
            auto model = BugReportModel::make({
                .sender = state.hasAddress ? sender : nullptr,
                .fallback = sender,
                .mainQueue = queue,
                .workQueue = queue,
                .clock = SystemClock::shared(),
                .system = system,
            });
            auto controller = BugReportWindowController::make(
                {.model = model, .defaults = defaults, .personalKeys = {"cannedTexts"}, .system = system});
            auto window = std::make_shared<BugReportWindow>(BugReportWindow::Context{
                .controller = controller,
                .mainQueue = queue,
                .host = "reports.tekstush.example",
                .files = std::make_shared<FakeFileOpener>(),
            });
            controller->setView(window);
            controller->show();
            if (state.typed) {
                // The draft is filled after the form exists, so the text reaches the fields
                // through the form's sync, as any change of the model does.
                model->draft.modify([](BugReportDraft& d) {
                    d.title = u"Панель не появляется в терминале";
                    d.details = u"Выделяю текст мышью в xterm — панель не показывается.\nВ Mousepad всё работает.";
                });
            }
            if (state.sends) model->send();
            // Without this the picture would show the form as it was before the typing and the
            // send.
            queue->runUntilIdle();
            QWidget* frame = window->window();
            // A fixed height replaces the opening height, which depends on the screen.
            frame->resize(BugReportWindowController::width, 800);
            QApplication::processEvents();
            // The state "failed" in the dark pass gives bugreport-failed-dark.png.
            const QString path = out.filePath(
                QStringLiteral("bugreport-%1-%2.png").arg(QLatin1String(state.name), dark ? "dark" : "light"));
            if (!frame->grab().save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                ok = false;
            } else {
                std::printf("%s\n", qPrintable(path));
            }
            window->close();
            QApplication::processEvents();
        }
    }
    return ok ? 0 : 1;
}
