// Renders the About window to PNG files for a person to look at, in a light and a dark scheme.
// Usage: tekstush-shot-about OUTPUT_FOLDER

#include "Core/Foundation/Queue.h"
#include "UI/About/AboutWindow.h"
#include "UI/Kit/KitStyle.h"
#include "UI/Kit/ShotPalette.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include <cstdio>

using namespace tekstush;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tekstush-shot-about OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    KitStyle::install(*qApp);
    // A made-up computer, so that the picture shows every row filled.
    const AppInfo info = makeAppInfo(
        {.version = "1.0", .build = "57", .copyright = "© 2026 Текстуш", .executableModified = Date::fromUnix(1.78e9)},
        {.osRelease = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         .kernelRelease = "6.1.0-18-amd64\n",
         .productVendor = "LENOVO\n",
         .productName = "ThinkPad T14 Gen 3\n",
         .cpuInfo = "processor\t: 0\nmodel name\t: AMD Ryzen 7 PRO 6850U\n",
         .memInfo = "MemTotal:       32212332 kB\n",
         .sessionType = "x11",
         .desktop = "XFCE"});
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? shotDarkPalette() : light);
        auto queue = std::make_shared<ManualQueue>();
        AboutWindow window(
            info, std::make_shared<AppState>(), [] {}, queue, nullptr);
        window.show();
        queue->runUntilIdle();
        QApplication::processEvents();
        const QString path = out.filePath(QStringLiteral("about-%1.png").arg(dark ? "dark" : "light"));
        if (!window.window()->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
