#include "App/AppDelegate.h"
#include "App/Linux/LinuxControllerFactory.h"
#include "App/SignalQuit.h"
#include "App/SingleInstance.h"
#include "Core/App/AppState.h"
#include "Core/Foundation/Log.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Linux/FileDefaults.h"
#include "Platform/Linux/JournalLogSink.h"
#include "Platform/Linux/QtMainQueue.h"
#include "UI/Kit/KitStyle.h"
#include "UI/Kit/QtTranslations.h"
#include "UI/Kit/TextEditingShortcuts.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

int main(int argc, char* argv[]) {
    using namespace tekstush;
    setLogSink(std::make_shared<QueuedLogSink>(makeSystemLogSink()));

    // Before any window or X connection: a second launch only knocks on the running one.
    auto instance = SingleInstance::claim(SingleInstance::defaultFolder());
    if (!instance) {
        // Unknown whether another instance runs: two would overwrite each other's history.
        Log::app.error("Single-instance check failed; not starting");
        std::fprintf(stderr, "%s\n", instance.error().message.c_str());
        return 1;
    }
    if (!*instance) {
        Log::app.info("Already running; asked it to open the settings");
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tekstush"));
    QApplication::setApplicationVersion(QStringLiteral(TEKSTUSH_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("ru.tekstush.app"));
    QApplication::setQuitOnLastWindowClosed(false);  // a tray program has no main window
    quitOnTerminationSignals(&application);
    QtTranslations::install(application);
    KitStyle::install(application);
    TextEditingShortcuts::guardPasting(application);

    auto mainQueue = std::make_shared<QtMainQueue>();
    auto state = std::make_shared<AppState>();
    // The preferences are read once, here; every later assignment is written through and flushed at quit.
    auto defaults = std::make_shared<FileDefaults>(FileDefaults::standardPath(), mainQueue);
    auto settings = std::make_shared<AppSettings>(defaults);

    auto factory = std::make_shared<LinuxControllerFactory>(LinuxEnvironment{
        .defaults = defaults,
        .settings = settings,
        .state = state,
        .mainQueue = mainQueue,
        .quit = [] { QCoreApplication::quit(); },
    });
    // Lives as long as the event loop.
    auto delegate = AppDelegate::make(settings, state, factory);

    (*instance)->listen([mainQueue, weak = std::weak_ptr(delegate)] {
        mainQueue->post([weak] {
            Log::app.info("Another launch asked for the settings");
            if (auto d = weak.lock()) d->reopen();
        });
    });

    // Held weakly from here on, so the controllers go before the application object does.
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [weak = std::weak_ptr(delegate), defaults, listener = instance->get()] {
                         // A launch from here on waits for this process to end instead of asking it for the settings.
                         listener->stopListening();
                         if (auto d = weak.lock()) d->willTerminate();
                         defaults->flush();
                     });
    // The session manager asks for the data before it ends the session.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, [weak = std::weak_ptr(delegate), defaults] {
        if (auto d = weak.lock()) d->saveNow();
        defaults->flush();
    });
    // Qt ends the process with exit() when the X connection breaks, with no quit: save there too.
    static std::function<void()> saveAtExit;
    saveAtExit = [weak = std::weak_ptr(delegate), defaults] {
        if (auto d = weak.lock()) d->saveNow();
        defaults->flush();
    };
    std::atexit([] {
        if (auto save = std::exchange(saveAtExit, nullptr)) save();
    });
    mainQueue->post([weak = std::weak_ptr(delegate)] {
        if (auto d = weak.lock()) d->didFinishLaunching();
    });

    Log::app.info("Started");
    const int code = application.exec();
    saveAtExit = nullptr;  // saved at the quit
    (*instance)->stopListening();
    Log::app.info("Stopped");
    return code;
}
