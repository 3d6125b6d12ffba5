/*
 * Puts the strip view on a popup panel and passes the cycler's calls on to the two. render fills
 * the view and returns the size it wants, without showing anything; show then takes the frame to
 * use.
 */
#include "UI/Cycler/CyclerStripWindow.h"

#include "UI/Cycler/CyclerStripView.h"
#include "UI/Kit/PopupPanel.h"

namespace tekstush {

CyclerStripWindow::CyclerStripWindow(std::shared_ptr<const ClipImageStore> images,
                                     std::shared_ptr<WindowSystem> windows)
    : view_(new CyclerStripView(std::move(images))), panel_(std::make_unique<PopupPanel>(std::move(windows), view_)) {
    // The same radius the view paints its background with; change both together.
    panel_->setCornerRadius(16);
    panel_->setIgnoresMouseEvents(true);
    // The attribute alone keeps clicks from its widgets, not from the window: clicks over it must reach the
    // application below.
    panel_->setWindowFlag(Qt::WindowTransparentForInput);
    panel_->setWindowTitle(QStringLiteral("Вставка по очереди"));
}

// Defined here because the header only declares PopupPanel, and unique_ptr needs the full type to
// delete it.
CyclerStripWindow::~CyclerStripWindow() = default;

Size CyclerStripWindow::render(const CyclerSelection& selection, const CyclerTrigger& trigger) {
    view_->setContent(selection, trigger);
    const QSize size = view_->sizeHint();
    return {double(size.width()), double(size.height())};
}

bool CyclerStripWindow::isVisible() const {
    return panel_->isVisible();
}

void CyclerStripWindow::show(const Rect& frame) {
    // The frame is set before the panel appears, so it doesn't open at an old place. While
    // visible, a further show only moves it.
    panel_->setFrame(frame, true);
    if (!panel_->isVisible()) panel_->orderFront();
}

void CyclerStripWindow::hide() {
    panel_->orderOut();
}

}  // namespace tekstush
