/*
 * Works out which bottom corner of the touchpad gives a secondary click. It walks the X input
 * devices, reads three driver properties of each pointer, and lets the first device that looks
 * like a touchpad decide. Nothing is cached, so each call asks the server again and sees changed
 * settings, at the cost of several round trips.
 */
#include "Platform/Linux/XInputTrackpadSettings.h"

#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <cstring>

namespace tekstush {

namespace {

// Devices looked at, and property items read of each: more is no touchpad's.
constexpr int maxDevices = 64;
// The request counts this in 4-byte units, so a property of single bytes may bring up to 64 items;
// the count is cut to 16 after the reply.
constexpr std::uint32_t maxItems = 16;

// The item type must match the property's format: std::int32_t takes format 32 only, std::uint8_t
// format 8. A property the device lacks has format 0 and comes back empty, like a failed request.
template <class Item>
std::vector<Item> property(xcb_connection_t* c, xcb_input_device_id_t device, xcb_atom_t name) {
    if (name == XCB_ATOM_NONE) return {};
    auto answer = reply(xcb_input_xi_get_property_reply(
        c, xcb_input_xi_get_property(c, device, 0, name, XCB_ATOM_ANY, 0, maxItems), nullptr));
    if (!answer || answer->format != sizeof(Item) * 8) return {};
    const std::uint32_t count = std::min(answer->num_items, maxItems);
    // The items follow the reply's fixed part.
    if (std::size_t(answer->length) * 4 < count * sizeof(Item)) return {};
    std::vector<Item> items(count);
    std::memcpy(items.data(), answer.get() + 1, count * sizeof(Item));
    return items;
}

}  // namespace

XInputTrackpadSettings::XInputTrackpadSettings(std::shared_ptr<XConnection> x) : x_(std::move(x)) {}

// The libinput property wins when both drivers' properties are present.
std::optional<TrackpadSystemSettings::Corner> XInputTrackpadSettings::cornerOf(const Properties& p) {
    if (p.libinputClickMethod.size() >= 1) {
        if (!p.libinputClickMethod[0]) return std::nullopt;
        const bool leftHanded = !p.libinputLeftHanded.empty() && p.libinputLeftHanded[0];
        return leftHanded ? Corner::bottomLeft : Corner::bottomRight;
    }
    if (p.synapticsSoftButtonAreas.size() >= 4) {
        // Left 3000 and right 0 reach to the right side: bottom right. Left 0 and right 3000 reach
        // to the left side: bottom left. With both edges set, or both 0 beside another edge that
        // is not, it is bottom right.
        const auto left = p.synapticsSoftButtonAreas[0], right = p.synapticsSoftButtonAreas[1];
        // An edge of 0 reaches to the side of the pad; all four 0: no right-button area.
        if (std::all_of(p.synapticsSoftButtonAreas.begin(), p.synapticsSoftButtonAreas.begin() + 4,
                        [](std::int32_t edge) { return edge == 0; }))
            return std::nullopt;
        if (left == 0 && right != 0) return Corner::bottomLeft;
        return Corner::bottomRight;
    }
    return std::nullopt;
}

std::optional<TrackpadSystemSettings::Corner> XInputTrackpadSettings::secondaryClickCorner() {
    if (!x_->isConnected()) return std::nullopt;
    xcb_connection_t* c = x_->get();
    const auto* xinput = xcb_get_extension_data(c, &xcb_input_id);
    if (!xinput || !xinput->present) return std::nullopt;
    // The answer is not used: XInput 2 expects a client to state its version before its other
    // requests.
    reply(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr));
    const xcb_atom_t clickMethod = x_->atom("libinput Click Method Enabled");
    const xcb_atom_t leftHanded = x_->atom("libinput Left Handed Enabled");
    const xcb_atom_t softButtons = x_->atom("Synaptics Soft Button Areas");
    auto devices =
        reply(xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!devices) return std::nullopt;
    int looked = 0;
    // Keyboards and master devices count towards the limit too.
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem && looked < maxDevices;
         xcb_input_xi_device_info_next(&it), ++looked) {
        const xcb_input_xi_device_info_t* info = it.data;
        if (info->type != XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER) continue;
        const Properties properties{
            .libinputClickMethod = property<std::uint8_t>(c, info->deviceid, clickMethod),
            .libinputLeftHanded = property<std::uint8_t>(c, info->deviceid, leftHanded),
            .synapticsSoftButtonAreas = property<std::int32_t>(c, info->deviceid, softButtons),
        };
        // Only a touchpad has a click method or soft buttons.
        if (properties.libinputClickMethod.empty() && properties.synapticsSoftButtonAreas.empty()) continue;
        // The first touchpad settles it, even when its answer is no corner; later ones are not
        // asked.
        return cornerOf(properties);
    }
    return std::nullopt;
}

}  // namespace tekstush
