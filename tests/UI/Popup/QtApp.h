#pragma once
// One QApplication for the whole test program: on the X session's display when there is one.

#include "Platform/X11/QtXApp.h"

#include <QApplication>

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

}  // namespace tekstush::testing
