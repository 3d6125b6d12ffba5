#include "Platform/Linux/QtOwnWindows.h"

#include "Platform/Linux/QtScreens.h"

#include <QGuiApplication>
#include <QWindow>

namespace tekstush {

std::vector<Rect> QtOwnWindows::floatingPanelFrames() {
    std::vector<Rect> frames;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->flags().testFlag(Qt::WindowTransparentForInput)) continue;
        const Qt::WindowType type = window->type();
        const bool floats = window->flags().testFlag(Qt::WindowStaysOnTopHint) || type == Qt::Tool ||
                            type == Qt::Popup || type == Qt::ToolTip;
        if (floats) frames.push_back(QtScreens::cocoaRect(window->frameGeometry()));
    }
    return frames;
}

}  // namespace tekstush
