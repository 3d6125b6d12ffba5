// Renders a page of the welcome window to PNG files for a person to look at, in a light and a dark scheme.
// Usage: tekstush-shot-welcome OUTPUT_FOLDER STEP   (STEP: a step's name, e.g. hello)

#include "Core/Foundation/Queue.h"
#include "Core/LanguageModel/Store/LanguageModelStore.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Fake/FakeLoginItem.h"
#include "UI/Kit/KitStyle.h"
#include "UI/Kit/ShotPalette.h"
#include "UI/Welcome/WelcomeWindow.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include <cstdio>

using namespace tekstush;

// Works through the arguments first, then makes one picture for each scheme. The result is 2 for a
// wrong call, 1 when the folder or a picture cannot be written and 0 once both are saved.
// Settings, state, queue and window are made anew in each pass, so nothing from the light pass
// reaches the dark one.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tekstush-shot-welcome OUTPUT_FOLDER STEP\n");
        return 2;
    }
    // Checked before the folder is made, so an unknown step leaves nothing on the disk.
    const auto step = WelcomeSteps::fromRawValue(argv[2]);
    if (!step) {
        std::fprintf(stderr, "unknown step %s\n", argv[2]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    KitStyle::install(*qApp);
    // Read before the loop replaces the application's palette, because the dark pass overwrites
    // it.
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? shotDarkPalette() : light);
        auto settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
        auto state = std::make_shared<AppState>();
        auto layout = std::make_shared<FakeKeyboardLayout>();
        layout->setCharacters(0, {{4, u'h'}, {8, u'c'}, {9, u'v'}, {17, u't'}, {37, u'l'}});
        // One manual queue serves as the main queue and as both queues of the model store, so a
        // single runUntilIdle() below drains the work of them all.
        auto queue = std::make_shared<ManualQueue>();
        // A model that is offered and not downloaded yet.
        auto languageModel = LanguageModelStore::create(
            {.archive = LanguageModelArchive{"https://models.example/LanguageModel.zip", 252'000'000, 262'000'000,
                                             std::string(64, '0'), "rugpt3small-f16-1"},
             .url = "https://models.example/LanguageModel.zip",
             .folder = LanguageModelFolder("/nonexistent/Tekstush"),
             .queue = queue,
             .main = queue});
        WelcomeWindow window({.settings = settings,
                              .state = state,
                              .keyboardLayout = layout,
                              .loginItem = std::make_shared<FakeLoginItem>(),
                              .mainQueue = queue,
                              .languageModel = languageModel},
                             nullptr);
        window.show();
        // The view exists only after show(), so the step is chosen here and not before.
        window.view()->go(*step);
        queue->runUntilIdle();
        QApplication::processEvents();
        // For the step hello the two passes give welcome-hello-light.png and
        // welcome-hello-dark.png.
        const QString path = out.filePath(
            QStringLiteral("welcome-%1-%2.png").arg(QString::fromLatin1(argv[2]), dark ? "dark" : "light"));
        if (!window.window()->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
