#pragma once
// Middle-click paste: a middle click over another application's text field becomes a left click at the
// same spot (the field takes the focus and the caret) followed by a paste of the newest history item. A
// terminal pastes the primary selection on a middle click of its own: it gets the item there and the click
// itself. A click that does not qualify, and every other button, reaches the application untouched.

#include "Core/App/Controls/TapControl.h"
#include "Core/Foundation/Geometry.h"
#include "Core/Foundation/Queue.h"
#include "Platform/EventTap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tekstush {

class AppSettings;
class AppState;
class CursorSource;
class EventTapPort;
class MousePoster;
class OwnWindows;
class Screens;
class Workspace;

// A middle-button press being tracked.
struct MiddleClickGesture {
    Point location;     // of the press: global, top-left origin
    double travel = 0;  // the largest distance from `location` seen since, in points
    bool operator==(const MiddleClickGesture&) const = default;
};

class MiddleClickPasteController final : public TapControl,
                                         public std::enable_shared_from_this<MiddleClickPasteController> {
public:
    struct Dependencies {
        std::shared_ptr<AppSettings> settings;
        std::shared_ptr<AppState> state;
        std::function<void(double delay)> pasteNewest;  // the clipboard controller's paste command
        // The clipboard controller's: the newest item on the primary selection, which a terminal pastes on
        // its own middle click; false when nothing was put there.
        std::function<bool()> offerNewestOnPrimary;
        std::shared_ptr<EventTaps> taps;
        std::shared_ptr<MousePoster> mouse;
        std::shared_ptr<CursorSource> cursor;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<Screens> screens;
        std::shared_ptr<OwnWindows> windows;
        std::function<bool()> secureInput;  // keyboard input goes to a password field
        std::shared_ptr<TaskQueue> main;
    };

    static constexpr std::int64_t middleButton = 2;
    static constexpr double maximumClickTravel = 12;  // points; farther is a drag
    static constexpr double pasteDelay = 0.05;        // seconds from the left click to the paste

    static std::shared_ptr<MiddleClickPasteController> create(Dependencies dependencies);
    ~MiddleClickPasteController() override;
    MiddleClickPasteController(const MiddleClickPasteController&) = delete;
    MiddleClickPasteController& operator=(const MiddleClickPasteController&) = delete;

    // Follows the preferences from here on; a second call does nothing.
    void start() override;
    void stop() override;
    // Creates or removes the tap as the preferences and the accessibility permission now ask.
    void refresh() override;

    bool hasTap() const { return port_ != nullptr; }
    const std::optional<MiddleClickGesture>& heldGesture() const { return held_; }

private:
    explicit MiddleClickPasteController(Dependencies dependencies);

    void stopTap();
    void reenable();
    // Whether to swallow the event.
    bool handle(InputEventType type, Point location, std::uint64_t flags);
    enum class Click { passes, pastes, pastesIntoTerminal };
    Click classify(Point location, std::uint64_t flags);
    bool ownWindowContains(Point quartzPoint);

    Dependencies d_;
    std::unique_ptr<EventTapPort> port_;
    bool isStarted_ = false;
    bool isFollowing_ = false;
    std::optional<MiddleClickGesture> held_;
};

}  // namespace tekstush
