/*
 * Walks Qt's list of top-level windows to report the frames of visible floating ones, and to take
 * the program off the screen for a picture and bring it back. hideForShot returns what it hid, and
 * showAgain needs that same list, since nothing is remembered here between the two. A window may
 * be destroyed in between, in which case its entry is passed over.
 */
#include "Platform/Linux/QtOwnWindows.h"

#include "Platform/Linux/QtScreens.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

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

std::vector<QtOwnWindows::Hidden> QtOwnWindows::hideForShot() {
    std::vector<Hidden> hidden;
    // Read before the loop, because hiding the focused window can move the focus and spoil the
    // mark.
    const QWindow* focus = QGuiApplication::focusWindow();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // The tray icon is embedded in the tray host's window; hidden, it would leave the tray.
        if (!window->isVisible() || window->parent() || window->modality() != Qt::NonModal ||
            window->objectName().startsWith(QLatin1String("QSystemTrayIconSys")))
            continue;
        const bool hadFocus = window == focus;
        window->hide();
        hidden.push_back({window, hadFocus});
    }
    return hidden;
}

void QtOwnWindows::showAgain(const std::vector<Hidden>& windows) {
    for (const auto& hidden : windows) {
        if (!hidden.window) continue;
        // Mapped afresh, a window would otherwise be handed the focus by the window manager.
        const QVariant before = hidden.window->property("_q_showWithoutActivating");
        hidden.window->setProperty("_q_showWithoutActivating", true);
        hidden.window->setVisible(true);
        // A property that was never set gives an invalid value above, and writing that back
        // removes it again.
        hidden.window->setProperty("_q_showWithoutActivating", before);
    }
    // The server handles requests in order, so once this reply is in, the mapping has been handled
    // too; the reply itself is thrown away.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* c = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace tekstush
