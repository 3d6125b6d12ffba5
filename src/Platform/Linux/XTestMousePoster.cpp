#include "Platform/Linux/XTestMousePoster.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tekstush {

XTestMousePoster::XTestMousePoster() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    const auto* xtest = xcb_get_extension_data(connection_, &xcb_test_id);
    hasXTest_ = xtest && xtest->present;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XTestMousePoster::~XTestMousePoster() {
    if (connection_) xcb_disconnect(connection_);
}

bool XTestMousePoster::postLeftClick(double x, double y) {
    std::lock_guard lock(mutex_);
    if (!hasXTest_ || xcb_connection_has_error(connection_)) return false;
    constexpr double limit = std::numeric_limits<std::int16_t>::max();
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0 || x > limit || y > limit) return false;
    const auto rootX = std::int16_t(std::lround(x)), rootY = std::int16_t(std::lround(y));
    constexpr std::uint8_t left = 1;
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, rootX, rootY, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, left, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, left, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the click has reached the server when this returns.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return !xcb_connection_has_error(connection_);
}

}  // namespace tekstush
