// The cycler's strip on the X display with its window manager: the mouse passes through it to the
// application below, as only the server can show.

#include "UI/Cycler/CyclerStripWindow.h"

#include "Platform/Linux/QtWindowSystem.h"
#include "Platform/X11/OtherClient.h"
#include "Platform/X11/QtXApp.h"
#include "Platform/X11/XSession.h"
#include "UI/Kit/PopupPanel.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <string>

namespace tekstush {
namespace {

using tekstush::testing::pumpUntil;

using namespace std::chrono_literals;
using tekstush::testing::OtherClient;

// Builds the application on the first call and returns the same one afterwards. QApplication keeps
// references to argc and argv, so both are static and outlive the call. The platform plugin is
// picked during construction, so QT_QPA_PLATFORM must be set before the first call.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_UICyclerX11";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// One source holding two text items, each with a random id, is enough for a strip to render. A
// refused load is reported but does not stop the caller, which still gets the selection.
CyclerSelection twoItems() {
    CyclerSource history{{std::nullopt}, u"История", "clock", {}};
    for (const char16_t* text : {u"первый", u"второй"}) {
        ClipboardItem item;
        item.id = UUID::random();
        item.text = text;
        history.items.push_back(std::move(item));
    }
    CyclerSelection selection;
    EXPECT_TRUE(selection.load({history}));
    return selection;
}

TEST(CyclerStripX11, AClickOverTheStripReachesTheApplicationBelow) {
    TEKSTUSH_REQUIRE_X_SESSION();
    TEKSTUSH_REQUIRE_PROGRAM("/usr/bin/xdotool");
    // Overwrites any platform already in the environment, such as offscreen, where no X server
    // would route the click.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    app();
    OtherClient other;
    // The whole screen: the strip lies over it wherever the frame puts it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const xcb_window_t below = other.showWindow(0, 0, std::uint16_t(screen.width()), std::uint16_t(screen.height()));
    ASSERT_TRUE(pumpUntil([&] { return other.isViewable(below); }));

    CyclerStripWindow strip(nullptr, std::make_shared<QtWindowSystem>());
    const Size size =
        strip.render(twoItems(), CyclerTrigger{HotKey{8, {HotKeyModifiers::super | HotKeyModifiers::alt}}});
    strip.show(Rect{200, 200, size.width, size.height});
    const auto shown = static_cast<xcb_window_t>(strip.panel().winId());
    // Mapping is asynchronous: a click sent before the server shows the strip would reach the
    // window below without proving anything.
    ASSERT_TRUE(pumpUntil([&] { return other.isViewable(shown); }));
    // Nothing from before the click.
    other.tookButtonPress(below);

    // Taken from the panel's own geometry, not from the requested Rect, so the click lands on the
    // strip wherever it was placed.
    const QPoint centre = strip.panel().geometry().center();
    const std::string x = std::to_string(centre.x()), y = std::to_string(centre.y());
    // The click goes through the X server, which chooses the window under the pointer; an event
    // sent by Qt would skip that choice.
    const auto click = tekstush::testing::run({"/usr/bin/xdotool", "mousemove", x, y, "click", "1"});
    ASSERT_EQ(click.status, 0) << click.output;
    EXPECT_TRUE(pumpUntil([&] { return other.tookButtonPress(below); }))
        << "the press went to the strip instead of the window below it";
    // The strip is still up, so the press went through it rather than to a place it had left.
    EXPECT_TRUE(strip.isVisible());
    strip.hide();
}

}  // namespace
}  // namespace tekstush
