// The region picker on a real X server: the key window holds the keyboard for Esc, and gives it back
// on every way out of the pick, a failure inside it included.

#include "Core/ScreenText/ScreenSelectionOverlay.h"
#include "Platform/Linux/QtScreens.h"
#include "Platform/Linux/QtWindowSystem.h"
#include "Platform/X11/OtherClient.h"
#include "Platform/X11/QtXApp.h"
#include "Platform/X11/XSession.h"
#include "UI/ScreenText/ScreenTextWindows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tekstush {
namespace {

using namespace std::chrono_literals;

using testing::pumpUntil;

// Whether another client could take the keyboard now.
bool keyboardIsFree() {
    // The question is put by a separate client, made anew at each call, because the window's own
    // view of its grab would not show what the server lets others do.
    return testing::OtherClient().canGrabKeyboard();
}

// Needs a real X session. The tests compare the window's state with what a second client can do.
class ScreenSelectionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        testing::xcbApp();
        // Waits for a grab left from before to go. Otherwise the tests could take it for the one
        // their own window makes.
        ASSERT_TRUE(pumpUntil(keyboardIsFree, 2s));
    }
    void TearDown() override { QCoreApplication::processEvents(); }
    static ScreenInfo primary() { return QtScreens().screens().at(0); }
    // Sends a press and a release at one point, which is a click without a drag. The release
    // carries no held buttons, as Qt reports it once the last button is up. sendEvent is
    // synchronous, so the handlers have run when this returns.
    static void release(QWidget& window, QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        QMouseEvent up(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(&window, &up);
    }
};

TEST_F(ScreenSelectionWindowTest, TheKeyWindowHoldsTheKeyboardAndEscReachesIt) {
    // Declared before the window that is built on it, so it is destroyed after the window.
    ScreenSelectionView view({});
    int cancels = 0;
    ScreenSelectionWindow window(primary(), nullptr, view);
    view.onCancel = [&] {
        ++cancels;
        window.close();
    };
    window.show(true);
    // The grab is not expected at once after show, so events are pumped until the window reports
    // it. An Escape sent earlier could go to another window.
    ASSERT_TRUE(pumpUntil([&] { return window.holdsKeyboard(); }));
    EXPECT_FALSE(keyboardIsFree());
    ASSERT_EQ(testing::run({"/usr/bin/xdotool", "key", "Escape"}).status, 0);
    EXPECT_TRUE(pumpUntil([&] { return cancels == 1; }));
    EXPECT_TRUE(pumpUntil(keyboardIsFree, 2s));
}

TEST_F(ScreenSelectionWindowTest, EveryWayOutGivesTheKeyboardBack) {
    struct Case {
        const char* name;
        // The window is passed as a reference to its unique_ptr so that a case can destroy it as
        // well as close it.
        std::function<void(std::unique_ptr<ScreenSelectionWindow>&, ScreenSelectionView&)> end;
    };
    const Case cases[] = {
        {"closed", [](auto& window, auto&) { window->close(); }},
        {"destroyed", [](auto& window, auto&) { window.reset(); }},
        {"the screens changed",
         [](auto&, auto&) {
             // The geometry sent is the current one: the signal alone has to end the pick.
             QScreen* screen = QGuiApplication::primaryScreen();
             Q_EMIT screen->geometryChanged(screen->geometry());
         }},
        {"the pick's receiver threw",
         [](auto& window, auto& view) {
             // Nothing in the test catches this exception, so one that got out of the event
             // handling would fail the test.
             view.onSelect = [](const Rect&) { throw std::runtime_error("receiver failed"); };
             release(*window, QPointF(200, 200));
         }},
    };
    for (const auto& c : cases) {
        ScreenSelectionView view({{0, 0, 2000, 2000}});  // a click anywhere picks this window
        auto window = std::make_unique<ScreenSelectionWindow>(primary(), nullptr, view);
        int cancels = 0;
        view.onCancel = [&] { ++cancels; };
        window->show(true);
        ASSERT_TRUE(pumpUntil([&] { return window->holdsKeyboard(); })) << c.name;
        c.end(window, view);
        // The release may wait for the toolkit's next flush; a grab kept would never go.
        EXPECT_TRUE(pumpUntil(keyboardIsFree, 2s)) << c.name;
        // Empty after the "destroyed" case, where there is no window left to ask.
        if (window) {
            EXPECT_FALSE(window->isVisible()) << c.name;
        }
    }
}

// Goes through the overlay with its real panels, so the exception comes from the receiver at the
// very end of the pick.
TEST_F(ScreenSelectionWindowTest, AThrowingReceiverOfTheWholeOverlayLeavesNoGrabAndNoWindow) {
    QtScreens screens;
    QtScreenTextPanels panels(std::make_shared<QtWindowSystem>());
    ScreenSelectionOverlay overlay({}, {}, screens, panels);
    overlay.onFinish = [](std::optional<Rect>) { throw std::runtime_error("controller failed"); };
    overlay.show();
    std::vector<QWidget*> windows;
    // The windows are recognised by title among the visible top-level widgets, one expected for
    // each screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "tekstush-screen-text") windows.push_back(w);
    ASSERT_EQ(windows.size(), screens.screens().size());
    ASSERT_TRUE(pumpUntil([] { return !keyboardIsFree(); }));
    release(*windows[0], QPointF(300, 300));  // a drag of nothing over no window: the pick is cancelled
    EXPECT_TRUE(pumpUntil(keyboardIsFree, 2s));
    // The pointers were taken before the pick ended, so this relies on the windows being hidden
    // but not yet deleted while the overlay lives.
    for (QWidget* w : windows) EXPECT_FALSE(w->isVisible());
}

}  // namespace
}  // namespace tekstush
