/*
 * Opens, fills, sends, closes and cancels a bug report through BugReportWindowController and reads
 * the result from its model and from a recording view. The controller gets fake defaults and a
 * fake workspace, while the model, the server answers and settle() come from the model fixture, so
 * a test decides when a send finishes. The report ID tells a kept report from a fresh one: it
 * stays the same while an unsent report is kept and changes when a new one starts. The last tests
 * cover the key mapping and the opening height, which are static functions and need no window.
 */
#include "BugReportFakes.h"
#include "Core/BugReport/BugReportWindowController.h"
#include "Core/Foundation/Log.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeWorkspace.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Kind = BugReportModel::Phase::Kind;
using Command = BugReportWindowController::KeyCommand;

// Stands in for the window. made counts changes from closed to open, so present() on a window that
// is already open leaves it alone, and a test can tell a reopening from a mere raise.
class RecordingView final : public BugReportWindowView {
public:
    void present() override {
        if (!open) ++made;
        open = true;
    }
    void close() override { open = false; }
    bool open = false;
    int made = 0;
};

class BugReportWindowControllerTest : public ::testing::Test, protected testing::ModelFixture {
protected:
    // The seeded values must be in place before the first show(), because opening takes the
    // snapshot of settings and looks up the source process. model() also depends on this having
    // run, as it goes through the controller.
    void SetUp() override {
        setLogSink(std::make_shared<CapturingLogSink>());
        workspace->setRunning({{.processIdentifier = 7, .bundleIdentifier = "mousepad", .localizedName = u"Mousepad"}});
        defaults->seed("historyLimit", 500);
        controller = BugReportWindowController::make({
            .model = make(),
            .workspace = workspace,
            .defaults = defaults,
            .personalKeys = {"cannedTexts"},
            .system = AppInfo{.name = u"Текстуш", .version = u"2.0"},
        });
        controller->setView(view);
    }
    // The sink is shared by the whole process, so the capturing one is taken out again and does
    // not collect the log of later tests.
    void TearDown() override { setLogSink(nullptr); }
    BugReportModel& model() { return controller->model(); }
    void typeTitle(std::u16string title) {
        model().draft.modify([&](BugReportDraft& d) { d.title = std::move(title); });
    }

    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>(100);
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
    std::shared_ptr<BugReportWindowController> controller;
};

TEST_F(BugReportWindowControllerTest, FirstOpeningStartsAFreshReport) {
    // Read before show() to prove that the first opening already replaces the report the model was
    // built with.
    const auto initialID = model().reportID();
    controller->show();
    EXPECT_TRUE(view->open);
    const auto& draft = model().draft.peek();
    EXPECT_EQ(draft.system.version, u"2.0");
    EXPECT_FALSE(draft.sourceApp);
    EXPECT_EQ(draft.settings, (SettingsSnapshotMap{{"historyLimit", u"500"}}));
    EXPECT_TRUE(draft.includesSystem && draft.includesSourceApp && draft.includesSettings);
    EXPECT_NE(model().reportID(), initialID);
    EXPECT_EQ(model().phase.peek().kind, Kind::editing);
}

TEST_F(BugReportWindowControllerTest, AProcessGivesTheSourceApplication) {
    controller->show(7);
    ASSERT_TRUE(model().draft.peek().sourceApp);
    EXPECT_EQ(model().draft.peek().sourceApp->name, u"Mousepad");
    controller->close();
    controller->show(100);  // the program itself; the draft is blank, so it starts afresh
    EXPECT_FALSE(model().draft.peek().sourceApp);
}

TEST_F(BugReportWindowControllerTest, ATypedReportIsKeptAcrossAClose) {
    // A title alone and a description alone must each be enough to keep the report. Both rounds
    // use one controller, so cancel() and the reseeding to 500 at the end give the second round a
    // blank start.
    for (const bool titleOnly : {true, false}) {
        controller->show();
        if (titleOnly)
            typeTitle(u"Заголовок");
        else
            model().draft.modify([](BugReportDraft& d) { d.details = u"Только описание"; });
        // A switch that differs from its initial value makes the comparison of whole drafts cover
        // the switches too, not only the typed text.
        model().draft.modify([](BugReportDraft& d) { d.includesSettings = false; });
        const auto id = model().reportID();
        const auto draft = model().draft.peek();
        controller->close();
        defaults->seed("historyLimit", 900);  // a later snapshot would differ
        controller->show();
        EXPECT_EQ(model().reportID(), id);
        EXPECT_EQ(model().draft.peek(), draft);
        // The count runs on over both rounds: show, close, show makes 2 in the first, and the
        // second adds 2 more, giving 4.
        EXPECT_EQ(view->made, 2 + (titleOnly ? 0 : 2));
        controller->cancel();
        defaults->seed("historyLimit", 500);
    }
}

