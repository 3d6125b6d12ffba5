#include "Platform/Linux/XFixesCursorSource.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace tekstush {

XFixesCursorSource::XFixesCursorSource() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    const auto* extension = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (!extension || !extension->present) return;
    auto* version = xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr);
    // Cursor names came with version 2.
    available_ = version && version->major_version >= 2;
    std::free(version);
}

XFixesCursorSource::~XFixesCursorSource() {
    if (connection_) xcb_disconnect(connection_);
}

std::optional<std::string> XFixesCursorSource::currentCursorName() {
    if (!available_) return std::nullopt;
    // The name-only request does not exist; the image comes along, bounded by the server's cursor size.
    auto* reply = xcb_xfixes_get_cursor_image_and_name_reply(
        connection_, xcb_xfixes_get_cursor_image_and_name(connection_), nullptr);
    if (!reply) return std::nullopt;
    const int length = xcb_xfixes_get_cursor_image_and_name_name_length(reply);
    std::optional<std::string> name;
    if (length > 0 && length <= 256)
        name = std::string(xcb_xfixes_get_cursor_image_and_name_name(reply), static_cast<std::size_t>(length));
    std::free(reply);
    return name;
}

}  // namespace tekstush
