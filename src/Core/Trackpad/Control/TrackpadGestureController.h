#pragma once
// The trackpad gestures: keeps the taps in step with the preferences, the permission and the live
// diagram, performs the action of a zone click or a three-finger click (an application command, a key
// combination, a shell command) and runs the paste-cycler gesture. Main thread only.

#include "Core/App/Controls/TrackpadControl.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/Trackpad/Control/TrackpadEventTap.h"
#include "Core/Trackpad/TrackpadCyclerGesture.h"
#include "Core/Trackpad/Values/TrackpadAction.h"

#include <functional>
#include <memory>
#include <optional>

namespace tekstush {

class AppSettings;
class AppState;
class CustomActionRunner;
class KeyPoster;
class MousePoster;

class TrackpadGestureController final : public TrackpadControl,
                                        public std::enable_shared_from_this<TrackpadGestureController> {
public:
    struct Dependencies {
        std::shared_ptr<AppSettings> settings;
        std::shared_ptr<AppState> state;
        std::shared_ptr<EventTaps> taps;
        std::shared_ptr<Touchpad> touchpad;
        std::shared_ptr<KeyPoster> keys;
        std::shared_ptr<MousePoster> mouse;
        std::shared_ptr<const CustomActionRunner> commands;
        std::function<void()> beep;
        std::shared_ptr<TaskQueue> main;
        std::shared_ptr<Clock> clock;
    };

    // Shell commands of gestures running at once; a gesture beyond them is refused with a beep.
    static constexpr int maximumRunningCommands = 4;
    static constexpr double commandTimeout = 60;  // seconds

    static std::shared_ptr<TrackpadGestureController> create(Dependencies dependencies);
    ~TrackpadGestureController() override;
    TrackpadGestureController(const TrackpadGestureController&) = delete;
    TrackpadGestureController& operator=(const TrackpadGestureController&) = delete;

    void setPerformCommand(std::function<void(AppCommand)> perform) override { performCommand_ = std::move(perform); }
    void setCycler(TrackpadCyclerActions cycler) override { cycler_ = std::move(cycler); }
    // Follows the preferences from here on; a second call does nothing.
    void start() override;
    void stop() override;
    // Applies the preferences, the permission and the preview to the taps.
    void refresh() override;
    bool isPreviewing() const override { return isPreviewing_; }
    void setPreviewing(bool previewing) override;

    const std::optional<TrackpadCyclerGesture>& cyclerGesture() const { return cyclerGesture_; }
    int runningCommands() const { return runningCommands_; }

private:
    explicit TrackpadGestureController(Dependencies dependencies);

    TrackpadEventTap& tap();
    void handle(const TrackpadClick& click);
    void handle(const TrackpadCyclerEvent& event);
    void preview(const TrackpadTouchFrame& frame);
    void perform(const TrackpadAction& action);
    void runCommand(const std::u16string& script);
    void endCyclerGesture();

    Dependencies d_;
    std::function<void(AppCommand)> performCommand_;
    TrackpadCyclerActions cycler_;
    std::unique_ptr<TrackpadEventTap> tap_;
    bool isStarted_ = false;
    bool isFollowing_ = false;
    bool isPreviewing_ = false;
    std::optional<TrackpadCyclerGesture> cyclerGesture_;
    std::optional<std::pair<double, double>> cyclerPointer_;
    int runningCommands_ = 0;
};

}  // namespace tekstush
