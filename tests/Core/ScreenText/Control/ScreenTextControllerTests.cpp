/*
 * Drives the whole path from a start request to delivered text on fakes: permission, capture,
 * selection overlay, recognition of the chosen region and the highlight around it. Nothing here
 * runs by itself: the tests empty two manual queues and finish the capture by hand, so they can
 * stop between steps and change something there. Drags are given in view coordinates with y
 * upwards, while the delivered region is global with y downwards from the top. The rig gathers the
 * results, beeps and permission calls.
 */
#include "Core/ScreenText/Control/ScreenTextController.h"

#include "Core/Foundation/Log.h"
#include "Core/ScreenText/RecordingPanels.h"
#include "Platform/Fake/FakeBarcodeReader.h"
#include "Platform/Fake/FakeScreenCapture.h"
#include "Platform/Fake/FakeScreens.h"
#include "Platform/Fake/FakeSystemPermissions.h"
#include "Platform/Fake/FakeTextRecognizer.h"
#include "Platform/Fake/FakeWorkspace.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using testing::RecordingPanels;

// Wraps an object that someone else keeps, with a deleter that does nothing. The object must
// outlive the pointers to it. The rig declares its queues before the controller, so the controller
// is destroyed first.
template <class T>
std::shared_ptr<T> unowned(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

// Two screens side by side, tops aligned, each shot at twice its size in points.
struct Rig {
    FakeSystemPermissions permissions;
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FakeScreenCapture> capture = std::make_shared<FakeScreenCapture>();
    std::shared_ptr<RecordingPanels> panels = std::make_shared<RecordingPanels>();
    std::shared_ptr<FakeTextRecognizer> text = std::make_shared<FakeTextRecognizer>();
    std::shared_ptr<FakeBarcodeReader> codes = std::make_shared<FakeBarcodeReader>();
    ManualQueue main, recognition;
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    std::shared_ptr<ScreenTextController> controller;

    std::vector<RecognizedScreenText> delivered;
    std::vector<std::function<void()>> dones;
    int beeps = 0;
    int permissionCalls = 0;

    // The log sink is global. The constructor replaces it and the destructor installs a stderr
    // one, so two rigs should not be alive at once.
    Rig() {
        setLogSink(log);
        permissions.screenRecording = true;
        workspace->setFrontmost(RunningApplication{
            .processIdentifier = 7, .bundleIdentifier = "org.gnome.TextEditor", .localizedName = u"Text Editor"});
        screens->all = {{"left", {0, 0, 1000, 800}, {0, 0, 1000, 800}},
                        {"right", {1000, 0, 1000, 800}, {1000, 0, 1000, 800}}};
        capture->frames = {{900, 100, 200, 100}};  // across both screens
        capture->shots = std::vector<DisplayShot>{
            {"left", {0, 0, 1000, 800}, PixelImage(2000, 1600, std::vector<std::uint32_t>(2000 * 1600))},
            {"right", {1000, 0, 1000, 800}, PixelImage(2000, 1600, std::vector<std::uint32_t>(2000 * 1600))}};
        text->setImageResult(std::vector<std::u16string>{u" first line ", u"", u"second\t"});
        codes->setResult(std::vector<std::u16string>{});
        controller = ScreenTextController::make({
            .permissions = &permissions,
            .workspace = workspace,
            .screens = screens,
            .capture = capture,
            .panels = panels,
            .textRecognizer = text,
            .barcodeReader = codes,
            .mainQueue = unowned<TaskQueue>(main),
            .recognitionQueue = unowned<TaskQueue>(recognition),
        });
        // The callbacks capture this, so a rig must stay where it was built. The done functions
        // are stored, not called, and the receiver counts as busy until a test calls one.
        controller->setCallbacks({
            .onText =
                [this](const RecognizedScreenText& t, std::function<void()> done) {
                    delivered.push_back(t);
                    dones.push_back(std::move(done));
                },
            .onNothingFound = [this] { ++beeps; },
            .onPermissionMissing = [this] { ++permissionCalls; },
        });
    }
    ~Rig() { setLogSink(std::make_shared<StderrLogSink>()); }

    // Starts and lets the capture finish: the overlay is up.
    void pickReady() {
        // The capture is requested from the main queue, so that queue must run before there is a
        // capture to finish. The assertion leaves just this helper, not the test that called it.
        controller->start();
        main.runUntilIdle();
        capture->finish();
        ASSERT_TRUE(controller->overlay());
    }
    // A drag on screen `index` (view coordinates).
    void release(std::size_t index, Point from, Point to) {
        auto& view = controller->overlay()->view(index);
        view.mouseDown(from);
        view.mouseDragged(to);
        view.mouseUp(to);
    }
    // The same and everything that follows, recognition included.
    void drag(std::size_t index, Point from, Point to) {
        release(index, from, to);
        settle();
    }
    // The order matters: main hands the region to the recognition queue, and the answer comes back
    // through main. Without the last pass the result would stay undelivered.
    void settle() {
        main.runUntilIdle();
        recognition.runUntilIdle();
        main.runUntilIdle();
    }
    std::vector<std::shared_ptr<testing::PanelRecord>> highlights() const { return panels->highlights(); }
};

// The second start comes before the queue has run, the third while the capture is pending, the
// fourth under an open overlay. A count of one capture shows that each of these states blocks a
// start.
TEST(ScreenTextController, QuickPressesOpenOneOverlayAndPressesWhileItIsUpDoNothing) {
    Rig rig;
    rig.controller->start();
    rig.controller->start();
    EXPECT_TRUE(rig.controller->isCapturing());
    rig.main.runUntilIdle();
    rig.controller->start();
    EXPECT_EQ(rig.capture->captures, 1);
    rig.capture->finish();
    EXPECT_FALSE(rig.controller->isCapturing());
    ASSERT_TRUE(rig.controller->overlay());
    rig.controller->start();
    rig.main.runUntilIdle();
    EXPECT_EQ(rig.capture->captures, 1);
    EXPECT_EQ(rig.capture->windowFrameReads, 1);
    EXPECT_EQ(rig.panels->selections().size(), 2u);
    EXPECT_EQ(rig.beeps, 0);
}

TEST(ScreenTextController, CancellingIsSilentAndALaterStartWorks) {
    Rig rig;
    rig.pickReady();
    // Key code 53 is Esc. The second pick below shows that cancelling leaves nothing behind that
    // would block a start.
    rig.controller->overlay()->view(0).keyDown(53);
    rig.settle();
    EXPECT_FALSE(rig.controller->overlay());
    EXPECT_EQ(rig.beeps, 0);
    EXPECT_TRUE(rig.highlights().empty());
    for (const auto& panel : rig.panels->selections()) {
        EXPECT_EQ(panel->closes, 1);
        EXPECT_FALSE(panel->alive);
    }
    rig.pickReady();
    EXPECT_EQ(rig.capture->captures, 2);
}

TEST(ScreenTextController, CodesReplaceTheLinesAndLinesAreComposedWithoutThem) {
    struct Case {
        std::vector<std::u16string> codes;
        std::u16string expected;
    };
    // Codes win over the text lines, and a repeated code is kept once, at its first place. Without
    // codes the lines are trimmed and the blank ones dropped.
    const Case cases[] = {
        {{u"https://example.org/q"}, u"https://example.org/q"},
        {{u"ONE", u"TWO", u"ONE"}, u"ONE\nTWO"},
        {{}, u"first line\nsecond"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.codes->setResult(c.codes);
        rig.pickReady();
        rig.drag(0, {100, 700}, {300, 600});
        ASSERT_EQ(rig.delivered.size(), 1u);
        EXPECT_EQ(rig.delivered[0].text, c.expected);
        // The view's y runs up and the region's down, so the drag's upper edge at 700 on a screen
        // 800 high becomes 800 - 700 = 100.
        EXPECT_EQ(rig.delivered[0].region, (Rect{100, 100, 200, 100}));
        ASSERT_TRUE(rig.delivered[0].source);
        EXPECT_EQ(rig.delivered[0].source->bundleID, "org.gnome.TextEditor");
        EXPECT_TRUE(rig.log->contains("Recognized"));
    }
}

TEST(ScreenTextController, TheHighlightStaysUntilTheReceiverIsDone) {
    Rig rig;
    rig.pickReady();
    rig.drag(0, {100, 700}, {300, 600});
    const auto highlights = rig.highlights();
    ASSERT_EQ(highlights.size(), 2u);
    EXPECT_EQ(highlights[0]->shows, 1);
    EXPECT_EQ(highlights[0]->hole, (Rect{100, 600, 200, 100}));
    // The region lies on the left screen alone, so the right one gets a panel without a hole.
    EXPECT_EQ(highlights[1]->hole, std::nullopt);
    // Time alone must not fade the highlight, because that waits for done. The close then follows
    // once the fade time has passed.
    rig.main.advance(10);
    EXPECT_EQ(highlights[0]->fades, 0);
    ASSERT_EQ(rig.dones.size(), 1u);
    rig.dones[0]();
    rig.main.advance(ScreenRegionHighlight::fadeSeconds);
    EXPECT_EQ(highlights[0]->fades, 1);
    EXPECT_EQ(highlights[0]->closes, 1);
}

TEST(ScreenTextController, BlankTextBeepsFadesTheHighlightAndDeliversNothing) {
    Rig rig;
    rig.text->setImageResult(std::vector<std::u16string>{u" ", u"\t"});
    rig.pickReady();
    rig.drag(0, {100, 700}, {300, 600});
    EXPECT_TRUE(rig.delivered.empty());
    EXPECT_EQ(rig.beeps, 1);
    // Nobody receives a done function here, so the controller has to end the highlight itself.
    EXPECT_EQ(rig.highlights()[0]->fades, 1);
}

TEST(ScreenTextController, ARecognitionFailureCountsAsNothingFound) {
    Rig rig;
    rig.text->setImageResult(failure("сбой"));
    rig.pickReady();
    rig.drag(0, {100, 700}, {300, 600});
    EXPECT_TRUE(rig.delivered.empty());
    EXPECT_EQ(rig.beeps, 1);
}

TEST(ScreenTextController, AClickedWindowAcrossTwoScreensIsReadOnlyOnTheClickedOne) {
    Rig rig;
    rig.pickReady();
    // Pressing and releasing at one point is a click. On the right screen this is global (1050,
    // 150), inside the window that spans x from 900 to 1100. The part from 1000 on is read: 100
    // points, or 200 pixels.
    rig.drag(1, {50, 650}, {50, 650});
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.delivered[0].region, (Rect{1000, 100, 100, 100}));
    const auto images = rig.text->imageCalls();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width(), 200);  // the pixels are twice the points
    EXPECT_EQ(images[0].height(), 200);
}

