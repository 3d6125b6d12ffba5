#pragma once
// One recognition of text on the screen from start to end: the permission, a frozen picture of every
// screen, the user's pick of a region or a window on it, the recognition of that region on a queue of its
// own, and the hand-over of the text while the region stays highlighted. Main thread.

#include "Core/App/Controls/ScreenTextControl.h"
#include "Core/Foundation/Queue.h"
#include "Core/ScreenText/ScreenSelectionOverlay.h"
#include "Core/ScreenText/ScreenTextPanels.h"
#include "Platform/BarcodeReader.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Screens.h"
#include "Platform/SystemPermissions.h"
#include "Platform/TextRecognizer.h"
#include "Platform/Workspace.h"

#include <memory>
#include <optional>

namespace tekstush {

class ScreenTextController final : public ScreenTextControl, public std::enable_shared_from_this<ScreenTextController> {
public:
    struct Dependencies {
        SystemPermissions* permissions = nullptr;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<Screens> screens;
        std::shared_ptr<ScreenCapture> capture;
        std::shared_ptr<ScreenTextPanels> panels;
        std::shared_ptr<TextRecognizer> textRecognizer;
        std::shared_ptr<BarcodeReader> barcodeReader;
        std::shared_ptr<TaskQueue> mainQueue;
        // Serial: recognitions run one after the other.
        std::shared_ptr<TaskQueue> recognitionQueue;
    };
    static std::shared_ptr<ScreenTextController> make(Dependencies dependencies);

    void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    // Begins a capture unless one is under way or the overlay is up.
    void start() override;

    bool isCapturing() const { return isCapturing_; }
    // The overlay while the user picks.
    ScreenSelectionOverlay* overlay() const { return overlay_.get(); }

private:
    explicit ScreenTextController(Dependencies dependencies) : d_(std::move(dependencies)) {}
    void present(const std::vector<DisplayShot>& shots, const std::vector<Rect>& windowFrames,
                 const std::optional<RunningApplication>& previousApp);
    void finishPick(std::optional<Rect> region, const std::vector<DisplayShot>& shots,
                    const std::optional<RunningApplication>& previousApp);
    void recognize(const Rect& region, const std::vector<DisplayShot>& shots,
                   const std::optional<RunningApplication>& previousApp,
                   std::shared_ptr<ScreenRegionHighlight> highlight);
    void deliver(std::u16string text, const std::optional<ClipboardSource>& source, const Rect& region,
                 const std::shared_ptr<ScreenRegionHighlight>& highlight);
    void nothingFound(const std::shared_ptr<ScreenRegionHighlight>& highlight);

    Dependencies d_;
    Callbacks callbacks_;
    bool isCapturing_ = false;
    std::unique_ptr<ScreenSelectionOverlay> overlay_;
};

}  // namespace tekstush
