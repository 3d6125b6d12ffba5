// Renders the settings window's frame and pages to PNG files for a person to look at, in a light and a
// dark palette. Usage: tekstush-shot-settings OUTPUT_FOLDER PAGE   (PAGE: a tab's name, e.g. general)

#include "Core/App/AppState.h"
#include "Core/Foundation/Queue.h"
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/SettingsPlaces.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Fake/FakeLoginItem.h"
#include "UI/Settings/SettingsWindow.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QStyleFactory>

#include <cstdio>

using namespace tekstush;

namespace {

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(40, 42, 48));
    p.setColor(QPalette::WindowText, QColor(236, 236, 240));
    p.setColor(QPalette::Base, QColor(54, 56, 63));
    p.setColor(QPalette::AlternateBase, QColor(48, 50, 56));
    p.setColor(QPalette::Text, QColor(236, 236, 240));
    p.setColor(QPalette::Button, QColor(62, 64, 72));
    p.setColor(QPalette::ButtonText, QColor(236, 236, 240));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(54, 56, 63));
    p.setColor(QPalette::ToolTipText, QColor(236, 236, 240));
    return p;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tekstush-shot-settings OUTPUT_FOLDER PAGE\n");
        return 2;
    }
    const auto tab = SettingsTabs::fromRawValue(argv[2]);
    if (!tab) {
        std::fprintf(stderr, "unknown page %s\n", argv[2]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette light = QApplication::palette();

    bool ok = true;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : light);
        auto defaults = std::make_shared<FakeDefaults>();
        auto settings = std::make_shared<AppSettings>(defaults);
        auto state = std::make_shared<AppState>();
        // A session without the accessibility bus: the card and the requests show.
        state->isInputMonitoringGranted.set(true);
        state->isScreenRecordingGranted.set(true);
        auto layout = std::make_shared<FakeKeyboardLayout>();
        layout->setCharacters(0, {{9, u'v'}, {40, u'k'}});
        auto queue = std::make_shared<ManualQueue>();
        auto controller = SettingsWindowController::make(state, {}, queue);
        SettingsPageContext context{.settings = settings,
                                    .state = state,
                                    .loginItem = std::make_shared<FakeLoginItem>(),
                                    .keyboardLayout = layout,
                                    .mainQueue = queue,
                                    .version = "1.0"};
        auto window = std::make_shared<SettingsWindow>(controller, context, nullptr);
        controller->setView(window);
        controller->show({*tab, std::nullopt});
        QMainWindow* frame = window->window();
        frame->resize(SettingsWindow::width, 1100);
        queue->runUntilIdle();
        QApplication::processEvents();
        const QString path = out.filePath(
            QStringLiteral("settings-%1-%2.png").arg(QString::fromLatin1(argv[2]), dark ? "dark" : "light"));
        if (!frame->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    }
    return ok ? 0 : 1;
}
