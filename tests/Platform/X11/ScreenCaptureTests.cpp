// The screens read from the root window and the other programs' windows, beside a client that shows a
// QR code (exact black and white pixels) and a window of this process floating over it.

#include "Platform/Linux/XcbScreenCapture.h"
#include "Platform/X11/QtXApp.h"
#include "Platform/X11/XSession.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>

namespace tekstush {
namespace {

using namespace std::chrono_literals;

using testing::pumpUntil;

// A rectangle the client reports for something it drew, in root window pixels: the tests pass it
// to readRoot unchanged.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// Starts a fresh client for each test and learns from its output where the code and the paragraph
// are on the screen.
class ScreenCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        TEKSTUSH_REQUIRE_X_SESSION();
        // Must come before any QWidget is made; the application is created once and shared by the
        // tests that follow.
        testing::xcbApp();
        client = std::make_unique<testing::Child>(
            std::vector<std::string>{TEKSTUSH_SCREEN_TEXT_CLIENT, "16", "https://example.org", "a line of text"});
        // Reads lines of the form "name x y width height" until "ready", which fails the five-part
        // scan and ends the loop. A line that doesn't come within 10 s fails the setup.
        for (;;) {
            const auto line = client->readLine(10s);
            ASSERT_TRUE(line);
            Box b;
            char name[16] = {};
            // 15 characters and the terminator just fill the 16-byte name.
            if (std::sscanf(line->c_str(), "%15s %d %d %d %d", name, &b.x, &b.y, &b.width, &b.height) == 5)
                (std::string(name) == "code" ? code : paragraph) = b;
            if (*line == "ready") break;
        }
    }

    std::shared_ptr<XConnection> x = XConnection::open();
    std::unique_ptr<testing::Child> client;
    Box code, paragraph;
};

TEST_F(ScreenCaptureTest, TheRootGivesTheScreensPixels) {
    const auto image = XcbScreenCapture::readRoot(*x, code.x, code.y, code.width, code.height);
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->width(), code.width);
    EXPECT_EQ(image->height(), code.height);
    EXPECT_EQ(image->at(1, 1), 0xffffffffu);    // the quiet zone
    // Pixels 24 to 29 make up the fifth module, so 27 lies in its middle, clear of the edges.
    EXPECT_EQ(image->at(27, 27), 0xff000000u);  // inside the finder pattern, four modules of 6 pixels in
    EXPECT_EQ(image->at(code.width - 2, code.height - 2), 0xffffffffu);
}

TEST_F(ScreenCaptureTest, OtherProgramsWindowsAreListedOursAreNot) {
    // Away from the client's window, lower right.
    const QRect ownGeometry(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(400, 300),
                            QSize(200, 100));
    QWidget own;
    // On a 1280 by 1024 screen the corner is 1279,1023, so the window starts at 879,723 and leaves
    // room for its frame.
    own.setGeometry(ownGeometry);
    own.show();
    ASSERT_TRUE(pumpUntil([&] { return own.windowHandle() && own.windowHandle()->isExposed(); }));
    ASSERT_TRUE(testing::windowManagerSettled());  // framed

    XcbScreenCapture capture(x);
    const auto frames = capture.windowFrames();
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    // The client reports root coordinates while the frames are compared relative to the primary
    // screen, hence the subtraction.
    const Rect codeBox{double(code.x - origin.x()), double(code.y - origin.y()), double(code.width),
                       double(code.height)};
    std::size_t holding = 0;
    // Frames are rectangles, so holding two opposite corners means holding the whole box. Exactly
    // one must do so: none means the client was missed, two that something else there was listed
    // as well.
    for (const auto& frame : frames)
        if (frame.contains(codeBox.origin()) && frame.contains({codeBox.maxX(), codeBox.maxY()})) ++holding;
    EXPECT_EQ(holding, 1u) << frames.size() << " frames";
    const Point ownMiddle{double(ownGeometry.center().x() - origin.x()), double(ownGeometry.center().y() - origin.y())};
    // A window manager's frame around our window would contain this point too, so the check also
    // covers the frame, not just the window itself.
    for (const auto& frame : frames) EXPECT_FALSE(frame.contains(ownMiddle));
}

