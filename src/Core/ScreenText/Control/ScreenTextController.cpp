/*
 * Carries one pick through a chain of callbacks: start() gets the frozen displays, present() puts
 * the overlay over them, finishPick() swaps it for a highlight, and recognize() crops the picture
 * and posts the slow work to the recognition queue. The result returns to the main queue, where
 * deliver() or nothingFound() ends the run. The callbacks between these steps hold the controller
 * weakly, so a result that arrives after its destruction is dropped. The highlight is shared along
 * the chain and closes its panels when the last holder lets go.
 */
#include "Core/ScreenText/Control/ScreenTextController.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/ScreenText/ScreenTextRecognizer.h"

namespace tekstush {

namespace {

// The far edges are excluded, so a point on the border of two adjoining displays belongs to one
// only: with frames 0 to 1440 and 1440 to 2880, x = 1440 is in the second.
bool containsPoint(const Rect& r, Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

bool meets(const Rect& a, const Rect& b) {
    const auto common = intersection(a, b);
    return common && common->width > 0 && common->height > 0;
}

}  // namespace

// The constructor is private, which rules out make_shared. Shared ownership is required: without
// it weak_from_this() is empty and each callback would give up.
std::shared_ptr<ScreenTextController> ScreenTextController::make(Dependencies dependencies) {
    return std::shared_ptr<ScreenTextController>(new ScreenTextController(std::move(dependencies)));
}

void ScreenTextController::start() {
    // isCapturing_ covers the wait for the shots and overlay_ the pick itself. Both are clear once
    // a region is picked, so a new capture may begin while an earlier one is still being
    // recognised.
    if (isCapturing_ || overlay_) return;
    if (!d_.permissions || !d_.permissions->isScreenRecordingGranted()) {
        Log::app.notice("Screen recording permission is missing");
        if (callbacks_.onPermissionMissing) callbacks_.onPermissionMissing();
        return;
    }
    isCapturing_ = true;
    // The recogniser loads its models while the user picks.
    d_.recognitionQueue->post([text = d_.textRecognizer] { text->prepare(); });
    // Read before the overlay exists, so its own panels cannot be among the window frames.
    auto previousApp = d_.workspace ? d_.workspace->frontmostApplication() : std::nullopt;
    auto windowFrames = d_.capture->windowFrames();
    std::weak_ptr<ScreenTextController> weak = weak_from_this();
    d_.mainQueue->post([weak, previousApp = std::move(previousApp), windowFrames = std::move(windowFrames)] {
        auto self = weak.lock();
        if (!self) return;
        self->d_.capture->captureDisplays([weak, previousApp, windowFrames](Result<std::vector<DisplayShot>> shots) {
            // The controller may be gone by now. A failure is logged all the same; only the state
            // and the callback need the controller.
            auto self = weak.lock();
            if (!shots) {
                Log::app.error("Screen capture failed: {}", shots.error().message);
                if (!self) return;
                self->isCapturing_ = false;
                if (self->callbacks_.onNothingFound) self->callbacks_.onNothingFound();
                return;
            }
            if (!self) return;
            self->isCapturing_ = false;
            self->present(*shots, windowFrames, previousApp);
        });
    });
}

void ScreenTextController::present(const std::vector<DisplayShot>& shots, const std::vector<Rect>& windowFrames,
                                   const std::optional<RunningApplication>& previousApp) {
    overlay_ = std::make_unique<ScreenSelectionOverlay>(shots, windowFrames, *d_.screens, *d_.panels);
    std::weak_ptr<ScreenTextController> weak = weak_from_this();
    // The shots are copied because the reference ends with the capture's reply, and the text must
    // come from the picture the user saw. A strong pointer here would form a cycle, as the
    // controller owns the overlay.
    overlay_->onFinish = [weak, shots, previousApp](std::optional<Rect> region) {
        if (auto self = weak.lock()) self->finishPick(region, shots, previousApp);
    };
    overlay_->show();
}

void ScreenTextController::finishPick(std::optional<Rect> region, const std::vector<DisplayShot>& shots,
                                      const std::optional<RunningApplication>& previousApp) {
    // The overlay is finishing inside its own call: it goes once that call has returned.
    d_.mainQueue->post([dropped = std::shared_ptr<ScreenSelectionOverlay>(std::move(overlay_))] {});
    // A cancelled pick ends without any callback. overlay_ is already null after the move above,
    // so start() works again.
    if (!region) return;
    auto highlight = std::make_shared<ScreenRegionHighlight>(*region, *d_.screens, *d_.panels, d_.mainQueue);
    highlight->show();
    recognize(*region, shots, previousApp, std::move(highlight));
}

void ScreenTextController::recognize(const Rect& region, const std::vector<DisplayShot>& shots,
                                     const std::optional<RunningApplication>& previousApp,
                                     std::shared_ptr<ScreenRegionHighlight> highlight) {
    // The text is read from a single shot, the one holding the centre. A region from x = 1400 to
    // 1500 over displays that meet at 1440 has its centre at 1450 and is read from the second.
    const Point centre{region.x + region.width / 2, region.y + region.height / 2};
    const DisplayShot* shot = nullptr;
    for (const auto& s : shots)
        if (containsPoint(s.frame, centre)) {
            shot = &s;
            break;
        }
    // With the centre in no frame, the first shot that overlaps the region by a real area is
    // taken; a shared edge is not enough.
    if (!shot)
        for (const auto& s : shots)
            if (meets(s.frame, region)) {
                shot = &s;
                break;
            }
    if (!shot) return nothingFound(highlight);
    const auto pixels = ScreenTextRecognizer::pixelRect(region, shot->frame, shot->image.width(), shot->image.height());
    if (!pixels) return nothingFound(highlight);
    // Cropped here so that only this piece, not every shot, travels to the recognition queue.
    auto crop = shot->image.cropped(*pixels);
    if (!crop) return nothingFound(highlight);
    auto source = ClipboardSource::from(previousApp);

    std::weak_ptr<ScreenTextController> weak = weak_from_this();
    // The task holds its own shares of the recogniser, the reader and the main queue, so it can
    // finish without the controller.
    d_.recognitionQueue->post([weak, crop = std::move(*crop), text = d_.textRecognizer, codes = d_.barcodeReader,
                               main = d_.mainQueue, source, region, highlight = std::move(highlight)]() mutable {
        const auto result = ScreenTextRecognizer::recognize(crop, *text, *codes);
        std::u16string found;
        // Barcodes win over text: if there is one, the recognised lines are ignored. Payloads "12"
        // and "34" become "12", a newline, "34".
        if (!result.barcodes.empty()) {
            for (const auto& payload : result.barcodes) {
                if (!found.empty()) found += u'\n';
                found += payload;
            }
        } else {
            found = ScreenTextRecognizer::compose(result.lines);
        }
        // The highlight is moved, not copied, so that its last reference is released on the main
        // thread, where its panels belong.
        main->post([weak, found = std::move(found), source, region, highlight = std::move(highlight)]() mutable {
            if (auto self = weak.lock()) self->deliver(std::move(found), source, region, highlight);
        });
    });
}

void ScreenTextController::deliver(std::u16string text, const std::optional<ClipboardSource>& source,
                                   const Rect& region, const std::shared_ptr<ScreenRegionHighlight>& highlight) {
    if (isBlank(text)) return nothingFound(highlight);
    // Without a receiver nobody would ever call the closing function, so the highlight is closed
    // here.
    if (!callbacks_.onText) {
        highlight->close();
        return;
    }
    // Only the length is logged, in UTF-16 units, and it has to be read before the text is moved
    // away below.
    Log::clipboard.info("Recognized {} characters on screen", text.size());
    // The region stays highlighted until the receiver calls this function. Calling it twice is
    // harmless, and dropping it uncalled closes the panels through the highlight's destructor,
    // without a fade.
    callbacks_.onText(RecognizedScreenText{std::move(text), source, region}, [highlight] { highlight->close(); });
}

void ScreenTextController::nothingFound(const std::shared_ptr<ScreenRegionHighlight>& highlight) {
    highlight->close();
    if (callbacks_.onNothingFound) callbacks_.onNothingFound();
}

}  // namespace tekstush
