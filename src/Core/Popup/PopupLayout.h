#pragma once
// Where the popup view puts its parts: the row of buttons, the detail column, the badge, and the
// rectangle that grows from the badge to the panel. View coordinates: origin top-left, y down.

#include "Core/Foundation/Geometry.h"
#include "Core/Popup/PopupState.h"

#include <functional>
#include <optional>
#include <vector>

namespace tekstush {

namespace PopupMetrics {
inline constexpr double panelPadding = 3;
inline constexpr double defaultDetailWidth = 320;
inline constexpr double separatorHeight = 18;
inline constexpr double separatorPadding = 4;
inline constexpr double dividerThickness = 1;
// A button of the row (regular) or of the panes (compact) around a label of the given size.
Size buttonSize(Size label, bool compact);
// The badge face's square side: 19.5 points for the default badge.
double badgeFaceSide(double iconSize);
// The badge's click area radius.
double badgeCornerRadius(double iconSize);
}  // namespace PopupMetrics

// Grows from the badge's square to the panel's size with the progress; exactly the panel at 1.
Size revealSize(Size panel, double progress, double iconSize);

struct PopupStackLayout {
    Size size;
    Rect row;
    std::optional<Rect> column;
};
// The row keeps its own width, centred; the column spans the full width, at least `detailWidth`.
// `columnHeight` gives the column's height when offered a width; none means no column.
PopupStackLayout stackLayout(Size row, bool detailAbove, double detailWidth,
                             const std::function<double(double width)>& columnHeight);

struct PopupViewLayout {
    Size size;                // the view
    Rect panel;               // the stack with its padding, centred on the view; may reach outside it
    Rect row;                 // in view coordinates
    std::vector<Rect> items;  // one per row item, in view coordinates
    std::optional<Rect> column;
    std::optional<Rect> badge;  // while the expansion is below 1
    PopupRevealFrame reveal;
    bool badgeTakesClicks = false;
};

// `itemSizes` are the ideal sizes of the row's entries; `paneHeight` the pane's ideal height when
// offered a width.
PopupViewLayout layoutPopup(const PopupState& state, const std::vector<Size>& itemSizes,
                            const std::function<double(double width)>& paneHeight);

}  // namespace tekstush
