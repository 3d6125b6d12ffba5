// The recorder on the X display: while it records no other client can take the keyboard, and every way
// recording ends gives it back.

#include "Platform/Linux/QtWindowSystem.h"
#include "Platform/X11/OtherClient.h"
#include "Platform/X11/QtXApp.h"
#include "Platform/X11/XSession.h"
#include "UI/Settings/SettingsWindowFixture.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace tekstush {
namespace {

using tekstush::testing::pumpUntil;

using namespace std::chrono_literals;
using tekstush::testing::OtherClient;
using tekstush::testing::SettingsWindowFixture;

struct RecorderOnTheDisplay : SettingsWindowFixture {
    HotKeyRecorderView* view = nullptr;
    OtherClient other;
    RecorderOnTheDisplay()
        : SettingsWindowFixture([](SettingsPageContext& c) { c.windows = std::make_shared<QtWindowSystem>(); }) {
        show({SettingsTab::clipboard, std::nullopt});
        view = window->page()->findChild<HotKeyRecorderView*>("pasteHotKeyRecorder");
        pumpUntil([&] { return window->window()->isActiveWindow(); });
    }
    void startRecording() {
        view->field()->click();
        ASSERT_TRUE(pumpUntil([&] { return !other.canGrabKeyboard(); })) << "the field holds the keyboard";
    }
    bool keyboardIsFree() {
        return pumpUntil([&] { return other.canGrabKeyboard(); });
    }
};

void xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto result = tekstush::testing::run(argv);
    ASSERT_EQ(result.status, 0) << result.output;
}

class HotKeyRecorderX11 : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
};

TEST_F(HotKeyRecorderX11, RecordsSuperAltKFromTheRealKeyboard) {
    RecorderOnTheDisplay f;
    ASSERT_NE(f.view, nullptr);
    f.startRecording();
    // Through the grab, not through the focus: the key goes to the field whichever window the server
    // would have given it to.
    xdotool({"key", "super+alt+k"});
    EXPECT_TRUE(pumpUntil([&] { return f.settings->pasteHotKey.peek().has_value() && !f.view->isGrabbing(); }));
    EXPECT_EQ(rawValue(f.settings->pasteHotKey.peek()), "40:3");
    EXPECT_TRUE(f.keyboardIsFree());
}

// The history window's combination pressed into the paste field: refused, naming the row that has it, and both
// rows keep their own.
TEST_F(HotKeyRecorderX11, ACombinationAnotherRowHasIsRefusedNamingIt) {
    RecorderOnTheDisplay f;
    ASSERT_NE(f.view, nullptr);
    // Super+Alt+K, a key the fixture's table knows.
    f.settings->historyHotKey.set(HotKey{40, {HotKeyModifiers::super | HotKeyModifiers::alt}});
    const auto history = f.settings->historyHotKey.peek();
    f.startRecording();
    xdotool({"key", "super+alt+k"});
    EXPECT_TRUE(pumpUntil([&] { return f.view->field()->text() == QStringLiteral("Уже у «Окно истории»"); }))
        << f.view->field()->text().toStdString();
    EXPECT_TRUE(f.view->isGrabbing()) << "recording goes on";
    EXPECT_EQ(rawValue(f.settings->pasteHotKey.peek()), "9:3");
    EXPECT_EQ(f.settings->historyHotKey.peek(), history);
    xdotool({"key", "Escape"});
    EXPECT_TRUE(f.keyboardIsFree());
    EXPECT_EQ(rawValue(f.settings->pasteHotKey.peek()), "9:3");
}

TEST_F(HotKeyRecorderX11, EscapeAndClosingTheWindowGiveTheKeyboardBack) {
    {
        RecorderOnTheDisplay f;
        f.startRecording();
        xdotool({"key", "Escape"});
        EXPECT_TRUE(f.keyboardIsFree());
        EXPECT_EQ(rawValue(f.settings->pasteHotKey.peek()), "9:3");
    }
    {
        RecorderOnTheDisplay f;
        f.startRecording();
        f.window->window()->close();
        EXPECT_TRUE(f.keyboardIsFree());
    }
}

// Qt can call the window inactive while the server still gives it the focus (around another client's grab):
// recording goes on then, and ends once the focus has really gone.
TEST_F(HotKeyRecorderX11, RecordingEndsWhenTheFocusHasGoneNotWhenQtCallsTheWindowInactive) {
    RecorderOnTheDisplay f;
    f.startRecording();
    QApplication::setActiveWindow(nullptr);
    pumpUntil([] { return false; }, 300ms);
    ASSERT_FALSE(f.window->window()->isActiveWindow());
    EXPECT_TRUE(f.view->isGrabbing());
    EXPECT_FALSE(f.other.canGrabKeyboard());

    // The server gives the focus to another window, as when the user clicks one.
    auto* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t elsewhere = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, elsewhere, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, elsewhere);
    ASSERT_TRUE(pumpUntil([&] {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, elsewhere), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }));
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, elsewhere, XCB_CURRENT_TIME);
    xcb_flush(c);
    EXPECT_TRUE(f.keyboardIsFree());
    EXPECT_FALSE(f.view->isGrabbing());
    xcb_destroy_window(c, elsewhere);
    xcb_flush(c);
}

}  // namespace
}  // namespace tekstush
