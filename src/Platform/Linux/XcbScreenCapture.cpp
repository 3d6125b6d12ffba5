/*
 * Photographs the screens through the X root window and works out where other programs' windows
 * lie. A shot notes the stacking order, hides the program's own windows, waits on a timer while
 * the windows beneath repaint, reads each screen's pixels in bands, then shows the windows again
 * and restores order and focus before handing over the result. The order must be noted before the
 * hiding, because the window manager's list holds only windows it currently manages. The frame
 * list is independent of this and is built from the same stacking property.
 */
#include "Platform/Linux/XcbScreenCapture.h"

#include "Platform/Linux/QtOwnWindows.h"
#include "Platform/Linux/X11ActiveWindow.h"
#include "Platform/Linux/XReply.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tekstush {

namespace {

// Which bits of a pixel value carry each colour, as the server announces them for the root window.
struct Visual {
    std::uint32_t red = 0, green = 0, blue = 0;
};

// Visuals are grouped by depth, so both levels are searched for the root's id; with no match
// readRoot refuses the shot.
std::optional<Visual> rootVisual(const xcb_screen_t* screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen->root_visual)
                return Visual{visuals.data->red_mask, visuals.data->green_mask, visuals.data->blue_mask};
    return std::nullopt;
}

// Storage size differs from depth: a root of depth 24 is commonly stored in 32 bits. An unlisted
// depth gives 0, which readRoot rejects like any other size that is not 32.
int bitsPerPixel(xcb_connection_t* connection, std::uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(xcb_get_setup(connection)); formats.rem;
         xcb_format_next(&formats))
        if (formats.data->depth == depth) return formats.data->bits_per_pixel;
    return 0;
}

// The 8-bit channel under `mask`.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
    // An empty mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined.
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    const std::uint32_t value = (pixel & mask) >> shift;
    // Narrower or wider channels are scaled to 0..255: with mask 0xf800 the shift is 11 and max
    // 31, so 31 becomes 255 and 16 becomes 131.
    return max == 255 ? value : value * 255 / max;
}

}  // namespace

XcbScreenCapture::XcbScreenCapture(std::shared_ptr<XConnection> x)
    : x_(std::move(x)), context_(std::make_unique<QObject>()) {}

XcbScreenCapture::~XcbScreenCapture() = default;

