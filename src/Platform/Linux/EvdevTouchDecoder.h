#pragma once
// The fingers on a multitouch touchpad, read from its kernel event stream (the slots protocol): every
// report that changes them gives one frame of their positions, as a touch tap hands on.

#include "Core/App/TrackpadTouchFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tekstush {

// One event as the kernel reports it.
struct EvdevEvent {
    double time = 0;  // seconds
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    std::int32_t value = 0;
    bool operator==(const EvdevEvent&) const = default;
};

// One absolute axis of the device: its range and its units per millimetre (0: not reported).
struct EvdevAxis {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t resolution = 0;
};

class EvdevTouchDecoder {
public:
    static constexpr int maxSlots = 16;

    // `contactSlots`: how many contacts the device tracks (more are ignored, as are more than maxSlots).
    EvdevTouchDecoder(EvdevAxis x, EvdevAxis y, int contactSlots);

    // The frame of the report this event ends, when that report changed the touches.
    std::optional<TrackpadTouchFrame> feed(const EvdevEvent& event);

    // Events in the kernel's binary layout of this machine; a partial record at the end is left out.
    static std::vector<EvdevEvent> parse(std::span<const std::byte> bytes);

private:
    TrackpadTouchFrame frame(double time) const;

    struct Slot {
        std::int32_t trackingID = -1;  // -1: no contact
        std::int32_t x = 0, y = 0;
    };
    EvdevAxis x_, y_;
    int slotCount_;
    std::array<Slot, maxSlots> slots_{};
    int current_ = 0;  // the slot the position events name; -1 for one we do not track
    // Fingers the device counts by its tool buttons, which may be more than it tracks (BTN_TOOL_FINGER
    // for one up to BTN_TOOL_QUINTTAP for five).
    std::array<bool, 6> tools_{};
    bool changed_ = false;
    bool dropping_ = false;  // the kernel dropped events: everything up to the next report is incomplete
};

}  // namespace tekstush
