#pragma once
// One QApplication for a test program whose windows must reach the X session's server, and a pump of its
// events while waiting.

#include "Platform/X11/XSession.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace tekstush::testing {

inline QApplication& xcbApp() {
    static int argc = 1;
    static char name[] = "tekstush-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The test runner sets offscreen for every test.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

inline bool pumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return eventually(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return condition();
        },
        timeout);
}

inline void pumpFor(std::chrono::milliseconds span) {
    pumpUntil([] { return false; }, span);
}

// Returns once this program's window requests are out, the window manager has handled them and whatever came
// before, and this program has heard what it did: a focus it would have moved, it has moved. False when it did not
// answer.
inline bool windowManagerSettled() {
    QCoreApplication::processEvents();
    if (!windowManagerCaughtUp()) return false;
    QGuiApplication::sync();
    return true;
}

}  // namespace tekstush::testing