// Works in two passes: all requests for all windows go out first, then the replies are collected,
// so the wait is about one round trip rather than eight per window. The result is empty without a
// connection or a stacking list.
std::vector<Rect> XcbScreenCapture::windowFrames() {
    std::vector<Rect> frames;
    if (!x_ || !x_->isConnected()) return frames;
    auto* c = x_->get();
    const auto root = x_->root();
    auto list = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, x_->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (!list || list->format != 32) return frames;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / 4;
    const std::uint32_t own = std::uint32_t(::getpid());
    const auto desktop = x_->atom("_NET_WM_WINDOW_TYPE_DESKTOP"), dock = x_->atom("_NET_WM_WINDOW_TYPE_DOCK"),
               hidden = x_->atom("_NET_WM_STATE_HIDDEN");

    // The outstanding requests for one window, kept until the second pass redeems them.
    struct Asked {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_property_cookie_t pid, type, state, extents, opacity;
    };
    std::vector<Asked> asked;
    // The list runs bottom to top; the frames go front-most first.
    for (int i = count - 1; i >= 0; --i) {
        const auto w = windows[i];
        // The position is translated to the root because a window manager may have put the window
        // inside a frame of its own, and geometry's x and y would then be relative to that frame.
        // Geometry serves for the size only.
        asked.push_back({w, xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                         xcb_translate_coordinates(c, w, root, 0, 0),
                         xcb_get_property(c, 0, w, x_->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(c, 0, w, x_->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16),
                         xcb_get_property(c, 0, w, x_->atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32),
                         xcb_get_property(c, 0, w, x_->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
                         xcb_get_property(c, 0, w, x_->atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 0, 1)});
    }
    // Reads any 32-bit property as a list of words, cardinals included. A failed request, an unset
    // property or another format gives an empty list, which the tests below take as "not stated".
    auto atoms = [](const Reply<xcb_get_property_reply_t>& r) {
        std::vector<std::uint32_t> found;
        if (r && r->format == 32) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
            found.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
        }
        return found;
    };
    // Every reply is fetched before the first test can skip the window, so none is left queued on
    // the connection. A window destroyed meanwhile yields null replies and is passed over.
    for (const auto& a : asked) {
        auto attributes = reply(xcb_get_window_attributes_reply(c, a.attributes, nullptr));
        auto geometry = reply(xcb_get_geometry_reply(c, a.geometry, nullptr));
        auto position = reply(xcb_translate_coordinates_reply(c, a.position, nullptr));
        auto pid = reply(xcb_get_property_reply(c, a.pid, nullptr));
        auto type = reply(xcb_get_property_reply(c, a.type, nullptr));
        auto state = reply(xcb_get_property_reply(c, a.state, nullptr));
        auto extents = reply(xcb_get_property_reply(c, a.extents, nullptr));
        auto opacity = reply(xcb_get_property_reply(c, a.opacity, nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !position) continue;
        // A window that states no process id is kept, as it can't be matched to ours.
        if (const auto p = atoms(pid); !p.empty() && p[0] == own) continue;
        const auto types = atoms(type);
        if (std::ranges::find(types, desktop) != types.end() || std::ranges::find(types, dock) != types.end()) continue;
        if (const auto s = atoms(state); std::ranges::find(s, hidden) != s.end()) continue;
        if (const auto o = atoms(opacity); !o.empty() && o[0] == 0) continue;
        double left = 0, right = 0, top = 0, bottom = 0;
        // The extents come as left, right, top, bottom. Without all four the client area alone
        // counts as the frame.
        if (const auto e = atoms(extents); e.size() == 4) {
            left = e[0];
            right = e[1];
            top = e[2];
            bottom = e[3];
        }
        // A client at 105,130 of 800x600 with extents 5, 5, 30, 5 gives 100,100 and 810x635 before
        // the conversion to global coordinates.
        const Rect frame = x_->geometry().toGlobal(Rect{double(position->dst_x) - left, double(position->dst_y) - top,
                                                        double(geometry->width) + left + right,
                                                        double(geometry->height) + top + bottom});
        // The minimum size is tested after the conversion, so it is in global units, not physical
        // pixels.
        if (frame.width >= 40 && frame.height >= 20) frames.push_back(frame);
    }
    return frames;
}

// Yields opaque pixels with alpha in the top byte, then red, green and blue. One missing band
// fails the whole picture.
Result<PixelImage> XcbScreenCapture::readRoot(XConnection& x, int left, int top, int width, int height) {
    if (!x.isConnected()) return failure("Нет соединения с X-сервером");
    if (width <= 0 || height <= 0) return failure("Экран пуст");
    auto* c = x.get();
    const auto visual = rootVisual(x.screen());
    // The copy below relies on four bytes per pixel, which also means rows without padding.
    if (!visual || bitsPerPixel(c, x.screen()->root_depth) != 32) return failure("Неподдерживаемый формат экрана");
    std::vector<xcb_get_image_cookie_t> cookies;
    // A height of 300 is asked for as bands of 128, 128 and 44 rows, all sent before the first
    // reply is awaited.
    for (int row = 0; row < height; row += rowsPerRequest)
        cookies.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), std::int16_t(left),
                                        std::int16_t(top + row), std::uint16_t(width),
                                        std::uint16_t(std::min(rowsPerRequest, height - row)), ~0u));
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    // With this usual layout the colours already sit where the result wants them, and only the
    // alpha byte has to be set.
    const bool plain = visual->red == 0xff0000 && visual->green == 0xff00 && visual->blue == 0xff;
    bool failed = false;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        auto image = reply(xcb_get_image_reply(c, cookies[i], nullptr));
        if (failed) continue;  // the other replies are still taken off the connection
        const int rows = std::min(rowsPerRequest, height - int(i) * rowsPerRequest);
        const std::size_t count = std::size_t(width) * std::size_t(rows);
        // The length is checked before the copy so that a short reply is never read past its end.
        if (!image || std::size_t(xcb_get_image_data_length(image.get())) < count * 4) {
            failed = true;
            continue;
        }
        const auto* data = xcb_get_image_data(image.get());
        // All bands but the last are full, so band 2 starts at row 256 and the bands join without
        // gaps.
        auto* to = pixels.data() + std::size_t(i) * rowsPerRequest * std::size_t(width);
        std::memcpy(to, data, count * 4);
        for (std::size_t k = 0; k < count; ++k)
            to[k] = plain ? (to[k] | 0xff000000u)
                          : 0xff000000u | channel(to[k], visual->red) << 16 | channel(to[k], visual->green) << 8 |
                                channel(to[k], visual->blue);
    }
    if (failed) return failure("Не удалось снять изображение экрана");
    return PixelImage(width, height, std::move(pixels));
}

