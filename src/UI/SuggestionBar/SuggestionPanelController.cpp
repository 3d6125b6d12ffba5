/*
 * Sizes, places and shows the floating bar of suggestions beside the text caret. Each show() first
 * fills the row through render(), then either keeps the frame's edge by the caret or asks place()
 * for a new frame, and applies the result to the panel. The two share isAboveCaret_ and anchor_:
 * the side taken at the last placing decides which edge stays put while the anchor is unchanged.
 * The click callbacks are looked up at the moment of the click, so they may be replaced after a
 * render, whereas canForget is asked during it.
 */
#include "UI/SuggestionBar/SuggestionPanelController.h"

#include "Core/System/ScreenGeometry.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/Popup/PopupContainerView.h"
#include "UI/SuggestionBar/SuggestionBarView.h"

#include <cmath>

namespace tekstush {

namespace {
constexpr double cornerRadius = 9;
// From the caret, and from the visible frame's edges.
constexpr double caretGap = 5, edgeGap = 4;
// The bar's text then starts by the caret, past the item's own margin.
constexpr double leadingShift = 10;
}  // namespace

// The row goes into the container and the container into the panel, so the members must stay
// declared in that order: initializers run in the order of declaration.
SuggestionPanelController::SuggestionPanelController(std::shared_ptr<Screens> screens,
                                                     std::shared_ptr<WindowSystem> windows)
    : screens_(std::move(screens)),
      hostingView_(new SuggestionBarView),
      container_(new PopupContainerView(hostingView_, cornerRadius)),
      panel_(std::make_unique<PopupPanel>(std::move(windows), container_)) {
    panel_->setCornerRadius(cornerRadius);
    panel_->setWindowTitle(QStringLiteral("Подсказка при наборе"));
    panel_->setAccessibleName(QStringLiteral("Подсказка при наборе"));
}

// Defaulted here because the header only forward-declares PopupPanel, and unique_ptr needs the
// full type to delete it.
SuggestionPanelController::~SuggestionPanelController() = default;

Size SuggestionPanelController::render(const std::vector<Suggestion>& suggestions) {
    std::vector<SuggestionBarView::Item> items;
    items.reserve(suggestions.size());
    for (const Suggestion& suggestion : suggestions) items.push_back({suggestion, canForget && canForget(suggestion)});
    // The view lives inside the panel this controller owns, so `this` outlives its actions.
    hostingView_->setContent(std::move(items), {
                                                   .accept =
                                                       [this](std::size_t i) {
                                                           if (onAccept) onAccept(i);
                                                       },
                                                   .block =
                                                       [this](std::size_t i) {
                                                           if (onBlock) onBlock(i);
                                                       },
                                                   .forget =
                                                       [this](std::size_t i) {
                                                           if (onForget) onForget(i);
                                                       },
                                                   .openSettings =
                                                       [this] {
                                                           if (onOpenSettings) onOpenSettings();
                                                       },
                                               });
    // Measured after setContent(), so that the hint belongs to the new items and not to the
    // previous row.
    const QSize size = hostingView_->sizeHint();
    return {std::ceil(double(size.width())), std::ceil(double(size.height()))};
}

Rect SuggestionPanelController::place(Size size, const Rect& anchor) {
    const Rect caret = ScreenGeometry::cocoaRect(*screens_, anchor);
    const auto screen = ScreenGeometry::screen(*screens_, {caret.x + caret.width / 2, caret.y + caret.height / 2});
    const Rect visible = screen ? screen->visibleFrame : Rect{};
    // In this space y grows upwards and a frame's y is its bottom edge. With the visible bottom at
    // 0, a caret from 30 to 50 and a bar 30 high, y is 30 - 5 - 30 = -5, under the limit of 4, so
    // the bar goes above the caret at 50 + 5 = 55.
    double y = caret.minY() - caretGap - size.height;
    isAboveCaret_ = y < visible.minY() + edgeGap;
    if (isAboveCaret_) y = caret.maxY() + caretGap;
    double x = caret.minX() - leadingShift;
    x = std::max(x, visible.minX() + edgeGap);
    // The right limit is applied after the left one, so a bar too wide for the screen keeps its
    // right edge in view.
    x = std::min(x, visible.maxX() - size.width - edgeGap);
    y = std::max(y, visible.minY() + edgeGap);
    y = std::min(y, visible.maxY() - size.height - edgeGap);
    return {std::round(x), std::round(y), size.width, size.height};
}

void SuggestionPanelController::show(const std::vector<Suggestion>& suggestions, const Rect& anchor) {
    const Size size = render(suggestions);
    Rect frame;
    if (panel_->isVisible() && anchor_ == anchor) {
        // Still typing at the same place: the edge by the caret stays put while the bar changes size.
        const Rect old = panel_->frame();
        // Below the caret the top edge is kept: an old frame at y 465 and 30 high has its top at
        // 495, so a bar 40 high moves to y 455.
        frame = {old.x, isAboveCaret_ ? old.y : old.maxY() - size.height, size.width, size.height};
    } else {
        frame = place(size, anchor);
        anchor_ = anchor;
    }
    panel_->setFrame(frame, true);
    panel_->setAlpha(1);
    panel_->orderFront();
}

bool SuggestionPanelController::isMouseOver() const {
    return panel_->isVisible() && panel_->frame().contains(screens_->pointerLocation());
}

}  // namespace tekstush
