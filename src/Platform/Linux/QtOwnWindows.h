#pragma once

#include "Platform/OwnWindows.h"

#include <QPointer>
#include <QWindow>

#include <vector>

namespace tekstush {

// The application's top-level Qt windows that float above normal ones: kept on top, tool windows,
// pop-ups and tool tips.
class QtOwnWindows final : public OwnWindows {
public:
    std::vector<Rect> floatingPanelFrames() override;

    // Hides the visible floating windows (the tray icon stays: it lives in the tray host) and names them,
    // for a picture of the screen without them.
    static std::vector<QPointer<QWindow>> hideFloatingPanels();
    static void showAgain(const std::vector<QPointer<QWindow>>& windows);
};

}  // namespace tekstush