// The primary screen comes first, and an error on one screen discards the pictures of the others.
Result<std::vector<DisplayShot>> XcbScreenCapture::shoot() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return failure("Нет экранов");
    std::vector<const QScreen*> screens{primary};
    for (const QScreen* s : QGuiApplication::screens())
        if (s != primary) screens.push_back(s);
    // Frames are relative to the primary screen: with the primary at 1920,0, a screen at 0,0 gets
    // x = -1920.
    const QPoint origin = primary->geometry().topLeft();
    std::vector<DisplayShot> shots;
    for (const QScreen* screen : screens) {
        const QRect g = screen->geometry();
        // Qt keeps a screen's top-left where X has it and divides only its size by the scale.
        const double scale = screen->devicePixelRatio();
        // A screen of 1280x720 at scale 1.5 is read as 1920x1080 pixels; rounding absorbs
        // fractional products.
        auto image =
            readRoot(*x_, g.x(), g.y(), int(std::lround(g.width() * scale)), int(std::lround(g.height() * scale)));
        if (!image) return std::unexpected(image.error());
        shots.push_back(
            {screen->name().toStdString(),
             {double(g.x() - origin.x()), double(g.y() - origin.y()), double(g.width()), double(g.height())},
             std::move(*image)});
    }
    return shots;
}

void XcbScreenCapture::captureDisplays(Completion done) {
    auto stacking = clientStacking();
    auto hidden = QtOwnWindows::hideForShot();
    // Shown again bottom to top; windows the window manager does not stack first.
    const auto depth = [&](const QtOwnWindows::Hidden& h) {
        const auto at = h.window ? std::ranges::find(stacking, xcb_window_t(h.window->winId())) : stacking.end();
        return at == stacking.end() ? -1 : int(at - stacking.begin());
    };
    // Windows missing from the list share depth -1, and the stable sort keeps their order among
    // themselves.
    std::ranges::stable_sort(hidden, {}, depth);
    // Even with no wait the shot goes through the event loop, so done is not called before this
    // method returns.
    const int wait = hidden.empty() ? 0 : repaintMilliseconds;
    QTimer::singleShot(wait, context_.get(),
                       [this, done = std::move(done), hidden = std::move(hidden), stacking = std::move(stacking)] {
                           // A failed shot is carried as a value, so the windows come back and
                           // done is called either way.
                           auto shots = shoot();
                           QtOwnWindows::showAgain(hidden);
                           putBack(hidden, stacking);
                           done(std::move(shots));
                       });
}

// An empty result is harmless to the caller's steps: the sort then changes nothing and putBack
// raises no window.
std::vector<xcb_window_t> XcbScreenCapture::clientStacking() const {
    if (!x_ || !x_->isConnected()) return {};
    auto* c = x_->get();
    auto list = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (!list || list->format != 32) return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    return {windows, windows + xcb_get_property_value_length(list.get()) / 4};
}

void XcbScreenCapture::putBack(const std::vector<QtOwnWindows::Hidden>& hidden,
                               const std::vector<xcb_window_t>& stacking) {
    if (!x_ || !x_->isConnected()) return;
    auto* c = x_->get();
    std::vector<xcb_window_t> ours;
    for (const auto& h : hidden)
        if (h.window && h.window->isVisible()) ours.push_back(xcb_window_t(h.window->winId()));
    // Mapped again, our windows land on top. A restack below a sibling is not to be had (openbox lowers to the
    // bottom instead), so every window that was above the lowest of ours is raised again, bottom to top, as a
    // pager would: ours (the window manager has their maps by now) and the others still shown.
    auto lowest = stacking.end();
    // A window of ours that is not in the list is found at the end, which is never below lowest,
    // so it has no effect here.
    for (const auto id : ours)
        if (const auto at = std::ranges::find(stacking, id); at < lowest) lowest = at;
    if (lowest != stacking.end()) {
        // With A, O1, B, O2 noted and O1, O2 ours, the return leaves A, B, O1, O2. Raising B and
        // then O2 gives the noted order again; O1, the lowest, needs no raise.
        for (auto at = std::next(lowest); at != stacking.end(); ++at) {
            if (std::ranges::find(ours, *at) == ours.end()) {
                // Windows of others that were closed or unmapped since the list was taken are left
                // alone.
                auto attributes = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *at), nullptr));
                if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            }
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = *at;
            message.type = x_->atom("_NET_RESTACK_WINDOW");
            message.data.data32[0] = 2;  // a pager's request
            message.data.data32[2] = XCB_STACK_MODE_ABOVE;
            // The request goes to the root with these masks because that is where the window
            // manager listens. The sibling field stays zero, meaning none.
            xcb_send_event(c, 0, x_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
        }
    }
    for (const auto& h : hidden)
        if (h.hadFocus && h.window && h.window->isVisible())
            activateWindow(c, x_->root(), ewmhAtoms(*x_), xcb_window_t(h.window->winId()));
    // Requests wait in xcb's buffer until flushed, and nothing after this point here would send
    // them.
    xcb_flush(c);
}

}  // namespace tekstush
