#pragma once
// One QApplication for the whole test program, offscreen.

#include <QApplication>

namespace tekstush::testing {

inline QApplication& kitApp() {
    static int argc = 1;
    static char name[] = "test_UIKit";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

}  // namespace tekstush::testing
