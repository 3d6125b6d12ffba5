#pragma once
// Screens from Qt, turned from X root coordinates (top-left origin, y down) into the panel space of
// the Screens interface (origin at the primary screen's bottom-left, y up). Main thread.

#include "Platform/Linux/RootGeometry.h"
#include "Platform/Screens.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <memory>

namespace tekstush {

class QtScreens final : public Screens {
public:
    QtScreens() = default;
    // Keeps `geometry` up to date with Qt's screens while the object lives.
    explicit QtScreens(std::shared_ptr<RootGeometry> geometry);

    std::vector<ScreenInfo> screens() override;
    std::optional<ScreenInfo> mainScreen() override;
    Point pointerLocation() override;

    // The conversions, for windows placed from panel-space frames.
    static Rect cocoaRect(const QRect& root);
    static QRect rootRect(const Rect& cocoa);
    static Point cocoaPoint(QPoint root);
    // The primary screen's top-left in root coordinates: the origin of accessibility rectangles.
    static Point primaryOrigin();
    // Qt's screens as root and logical rectangles, the primary one first.
    static std::vector<RootGeometry::Monitor> monitors();

private:
    std::shared_ptr<RootGeometry> geometry_;
    std::unique_ptr<QObject> watch_;
};

}  // namespace tekstush
