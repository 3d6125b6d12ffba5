/*
 * Turns a click or a pointer move into X requests on the root window. Each call converts the point
 * through the connection's geometry, refuses what the protocol's signed 16-bit coordinates cannot
 * carry, sends its requests and waits for a reply. The mutex keeps the requests of two calls on
 * one poster from interleaving, so a move cannot land between another call's motion and its press.
 */
#include "Platform/Linux/XTestMousePoster.h"

#include "Platform/Linux/XConnection.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tekstush {

XTestMousePoster::XTestMousePoster(std::shared_ptr<XConnection> x) : x_(std::move(x)) {
    if (!x_->isConnected()) return;
    const auto* xtest = xcb_get_extension_data(x_->get(), &xcb_test_id);
    hasXTest_ = xtest && xtest->present;
}

XTestMousePoster::~XTestMousePoster() = default;

namespace {

// Checked before the casts to int16_t: NaN and 40000 fail, 32767 is the last value to pass. Even
// -0.3 fails, though it would round to 0.
bool onScreen(double x, double y) {
    constexpr double limit = std::numeric_limits<std::int16_t>::max();
    return std::isfinite(x) && std::isfinite(y) && x >= 0 && y >= 0 && x <= limit && y <= limit;
}

}  // namespace

bool XTestMousePoster::postLeftClick(double x, double y) {
    std::lock_guard lock(mutex_);
    if (!hasXTest_ || !x_->isConnected()) return false;
    xcb_connection_t* connection = x_->get();
    const Point root = x_->geometry().toRoot(Point{x, y});
    if (!onScreen(root.x, root.y)) return false;
    const auto rootX = std::int16_t(std::lround(root.x)), rootY = std::int16_t(std::lround(root.y));
    constexpr std::uint8_t left = 1;
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x_->root(), rootX, rootY, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, left, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, left, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the click has reached the server when this returns.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return x_->isConnected();
}

bool XTestMousePoster::movePointer(double x, double y) {
    std::lock_guard lock(mutex_);
    const Point root = x_->geometry().toRoot(Point{x, y});
    if (!x_->isConnected() || !onScreen(root.x, root.y)) return false;
    xcb_connection_t* connection = x_->get();
    // A core request, so unlike the click it needs no XTest. With the root as destination the
    // coordinates are absolute.
    xcb_warp_pointer(connection, XCB_NONE, x_->root(), 0, 0, 0, 0, std::int16_t(std::lround(root.x)),
                     std::int16_t(std::lround(root.y)));
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return x_->isConnected();
}

}  // namespace tekstush
