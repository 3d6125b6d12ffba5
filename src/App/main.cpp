#include "App/SignalQuit.h"
#include "Core/App/AppState.h"
#include "Core/Foundation/Log.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Linux/FileDefaults.h"
#include "Platform/Linux/JournalLogSink.h"
#include "Platform/Linux/QtMainQueue.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <memory>

namespace {

QIcon trayIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2D, 0x6C, 0xDF));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    QFont font = painter.font();
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Т"));
    return QIcon(pixmap);
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace tekstush;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tekstush"));
    QApplication::setDesktopFileName(QStringLiteral("ru.tekstush.app"));
    QApplication::setQuitOnLastWindowClosed(false);  // a tray program has no main window
    setLogSink(makeSystemLogSink());
    quitOnTerminationSignals(&application);

    auto mainQueue = std::make_shared<QtMainQueue>();
    auto state = std::make_shared<AppState>();
    // The preferences are read once, here; every later assignment is written through and flushed at quit.
    auto defaults = std::make_shared<FileDefaults>(FileDefaults::standardPath(), mainQueue);
    auto settings = std::make_shared<AppSettings>(defaults);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [defaults] { defaults->flush(); });

    QMenu menu;
    QAction* quit = menu.addAction(QStringLiteral("Выйти из Текстуша"));
    QObject::connect(quit, &QAction::triggered, &application, &QApplication::quit);

    QSystemTrayIcon tray(trayIcon());
    tray.setToolTip(QStringLiteral("Текстуш"));
    tray.setContextMenu(&menu);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray.show();
    else
        Log::app.notice("No system tray host; running without a status item");

    Log::app.info("Started");
    const int code = application.exec();
    Log::app.info("Stopped");
    return code;
}
