#pragma once
// Frozen pictures of the screens read from the root window (GetImage, one monitor after the other), and
// the frames of the other programs' windows from the window manager's stacking list. The program's own
// windows are hidden for the shot: without a compositor nothing else keeps them out of it.

#include "Platform/Linux/QtOwnWindows.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/ScreenCapture.h"

#include <QObject>

#include <memory>

namespace tekstush {

class XcbScreenCapture final : public ScreenCapture {
public:
    // How long the programs under our hidden windows get to paint what those covered.
    static constexpr int repaintMilliseconds = 150;
    // Rows per GetImage request: several small replies are asked for at once instead of one huge one.
    static constexpr int rowsPerRequest = 128;

    explicit XcbScreenCapture(std::shared_ptr<XConnection> x);
    ~XcbScreenCapture() override;

    std::vector<Rect> windowFrames() override;
    void captureDisplays(Completion done) override;

    // One monitor's pixels (root coordinates, physical pixels); an error when the server refuses or its
    // pixel format is not one of 32 bits per pixel.
    static Result<PixelImage> readRoot(XConnection& x, int left, int top, int width, int height);

private:
    Result<std::vector<DisplayShot>> shoot();
    // The window manager's clients, bottom to top.
    std::vector<xcb_window_t> clientStacking() const;
    // Puts the windows shown again back among the others as they were, and the focus back on the one
    // that had it.
    void putBack(const std::vector<QtOwnWindows::Hidden>& hidden, const std::vector<xcb_window_t>& stacking);

    std::shared_ptr<XConnection> x_;
    // Ends the pending shots with the object.
    std::unique_ptr<QObject> context_;
};

}  // namespace tekstush
