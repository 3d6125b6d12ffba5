/*
 * Settles who gets the keyboard when a window closes, by scanning the application's top-level
 * widgets for another ordinary window. The closing window is passed in to be skipped, since it is
 * still visible and listed while its close event runs.
 */
#include "UI/Kit/ActivationYield.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>

namespace tekstush {

bool keepsActivation(const QWidget* closing) {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window == closing || !window->isVisible() || window->isMinimized()) continue;
        const auto type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog) continue;
        // A frameless panel can still have the type Qt::Window, so the type test alone would count
        // it.
        if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) continue;
        return true;
    }
    return false;
}

void yieldActivation(const QWidget* closing, const std::function<void()>& handBack) {
    if (!keepsActivation(closing) && handBack) handBack();
}

void closesWithCtrlW(QWidget* window) {
    auto* close = new QAction(window);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    window->addAction(close);
    QObject::connect(close, &QAction::triggered, window, [window] { window->close(); });
}

void closesWithEscape(QWidget* window) {
    auto* close = new QAction(window);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    window->addAction(close);
    QObject::connect(close, &QAction::triggered, window, [window] { window->close(); });
}

ClosingWindow::ClosingWindow(std::function<void(QWidget*)> closing) : closing_(std::move(closing)) {
    setAttribute(Qt::WA_DeleteOnClose);
}

void ClosingWindow::closeEvent(QCloseEvent* event) {
    // Called before the event is accepted, so before Qt hides the window and schedules its
    // deletion.
    if (closing_) closing_(this);
    event->accept();
}

}  // namespace tekstush
