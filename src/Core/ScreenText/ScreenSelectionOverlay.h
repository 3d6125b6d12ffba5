#pragma once
// The region-picking overlay: every screen covered with its frozen shot, where the user drags a
// rectangle or clicks a window; and the highlight that dims all but the picked region while its text is
// recognised and shown. Main thread.

#include "Core/Foundation/Queue.h"
#include "Core/ScreenText/ScreenSelectionView.h"
#include "Core/ScreenText/ScreenTextPanels.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Screens.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tekstush {

class ScreenSelectionOverlay {
public:
    // `windowFrames`: global, front-most first.
    ScreenSelectionOverlay(const std::vector<DisplayShot>& shots, const std::vector<Rect>& windowFrames,
                           Screens& screens, ScreenTextPanels& panels);
    ~ScreenSelectionOverlay();
    ScreenSelectionOverlay(const ScreenSelectionOverlay&) = delete;
    ScreenSelectionOverlay& operator=(const ScreenSelectionOverlay&) = delete;

    // Called at most once: the picked region (global), or none when the pick is cancelled. The overlay
    // is closed before it runs.
    std::function<void(std::optional<Rect>)> onFinish;

    void show();
    void close();

    // The window rectangles of each screen in its view coordinates, in the order of `Screens`.
    std::vector<std::vector<Rect>> windowRects() const;
    // The view of the screen at `index`, for the panels' input.
    ScreenSelectionView& view(std::size_t index) { return *screens_.at(index).view; }
    std::size_t screenCount() const { return screens_.size(); }

private:
    void finish(std::optional<Rect> region);

    struct Screen {
        ScreenInfo info;
        std::optional<PixelImage> picture;
        std::unique_ptr<ScreenSelectionView> view;
        std::unique_ptr<ScreenSelectionPanel> panel;
    };
    Screens& screensService_;
    std::vector<Screen> screens_;
    bool open_ = true;
};

class ScreenRegionHighlight {
public:
    static constexpr double fadeSeconds = 0.15;

    // `region`: global. The panels are made hidden.
    ScreenRegionHighlight(const Rect& region, Screens& screens, ScreenTextPanels& panels,
                          std::shared_ptr<TaskQueue> mainQueue);
    ~ScreenRegionHighlight();
    ScreenRegionHighlight(const ScreenRegionHighlight&) = delete;
    ScreenRegionHighlight& operator=(const ScreenRegionHighlight&) = delete;

    void show();
    // Fades the panels out and closes them after the fade; a second call does nothing.
    void close();
    // The hole on each screen, in the order of `Screens`.
    const std::vector<std::optional<Rect>>& holes() const { return holes_; }

private:
    std::shared_ptr<TaskQueue> mainQueue_;
    std::vector<std::optional<Rect>> holes_;
    std::vector<std::shared_ptr<ScreenHighlightPanel>> panels_;
};

}  // namespace tekstush