TEST(ScreenTextController, APickOffEveryShotOrTooSmallIsNothingFound) {
    Rig rig;
    rig.capture->shots = std::vector<DisplayShot>{rig.capture->shots->at(1)};  // the left screen has no shot
    rig.pickReady();
    rig.drag(0, {100, 700}, {300, 600});
    EXPECT_EQ(rig.beeps, 1);
    // The left screen can still be picked but has no pixels to cut from, so the recognizer must
    // not be called at all.
    EXPECT_TRUE(rig.text->imageCalls().empty());
    EXPECT_EQ(rig.highlights()[0]->fades, 1);
}

TEST(ScreenTextController, WithoutThePermissionNoOverlayShowsAndTheSettingsAreAskedFor) {
    Rig rig;
    rig.permissions.screenRecording = false;
    rig.controller->start();
    rig.main.runUntilIdle();
    EXPECT_EQ(rig.permissionCalls, 1);
    EXPECT_EQ(rig.capture->captures, 0);
    EXPECT_TRUE(rig.panels->records.empty());
    EXPECT_TRUE(rig.log->contains("Screen recording permission is missing"));
}

TEST(ScreenTextController, AFailedCaptureBeepsAndLetsTheNextStartThrough) {
    Rig rig;
    rig.capture->shots = failure("нет экранов");
    rig.controller->start();
    rig.main.runUntilIdle();
    rig.capture->finish();
    EXPECT_EQ(rig.beeps, 1);
    // The capturing state has to end on failure too, or the next start would be swallowed.
    EXPECT_FALSE(rig.controller->isCapturing());
    EXPECT_TRUE(rig.log->contains("Screen capture failed"));
    rig.controller->start();
    rig.main.runUntilIdle();
    EXPECT_EQ(rig.capture->captures, 2);
}