TEST_F(ScreenCaptureTest, ShotsLeaveOutOurFloatingWindowsWhichComeBack) {
    QWidget panel;
    // Bypassing the window manager puts the panel exactly over the code, with no frame to shift
    // it.
    panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::X11BypassWindowManagerHint);
    panel.setStyleSheet("background: #ff0000");
    panel.setAutoFillBackground(true);
    panel.setGeometry(code.x, code.y, code.width, code.height);
    panel.show();
    // This pixel is black in the code, so red there shows that the server has really drawn the
    // panel over it.
    ASSERT_TRUE(pumpUntil([&] {
        const auto covered = XcbScreenCapture::readRoot(*x, code.x + 27, code.y + 27, 1, 1);
        return covered && covered->at(0, 0) == 0xffff0000u;
    }));

    XcbScreenCapture capture(x);
    // Empty until the callback runs, which keeps "not answered yet" apart from an answer that is
    // an error; the two are asserted separately below.
    std::optional<Result<std::vector<DisplayShot>>> shots;
    capture.captureDisplays([&](Result<std::vector<DisplayShot>> taken) { shots = std::move(taken); });
    ASSERT_TRUE(pumpUntil([&] { return shots.has_value(); }));
    ASSERT_TRUE(*shots);
    ASSERT_EQ((*shots)->size(), std::size_t(QGuiApplication::screens().size()));
    const auto& shot = (*shots)->front();
    EXPECT_EQ(shot.displayName, QGuiApplication::primaryScreen()->name().toStdString());
    // Equal widths mean one image pixel per screen unit, so the position below needs no scaling.
    EXPECT_EQ(shot.image.width(), int(shot.frame.width));
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    // Black here means the shot shows the code under the panel; a panel left in would give red.
    EXPECT_EQ(shot.image.at(code.x - origin.x() + 27, code.y - origin.y() + 27), 0xff000000u);
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(ScreenCaptureTest, ShotsLeaveOutOurOrdinaryWindowsWhichComeBackInPlaceTheFocusWhereItWas) {
    // One over the code; the other away from it, lower right, shown last and so given the focus.
    QWidget over, focused;
    over.setStyleSheet("background: #ff0000");
    over.setAutoFillBackground(true);
    over.setGeometry(code.x, code.y, code.width, code.height);
    over.show();
    ASSERT_TRUE(pumpUntil([&] {
        const auto covered = XcbScreenCapture::readRoot(*x, code.x + 27, code.y + 27, 1, 1);
        return covered && covered->at(0, 0) == 0xffff0000u;
    }));
    focused.setGeometry(
        QRect(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(400, 300), QSize(200, 100)));
    focused.show();
    ASSERT_TRUE(pumpUntil([&] { return focused.isActiveWindow(); }));
    ASSERT_TRUE(testing::windowManagerSettled());  // both placed
    // Taken after the window manager has settled, as it may place a window elsewhere than asked;
    // the comparison needs the place it really got.
    const QRect placed = over.geometry();

    XcbScreenCapture capture(x);
    std::optional<Result<std::vector<DisplayShot>>> shots;
    capture.captureDisplays([&](Result<std::vector<DisplayShot>> taken) { shots = std::move(taken); });
    ASSERT_TRUE(pumpUntil([&] { return shots.has_value(); }));
    ASSERT_TRUE(*shots);
    const auto& shot = (*shots)->front();
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    EXPECT_EQ(shot.image.at(code.x - origin.x() + 27, code.y - origin.y() + 27), 0xff000000u);
    // The window's return to the screen and its repainting take time, so the pixel is polled until
    // it is red again.
    EXPECT_TRUE(pumpUntil([&] {
        const auto shown = XcbScreenCapture::readRoot(*x, code.x + 27, code.y + 27, 1, 1);
        return shown && shown->at(0, 0) == 0xffff0000u;
    }));
    EXPECT_TRUE(pumpUntil([&] { return focused.isActiveWindow(); }));
    // The focus may still move after it first looks right. Once the window manager has caught up,
    // place and focus are checked without waiting.
    ASSERT_TRUE(testing::windowManagerSettled());
    EXPECT_EQ(over.geometry(), placed);
    EXPECT_TRUE(focused.isActiveWindow());
    EXPECT_FALSE(over.isActiveWindow());
}

}  // namespace
}  // namespace tekstush
