/*
 * Computes the geometry of the panel, from single buttons up to the whole view while it grows out
 * of its icon. layoutPopup() sums the item sizes into a row, lets stackLayout() place that row
 * against the detail column, adds padding, and then asks revealSize() how much shows at the
 * current expansion. The rectangles are first worked out in the stack's own coordinates and
 * shifted into the view's at the end.
 */
#include "Core/Popup/PopupLayout.h"

#include <algorithm>

namespace tekstush {

Size PopupMetrics::buttonSize(Size label, bool compact) {
    const double padding = compact ? 5 : 10;
    const Size minimum = compact ? Size{22, 20} : Size{32, 28};
    // Padding widens the label only; its height is just held to the minimum. A compact 10 by 14
    // label gives 22 by 20, a regular 30 by 16 one gives 50 by 28.
    return {std::max(minimum.width, label.width + 2 * padding), std::max(minimum.height, label.height)};
}

double PopupMetrics::badgeFaceSide(double iconSize) {
    return roundPoint(iconSize / 2) * 1.5;
}

double PopupMetrics::badgeCornerRadius(double iconSize) {
    return roundPoint(iconSize * 0.28);
}

Size revealSize(Size panel, double progress, double iconSize) {
    const double p = std::max(progress, 0.0);
    if (p >= 1) return panel;
    return {roundPoint(iconSize + (panel.width - iconSize) * p), roundPoint(iconSize + (panel.height - iconSize) * p)};
}

PopupStackLayout stackLayout(Size row, bool detailAbove, double detailWidth,
                             const std::function<double(double width)>& columnHeight) {
    if (!columnHeight) return {row, {0, 0, row.width, row.height}, std::nullopt};
    const double width = std::max(detailWidth, row.width);
    // The height depends on the width, so it is measured only after the width has been widened to
    // fit the row.
    const double column = columnHeight(width);
    PopupStackLayout layout{{width, row.height + column}, {}, Rect{0, 0, width, column}};
    const double rowX = (width - row.width) / 2;
    if (detailAbove) {
        layout.row = {rowX, column, row.width, row.height};
    } else {
        layout.row = {rowX, 0, row.width, row.height};
        // The column was built at the top, which suits a detail above the row; here it moves down
        // below the row.
        layout.column->y = row.height;
    }
    return layout;
}

namespace {
Rect moved(Rect r, double dx, double dy) {
    return {r.x + dx, r.y + dy, r.width, r.height};
}
}  // namespace

PopupViewLayout layoutPopup(const PopupState& state, const std::vector<Size>& itemSizes,
                            const std::function<double(double width)>& paneHeight) {
    using namespace PopupMetrics;
    Size row;
    for (const auto& s : itemSizes) {
        row.width += s.width;
        row.height = std::max(row.height, s.height);
    }
    std::function<double(double)> columnHeight;
    if (state.detail) {
        columnHeight = [&](double width) {
            // A set detailHeight includes the divider, so it is taken off before being added back.
            // The column is thus never shorter than the divider, even for a smaller setting.
            const double pane = state.detailHeight ? std::max(*state.detailHeight - dividerThickness, 0.0)
                                                   : (paneHeight ? paneHeight(width) : 0);
            return pane + dividerThickness;
        };
    }
    const auto stack =
        stackLayout(row, state.detailAbove, state.detailWidth.value_or(defaultDetailWidth), columnHeight);
    const Size panel{stack.size.width + 2 * panelPadding, stack.size.height + 2 * panelPadding};

    PopupViewLayout layout;
    layout.reveal = PopupExpansion::frame(state.expansion, state.icon.size);
    layout.size = revealSize(panel, state.expansion, state.icon.size);
    // The full-size panel is centred in the visible size, so its origin is negative during the
    // reveal: 220 by 60 in 120 by 40 starts at -50, -10.
    layout.panel = {(layout.size.width - panel.width) / 2, (layout.size.height - panel.height) / 2, panel.width,
                    panel.height};
    const double ox = layout.panel.x + panelPadding, oy = layout.panel.y + panelPadding;
    layout.row = moved(stack.row, ox, oy);
    double x = layout.row.x;
    for (const auto& s : itemSizes) {
        // Shorter items are centred in the height of the tallest one.
        layout.items.push_back({x, layout.row.y + (row.height - s.height) / 2, s.width, s.height});
        x += s.width;
    }
    if (stack.column) layout.column = moved(*stack.column, ox, oy);
    if (state.expansion < 1) {
        const double side = state.icon.size;
        layout.badge = Rect{(layout.size.width - side) / 2, (layout.size.height - side) / 2, side, side};
        // The badge exists until the expansion reaches 1, but takes clicks only while it is
        // exactly 0, before the panel starts to open.
        layout.badgeTakesClicks = state.expansion == 0;
    }
    return layout;
}

}  // namespace tekstush
