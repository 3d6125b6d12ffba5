#include "Platform/Linux/QtOwnWindows.h"

#include "Platform/Linux/QtScreens.h"

#include <QGuiApplication>
#include <QWindow>

namespace tekstush {

namespace {

bool floats(const QWindow& window) {
    const Qt::WindowType type = window.type();
    return window.flags().testFlag(Qt::WindowStaysOnTopHint) || type == Qt::Tool || type == Qt::Popup ||
           type == Qt::ToolTip;
}

}  // namespace

std::vector<Rect> QtOwnWindows::floatingPanelFrames() {
    std::vector<Rect> frames;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->flags().testFlag(Qt::WindowTransparentForInput)) continue;
        if (floats(*window)) frames.push_back(QtScreens::cocoaRect(window->frameGeometry()));
    }
    return frames;
}

std::vector<QPointer<QWindow>> QtOwnWindows::hideFloatingPanels() {
    std::vector<QPointer<QWindow>> hidden;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // The tray icon is embedded in the tray host's window; hidden, it would leave the tray.
        if (!window->isVisible() || !floats(*window) || window->parent() ||
            window->objectName().startsWith(QLatin1String("QSystemTrayIconSys")))
            continue;
        window->hide();
        hidden.emplace_back(window);
    }
    return hidden;
}

void QtOwnWindows::showAgain(const std::vector<QPointer<QWindow>>& windows) {
    for (const auto& window : windows)
        if (window) window->setVisible(true);
}

}  // namespace tekstush
