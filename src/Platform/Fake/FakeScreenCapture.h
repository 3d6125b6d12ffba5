#pragma once

#include "Platform/ScreenCapture.h"

#include <optional>

namespace tekstush {

// Hands out the frames and shots the test sets. A capture waits for the test to finish it, as the real
// one waits for the server.
class FakeScreenCapture final : public ScreenCapture {
public:
    std::vector<Rect> frames;
    Result<std::vector<DisplayShot>> shots;
    int windowFrameReads = 0;
    int captures = 0;

    std::vector<Rect> windowFrames() override {
        ++windowFrameReads;
        return frames;
    }
    void captureDisplays(Completion done) override {
        ++captures;
        pending_ = std::move(done);
    }
    bool isCapturing() const { return static_cast<bool>(pending_); }
    // Completes the capture under way with `shots`.
    void finish() {
        auto done = std::move(pending_);
        pending_ = nullptr;
        if (done) done(shots);
    }

private:
    Completion pending_;
};

}  // namespace tekstush