TEST_F(BugReportWindowControllerTest, AFailureIsStillShownAtTheNextOpening) {
    controller->show();
    typeTitle(u"Заголовок");
    // The answer is queued before send() but arrives only in settle(), so the window is already
    // closed when the failure comes in.
    server->answers.push_back(failure("нет сети"));
    model().send();
    controller->close();  // closed during the send
    settle();
    controller->show();
    EXPECT_EQ(model().phase.peek(), BugReportModel::Phase::failed(u"нет сети"));
    EXPECT_EQ(model().draft.peek().title, u"Заголовок");
}

TEST_F(BugReportWindowControllerTest, ADeliveredReportMakesWayForAFreshOne) {
    // After a delivery the next show() must start afresh both from a closed window and from one
    // still open on the sent report.
    for (const bool closedFirst : {true, false}) {
        controller->show();
        typeTitle(u"Заголовок");
        const auto id = model().reportID();
        model().send();
        settle();
        ASSERT_EQ(model().phase.peek().kind, Kind::sent);
        if (closedFirst) controller->close();
        defaults->seed("historyLimit", 900);
        controller->show();
        EXPECT_NE(model().reportID(), id);
        EXPECT_TRUE(model().draft.peek().isBlank());
        EXPECT_EQ(model().draft.peek().settings.at("historyLimit"), u"900");
        EXPECT_EQ(model().phase.peek().kind, Kind::editing);
        controller->close();
    }
}

TEST_F(BugReportWindowControllerTest, CancelForgetsAndCloses) {
    controller->show();
    typeTitle(u"Заголовок");
    const auto id = model().reportID();
    // Unlike close(), cancel() blanks the draft and changes the ID at once, without waiting for
    // the next opening.
    controller->cancel();
    EXPECT_FALSE(view->open);
    EXPECT_TRUE(model().draft.peek().isBlank());
    EXPECT_NE(model().reportID(), id);
}

TEST_F(BugReportWindowControllerTest, KeyCommands) {
    // Modifiers must match exactly: Ctrl with Shift or Alt added gives none. Codes 36 and 76 send
    // whether or not a character is known, while closing goes by the character, so key 13 without
    // one does nothing.
    const HotKeyModifiers command{HotKeyModifiers::ctrl};
    const HotKeyModifiers commandShift{HotKeyModifiers::ctrl | HotKeyModifiers::shift};
    const HotKeyModifiers commandOption{HotKeyModifiers::ctrl | HotKeyModifiers::alt};
    struct Case {
        std::uint16_t keyCode;
        HotKeyModifiers modifiers;
        std::optional<char16_t> character;
        Command expected;
    } cases[] = {
        {36, command, u'\r', Command::send},
        {76, command, std::nullopt, Command::send},
        {36, commandShift, u'\r', Command::none},
        {36, commandOption, u'\r', Command::none},
        {36, {}, u'\r', Command::none},
        // Ctrl+W by the key's character in the ASCII-capable layout, also with a Russian layout selected.
        {13, command, u'w', Command::close},
        {13, commandShift, u'w', Command::none},
        {13, command, std::nullopt, Command::none},
        {0, command, u'a', Command::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BugReportWindowController::keyCommand(c.keyCode, c.modifiers, c.character), c.expected)
            << c.keyCode << " " << c.modifiers.rawValue;
}

TEST_F(BugReportWindowControllerTest, CtrlEnterIsTakenEvenWhenNothingCanBeSent) {
    controller->show();
    const HotKeyModifiers command{HotKeyModifiers::ctrl};
    // The result says whether the key was consumed, not whether anything happened: with a blank
    // draft it is true and the phase stays editing. Only a key without a command, as in the last
    // check, returns false.
    EXPECT_TRUE(controller->handleKey(36, command, std::nullopt));
    EXPECT_EQ(model().phase.peek().kind, Kind::editing);
    typeTitle(u"Заголовок");
    EXPECT_TRUE(controller->handleKey(76, command, std::nullopt));
    EXPECT_EQ(model().phase.peek().kind, Kind::sending);
    EXPECT_TRUE(controller->handleKey(13, command, u'w'));
    EXPECT_FALSE(view->open);
    EXPECT_FALSE(controller->handleKey(0, command, u'a'));
}

// The expected heights fit the screen height less 60, held between 420 and 800: 860 gives just
// 800, 700 gives 640, and 400 would give 340 and is raised to 420. Without a screen the height is
// 740.
TEST(BugReportWindowHeight, FollowsTheScreen) {
    EXPECT_EQ(BugReportWindowController::openingHeight(1000), 800);
    EXPECT_EQ(BugReportWindowController::openingHeight(860), 800);
    EXPECT_EQ(BugReportWindowController::openingHeight(700), 640);
    EXPECT_EQ(BugReportWindowController::openingHeight(400), 420);
    EXPECT_EQ(BugReportWindowController::openingHeight(std::nullopt), 740);
}

}  // namespace
}  // namespace tekstush
