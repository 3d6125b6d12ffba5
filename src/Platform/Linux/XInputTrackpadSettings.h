#pragma once
// The touchpad's secondary-click corner as the X input driver has it, from the device properties: the
// libinput driver's software buttons (its "button areas" click method) put the right button in the
// bottom right corner, in the bottom left one for a left-handed user; the synaptics driver's soft
// button areas name the right button's area outright.

#include "Platform/TrackpadSystemSettings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tekstush {

class XConnection;

class XInputTrackpadSettings final : public TrackpadSystemSettings {
public:
    explicit XInputTrackpadSettings(std::shared_ptr<XConnection> x);
    std::optional<Corner> secondaryClickCorner() override;

    // The properties of one pointer device that decide it; a property the device lacks stays empty.
    struct Properties {
        std::vector<std::uint8_t> libinputClickMethod;  // "libinput Click Method Enabled": areas, finger
        std::vector<std::uint8_t> libinputLeftHanded;   // "libinput Left Handed Enabled"
        // "Synaptics Soft Button Areas": right button left, right, top, bottom edge, then the middle's.
        std::vector<std::int32_t> synapticsSoftButtonAreas;
    };
    static std::optional<Corner> cornerOf(const Properties& properties);

private:
    std::shared_ptr<XConnection> x_;
};

}  // namespace tekstush
