/*
 * Asks the X server for the name of the cursor it is showing. The constructor settles once whether
 * XFixes can tell names; after that a query costs one blocking round trip, or none where it
 * cannot. Whatever fails on the way gives no name.
 */
#include "Platform/Linux/XFixesCursorSource.h"

#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XReply.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace tekstush {

XFixesCursorSource::XFixesCursorSource(std::shared_ptr<XConnection> x) : x_(std::move(x)) {
    if (!x_->isConnected()) return;
    xcb_connection_t* connection = x_->get();
    const auto* extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!extension || !extension->present) return;
    // XFixes expects a client to state its version before its other requests, so this exchange
    // comes ahead of any cursor query.
    const auto version =
        reply(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
    // Cursor names came with version 2.
    available_ = version && version->major_version >= 2;
}

XFixesCursorSource::~XFixesCursorSource() = default;

std::optional<std::string> XFixesCursorSource::currentCursorName() {
    if (!available_) return std::nullopt;
    // The name-only request does not exist; the image comes along, bounded by the server's cursor size.
    const auto cursor = reply(xcb_xfixes_get_cursor_image_and_name_reply(
        x_->get(), xcb_xfixes_get_cursor_image_and_name(x_->get()), nullptr));
    if (!cursor) return std::nullopt;
    const int length = xcb_xfixes_get_cursor_image_and_name_name_length(cursor.get());
    std::optional<std::string> name;
    // The name carries no terminator, so the length bounds the copy.
    if (length > 0 && length <= 256)
        name = std::string(xcb_xfixes_get_cursor_image_and_name_name(cursor.get()), static_cast<std::size_t>(length));
    return name;
}

}  // namespace tekstush
