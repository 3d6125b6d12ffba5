#pragma once
// Tweens driven by one frame clock, and the geometry that turns the popup's expansion into its looks.

#include "Core/Foundation/Queue.h"

#include <functional>
#include <memory>

namespace tekstush {

enum class TransitionCurve { easeOut, easeIn, linear };

// Maps linear progress in [0, 1] to the eased value.
double eased(TransitionCurve curve, double t);

// A time-based tween of one number. The all-zero value is the resting state of a hidden presenter.
struct AnimatedValue {
    double value = 0;
    double target = 0;
    double origin = 0;
    double start = 0;     // seconds of the monotonic clock
    double duration = 0;  // 0 or less: jump to the target
    TransitionCurve curve = TransitionCurve::easeOut;

    // Starts a tween from the current value; with no duration the value is there at once.
    void animate(double to, double seconds, TransitionCurve curve, double now);
    // Advances the value to `now`.
    void step(double now);

    bool operator==(const AnimatedValue&) const = default;
};

// Calls `tick` every 1/120 s on the main queue while started.
class FrameTimer {
public:
    static constexpr double interval = 1.0 / 120;

    FrameTimer(std::shared_ptr<TaskQueue> queue, std::function<void()> tick);
    ~FrameTimer();
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // Nothing when already running.
    void start();
    void stop();
    bool isRunning() const { return pending_ != 0; }

private:
    void schedule();

    std::shared_ptr<TaskQueue> queue_;
    std::function<void()> tick_;
    TaskID pending_ = 0;
    std::shared_ptr<FrameTimer*> self_ = std::make_shared<FrameTimer*>(this);
};

// The side of the collapsed badge, in points.
struct PopupIcon {
    double size = 26;
    bool operator==(const PopupIcon&) const = default;
};

struct PopupRevealFrame {
    double cornerRadius = 0;
    double badgeOpacity = 0;
    double panelOpacity = 0;
    double panelScale = 1;
    bool operator==(const PopupRevealFrame&) const = default;
};

namespace PopupExpansion {
// 0 = the badge, 1 = the full row; progress outside [0, 1] is clamped.
PopupRevealFrame frame(double progress, double iconSize);
}  // namespace PopupExpansion

// Halves away from zero, as the layouts round.
double roundPoint(double value);

}  // namespace tekstush
