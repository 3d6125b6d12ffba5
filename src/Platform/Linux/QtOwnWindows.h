#pragma once

#include "Platform/OwnWindows.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <vector>

namespace tekstush {

// The application's top-level Qt windows that float above normal ones: kept on top, tool windows,
// pop-ups and tool tips.
class QtOwnWindows final : public OwnWindows {
public:
    std::vector<Rect> floatingPanelFrames() override;
    bool hasKeyboardFocus() override { return QGuiApplication::focusWindow() != nullptr; }

    struct Hidden {
        QPointer<QWindow> window;
        bool hadFocus = false;
    };
    // Hides the program's visible top-level windows and names them, for a picture of the screen without
    // them. The tray icon stays (it lives in the tray host), and so does a modal dialog, which hiding would
    // answer.
    static std::vector<Hidden> hideForShot();
    // Shows them again in the order given, none taking the focus, and waits until the server has the
    // request, so that what is sent to the window manager on another connection comes after it.
    static void showAgain(const std::vector<Hidden>& windows);
};

}  // namespace tekstush
