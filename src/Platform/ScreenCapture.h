#pragma once
// Frozen pictures of the screens and the frames of other applications' windows, for picking a region of
// the screen. Coordinates called global have their origin at the top-left corner of the primary screen,
// y growing downwards, in logical pixels.

#include "Core/Foundation/Error.h"
#include "Core/Foundation/Geometry.h"
#include "Core/Foundation/PixelImage.h"

#include <functional>
#include <string>
#include <vector>

namespace tekstush {

// One display as it was when captured.
struct DisplayShot {
    std::string displayName;  // the screen's name as `Screens` reports it
    Rect frame;               // global
    PixelImage image;         // the whole display at full pixel resolution, without the program's windows
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // The frames of the ordinary visible windows of other programs, global, front-most first. Main thread.
    virtual std::vector<Rect> windowFrames() = 0;
    // One shot per screen, in the order of `Screens`, or an error; never a partial list. Called on the
    // main thread; `done` runs later on the main thread, the event loop serving events meanwhile.
    using Completion = std::function<void(Result<std::vector<DisplayShot>>)>;
    virtual void captureDisplays(Completion done) = 0;
};

}  // namespace tekstush
