#pragma once
// Screens from Qt, turned from X root coordinates (top-left origin, y down) into the panel space of
// the Screens interface (origin at the primary screen's bottom-left, y up). Main thread.

#include "Platform/Screens.h"

#include <QPoint>
#include <QRect>

namespace tekstush {

class QtScreens final : public Screens {
public:
    std::vector<ScreenInfo> screens() override;
    std::optional<ScreenInfo> mainScreen() override;
    Point pointerLocation() override;

    // The conversions, for windows placed from panel-space frames.
    static Rect cocoaRect(const QRect& root);
    static QRect rootRect(const Rect& cocoa);
    static Point cocoaPoint(QPoint root);
    // The primary screen's top-left in root coordinates: the origin of accessibility rectangles.
    static Point primaryOrigin();
};

}  // namespace tekstush
