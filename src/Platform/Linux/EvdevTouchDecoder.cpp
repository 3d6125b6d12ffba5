/*
 * Turns the kernel's multitouch events into trackpad frames. Raw bytes are split into events by
 * parse, and feed takes them one at a time in order, updating the slots and finger tools; a frame
 * comes out only at a SYN_REPORT after something changed. Positions are scaled to 0..1 by the axis
 * ranges, and the device size is given in points. The state lives on between calls, because the
 * kernel reports only what differs from before.
 */
#include "Platform/Linux/EvdevTouchDecoder.h"

#include <linux/input.h>

#include <algorithm>
#include <cstring>

namespace tekstush {
namespace {

// 72 points to an inch of 25.4 mm.
constexpr double pointsPerMillimetre = 72 / 25.4;

double normalized(std::int32_t value, const EvdevAxis& axis) {
    // An axis without a range gives 0 instead of a division by zero.
    if (axis.maximum <= axis.minimum) return 0;
    return std::clamp(double(value - axis.minimum) / double(axis.maximum - axis.minimum), 0.0, 1.0);
}

double sizeInPoints(const EvdevAxis& axis) {
    if (axis.resolution <= 0 || axis.maximum <= axis.minimum) return 0;
    // The resolution is in units per millimetre: a range of 3000 at 30 units is 100 mm, about
    // 283.5 points.
    return double(axis.maximum - axis.minimum) / axis.resolution * pointsPerMillimetre;
}

// The finger count of a tool button, 0 for other keys.
int toolFingers(std::uint16_t code) {
    switch (code) {
        case BTN_TOOL_FINGER:
            return 1;
        case BTN_TOOL_DOUBLETAP:
            return 2;
        case BTN_TOOL_TRIPLETAP:
            return 3;
        case BTN_TOOL_QUADTAP:
            return 4;
        case BTN_TOOL_QUINTTAP:
            return 5;
        default:
            return 0;
    }
}

}  // namespace

EvdevTouchDecoder::EvdevTouchDecoder(EvdevAxis x, EvdevAxis y, int contactSlots)
    : x_(x), y_(y), slotCount_(std::clamp(contactSlots, 1, maxSlots)) {}

std::optional<TrackpadTouchFrame> EvdevTouchDecoder::feed(const EvdevEvent& event) {
    if (event.type == EV_SYN) {
        if (event.code == SYN_DROPPED) {
            dropping_ = true;
        } else if (event.code == SYN_REPORT) {
            if (dropping_) {
                // What came since the drop is partial; the state the reader restores after it follows.
                dropping_ = false;
                // Makes the next report yield a frame, even if the events restored before it
                // change nothing that would set this flag.
                changed_ = true;
                return std::nullopt;
            }
            if (changed_) {
                changed_ = false;
                return frame(event.time);
            }
        }
        return std::nullopt;
    }
    if (dropping_) return std::nullopt;
    if (event.type == EV_KEY) {
        if (const int fingers = toolFingers(event.code)) {
            tools_[std::size_t(fingers)] = event.value != 0;
            changed_ = true;
        }
        return std::nullopt;
    }
    if (event.type != EV_ABS) return std::nullopt;
    if (event.code == ABS_MT_SLOT) {
        // A slot beyond those kept sets -1, so the events that follow for it are ignored rather
        // than written to the previous slot.
        current_ = event.value >= 0 && event.value < slotCount_ ? event.value : -1;
        return std::nullopt;
    }
    if (current_ < 0) return std::nullopt;
    Slot& slot = slots_[std::size_t(current_)];
    switch (event.code) {
        case ABS_MT_TRACKING_ID:
            // A negative tracking ID means the contact was lifted.
            slot.trackingID = event.value < 0 ? -1 : event.value;
            changed_ = true;
            break;
        case ABS_MT_POSITION_X:
            slot.x = event.value;
            // The position is stored even for an empty slot, since the kernel won't repeat an
            // unchanged coordinate when a finger lands there; it just causes no frame by itself.
            changed_ = changed_ || slot.trackingID >= 0;
            break;
        case ABS_MT_POSITION_Y:
            slot.y = event.value;
            changed_ = changed_ || slot.trackingID >= 0;
            break;
        default:
            break;
    }
    return std::nullopt;
}

TrackpadTouchFrame EvdevTouchDecoder::frame(double time) const {
    TrackpadTouchFrame result;
    result.time = time;
    result.deviceWidth = sizeInPoints(x_);
    result.deviceHeight = sizeInPoints(y_);
    for (int i = 0; i < slotCount_; ++i) {
        const Slot& slot = slots_[std::size_t(i)];
        // Kernel coordinates grow downwards; the frame's origin is at the lower left.
        if (slot.trackingID >= 0) result.touches.push_back({normalized(slot.x, x_), 1 - normalized(slot.y, y_)});
    }
    // A device that tracks fewer contacts than it counts: the untracked fingers stand where the
    // tracked ones are on average, so the count holds and no position is made up far from them.
    int counted = 0;
    // If several tools are set at once, the highest count wins.
    for (std::size_t fingers = 1; fingers < tools_.size(); ++fingers)
        if (tools_[fingers]) counted = int(fingers);
    if (!result.touches.empty() && counted > int(result.touches.size())) {
        TouchPoint middle;
        for (const TouchPoint& touch : result.touches) {
            middle.x += touch.x / double(result.touches.size());
            middle.y += touch.y / double(result.touches.size());
        }
        // With contacts at x 0.2 and 0.6 and three fingers counted, the third is placed at 0.4.
        // This needs at least one tracked contact to average.
        result.touches.resize(std::size_t(counted), middle);
    }
    return result;
}

std::vector<EvdevEvent> EvdevTouchDecoder::parse(std::span<const std::byte> bytes) {
    std::vector<EvdevEvent> events;
    events.reserve(bytes.size() / sizeof(input_event));
    // An incomplete event at the end of the bytes is dropped, not kept for the next call.
    for (std::size_t offset = 0; offset + sizeof(input_event) <= bytes.size(); offset += sizeof(input_event)) {
        input_event raw;
        // Copied out because the byte buffer need not be aligned for input_event.
        std::memcpy(&raw, bytes.data() + offset, sizeof raw);
        events.push_back(
            {double(raw.input_event_sec) + double(raw.input_event_usec) / 1e6, raw.type, raw.code, raw.value});
    }
    return events;
}

}  // namespace tekstush
