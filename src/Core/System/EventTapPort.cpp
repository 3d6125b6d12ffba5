/*
 * Turns the caller's choices into tap options, asks the platform for the tap and wraps it in a
 * port that owns it, so no port exists without a created tap.
 */
#include "Core/System/EventTapPort.h"

namespace tekstush {

std::unique_ptr<EventTapPort> EventTapPort::make(EventTaps& taps, std::uint64_t events, Options options,
                                                 const RunLoopPlacement& runLoop, EventTaps::Callback callback,
                                                 std::vector<TapHold> holds) {
    EventTapOptions tapOptions;
    tapOptions.events = events;
    tapOptions.active = options == Options::defaultTap;
    // Holds passed with a listen-only request are dropped here, because such a tap cannot swallow
    // input.
    if (tapOptions.active) tapOptions.holds = std::move(holds);
    tapOptions.threadName = runLoop.threadName;
    auto tap = taps.create(tapOptions, std::move(callback));
    if (!tap) return nullptr;
    return std::unique_ptr<EventTapPort>(new EventTapPort(std::move(tap)));
}

std::uint64_t EventTapPort::mask(std::initializer_list<InputEventType> types) {
    std::uint64_t mask = 0;
    for (InputEventType type : types) {
        const auto raw = static_cast<std::uint32_t>(type);
        // Shifting a 64-bit value by 64 or more is undefined behaviour.
        if (raw < 64) mask |= std::uint64_t(1) << raw;
    }
    return mask;
}

}  // namespace tekstush
