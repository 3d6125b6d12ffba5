#pragma once
// One QApplication for the whole test program, offscreen, on two screens: the primary one on the right of
// a taller one, as a laptop beside a larger monitor.

#include <QApplication>

namespace tekstush::testing {

inline QApplication& kitApp() {
    static int argc = 3;
    static char name[] = "test_UIKit";
    static char option[] = "-platform";
    static char platform[] = "offscreen:configfile=" TEKSTUSH_FIXTURES_DIR "/Screens/primary-on-the-right.json";
    static char* argv[] = {name, option, platform, nullptr};
    // Never destroyed: Qt's input devices, made by the first key event, outlive a static application badly.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace tekstush::testing
