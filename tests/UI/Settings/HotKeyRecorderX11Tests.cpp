// The recorder on the X display: while it records no other client can take the keyboard, and every way
// recording ends gives it back.

#include "Platform/X11/OtherClient.h"
#include "Platform/X11/XSession.h"
#include "UI/Settings/SettingsWindowFixture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace tekstush {
namespace {

using namespace std::chrono_literals;
using tekstush::testing::OtherClient;
using tekstush::testing::SettingsWindowFixture;

// Pumps the program's events until `condition` holds.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limit.count()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) return true;
    }
    return condition();
}

struct RecorderOnTheDisplay : SettingsWindowFixture {
    HotKeyRecorderView* view = nullptr;
    OtherClient other;
    RecorderOnTheDisplay() {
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

}  // namespace
}  // namespace tekstush