TEST(ScreenTextController, TheSourceIsTheApplicationInFrontAtTheStart) {
    Rig rig;
    // No application is in front at the start, and the one set later must not be taken. The source
    // is fixed by the start, not by the drag.
    rig.workspace->setFrontmost(std::nullopt);
    rig.pickReady();
    rig.workspace->setFrontmost(RunningApplication{.processIdentifier = 9, .bundleIdentifier = "later"});
    rig.drag(0, {100, 700}, {300, 600});
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_FALSE(rig.delivered[0].source);
}

TEST(ScreenTextController, ANewCaptureMayStartWhileTheLastRegionIsRead) {
    Rig rig;
    rig.pickReady();
    rig.release(0, {100, 700}, {300, 600});
    rig.main.runUntilIdle();
    rig.pickReady();  // the first region is still waiting on the recognition queue
    rig.controller->overlay()->view(0).keyDown(53);
    rig.settle();
    // Cancelling the second pick must not take the first region's result with it.
    EXPECT_EQ(rig.delivered.size(), 1u);
}

TEST(ScreenTextController, AControllerGoneMeanwhileEndsTheFlowSilently) {
    Rig rig;
    rig.pickReady();
    rig.release(0, {100, 700}, {300, 600});
    // Work for the region is still queued when the controller goes. Running it afterwards must
    // reach none of the callbacks.
    rig.controller.reset();
    rig.settle();
    EXPECT_TRUE(rig.delivered.empty());
    EXPECT_EQ(rig.beeps, 0);
}

}  // namespace
}  // namespace tekstush
