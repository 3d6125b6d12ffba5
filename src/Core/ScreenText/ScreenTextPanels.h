#pragma once
// The windows of screen-text recognition, one per screen, as the windowing toolkit makes them: the
// region-picking panel that draws a `ScreenSelectionView` and forwards input to it, and the highlight
// panel that dims a screen but for the picked region. Main thread.

#include "Core/Foundation/Geometry.h"
#include "Core/Foundation/PixelImage.h"
#include "Core/ScreenText/ScreenSelectionView.h"
#include "Platform/Screens.h"

#include <memory>
#include <optional>

namespace tekstush {

class ScreenSelectionPanel {
public:
    virtual ~ScreenSelectionPanel() = default;
    // Covers the screen above everything. The key panel takes the keyboard (for Esc) until closed.
    virtual void show(bool key) = 0;
    // Hides the panel and gives back whatever it took; a second call does nothing.
    virtual void close() = 0;
};

class ScreenHighlightPanel {
public:
    virtual ~ScreenHighlightPanel() = default;
    virtual void show() = 0;
    // Starts fading the panel out over `seconds`.
    virtual void fadeOut(double seconds) = 0;
    virtual void close() = 0;
};

class ScreenTextPanels {
public:
    virtual ~ScreenTextPanels() = default;
    // Hidden until shown. `picture` may be null (the panel shows black); `view` outlives the panel.
    virtual std::unique_ptr<ScreenSelectionPanel> makeSelectionPanel(const ScreenInfo& screen,
                                                                     const PixelImage* picture,
                                                                     ScreenSelectionView& view) = 0;
    // `hole`: the part of the region on this screen in its view coordinates; none dims the whole screen.
    virtual std::unique_ptr<ScreenHighlightPanel> makeHighlightPanel(const ScreenInfo& screen,
                                                                     std::optional<Rect> hole) = 0;
};

}  // namespace tekstush
