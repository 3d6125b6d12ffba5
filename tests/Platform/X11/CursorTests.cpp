/*
 * Checks that the cursor source names the cursor the X server is showing, and that "xterm" counts
 * as an I-beam while "left_ptr" does not. Each case puts up a window with a named cursor under the
 * pointer, then asks the source, which does not share the window's connection. One source serves
 * both cases, so the second also shows that it follows a change of cursor.
 */
#include "Core/Selection/CursorInspector.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XFixesCursorSource.h"
#include "XSession.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <thread>

using namespace tekstush;

namespace {

// A window showing a named glyph cursor, with the pointer moved into it.
struct CursorWindow {
    explicit CursorWindow(const char* name, std::uint16_t glyph) {
        c = xcb_connect(nullptr, nullptr);
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // XFixes expects a client to negotiate the version before its other requests.
        free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        const xcb_font_t font = xcb_generate_id(c);
        xcb_open_font(c, font, 6, "cursor");
        const xcb_cursor_t cursor = xcb_generate_id(c);
        // In the cursor font a glyph's mask is the next one: 152 is drawn through 153.
        xcb_create_glyph_cursor(c, cursor, font, font, glyph, glyph + 1, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
        xcb_xfixes_set_cursor_name(c, cursor, static_cast<std::uint16_t>(std::strlen(name)), name);
        window = xcb_generate_id(c);
        // Values go in the order of their mask bits: override-redirect, then cursor.
        const std::uint32_t values[] = {1, cursor};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_CURSOR,
                          values);
        xcb_map_window(c, window);
        // The middle of the 400 by 300 window at the root's origin.
        xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, 200, 150);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip: all of it applied
    }
    // Disconnecting also destroys the window, so the next case starts without it.
    ~CursorWindow() { xcb_disconnect(c); }
    xcb_connection_t* c;
    xcb_window_t window;
};

TEST(XFixesCursorSource, NamesTheCursorUnderThePointer) {
    TEKSTUSH_REQUIRE_X_SESSION();
    XFixesCursorSource source(XConnection::open());
    {
        CursorWindow text("xterm", 152);  // the core font's xterm glyph
        EXPECT_EQ(source.currentCursorName(), "xterm");
        EXPECT_TRUE(CursorInspector::isIBeam(source));
    }
    {
        CursorWindow arrow("left_ptr", 68);
        EXPECT_EQ(source.currentCursorName(), "left_ptr");
        EXPECT_FALSE(CursorInspector::isIBeam(source));
    }
}

}  // namespace
