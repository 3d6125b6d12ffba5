#pragma once
// One QApplication for the whole test program: on the X session's display when there is one.

#include "Platform/X11/XSession.h"

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace tekstush::testing {

inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "test_UIPopup";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The test runner sets offscreen for every test; windows here must reach the real server.
        if (hasXSession()) setenv("QT_QPA_PLATFORM", "xcb", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs the event loop until the condition holds or the time is up; true when it held.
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

}  // namespace tekstush::testing
