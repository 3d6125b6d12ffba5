/*
 * Drives PasteService through fakes and checks the order of its effects as well as their results.
 * The pasteboard wrapper, the key poster and the injected sleep all append to one shared timeline,
 * so a single vector comparison covers snapshot, write, keystroke, waits and restore. Calls to
 * paste or copy only queue work; it runs when the test drains the manual queue, which lets a test
 * change focus or the clipboard in between. One-shot hooks fire inside a wait to imitate other
 * applications. The closing tests check PasteStack's selection of items on plain lists, without
 * the fixture.
 */
#include "Core/Clipboard/Control/PasteService.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/System/PasteboardService.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeKeyPoster.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace tekstush {
namespace {

namespace fs = std::filesystem;

// Everything the service does, in order, with the suppression depth at that moment.
using Timeline = std::vector<std::string>;

// Wraps a FakePasteboard and records what goes through it. Tests reach past it to the inner fake
// when they play another application, so those copies leave no timeline entry.
class TimelinePasteboard final : public Pasteboard {
public:
    TimelinePasteboard(Timeline& timeline, PasteboardSuppression& suppression)
        : timeline_(timeline), suppression_(suppression) {}

    // These reads pass straight through unrecorded; otherwise each look at the change count or the
    // types would have to appear in the expected timelines.
    std::int64_t changeCount() override { return inner.changeCount(); }
    std::vector<std::string> types() override { return inner.types(); }
    std::optional<std::string> data(const std::string& type) override { return inner.data(type); }
    std::optional<std::u16string> string() override { return inner.string(); }
    std::vector<std::string> fileURLs() override { return inner.fileURLs(); }
    std::int64_t write(const std::vector<PasteboardItem>& items) override {
        note("write");
        const auto count = inner.write(items);
        // The hook is emptied before it is called, so it runs for one write and not again for the
        // restore. The count is taken first, so the caller gets the count of its own write even if
        // the hook changes the board.
        if (afterWrite) std::exchange(afterWrite, nullptr)();
        return count;
    }
    PasteboardSnapshot snapshot() override {
        // Noted before the hook runs, so the entry marks the start of the read. Unlike afterWrite,
        // this hook stays set and runs on every snapshot.
        note("snapshot");
        if (beforeSnapshot) beforeSnapshot();
        return inner.snapshot();
    }

    FakePasteboard inner;
    std::function<void()> beforeSnapshot;  // a slow owner meanwhile
    std::function<void()> afterWrite;      // another application's copy right after ours

private:
    // Samples the suppression at the moment of the call: a write made under it reads "write
    // (held)", one made outside it plain "write".
    void note(std::string what) { timeline_.push_back(what + (suppression_.isSuppressed() ? " (held)" : "")); }
    Timeline& timeline_;
    PasteboardSuppression& suppression_;
};

// Records each batch of key events whole in posted and as one short line in the timeline. An empty
// batch is not allowed, because the first event decides how the line reads.
class TimelineKeys final : public KeyPoster {
public:
    explicit TimelineKeys(Timeline& timeline) : timeline_(timeline) {}
    bool post(const std::vector<SyntheticKeyEvent>& events) override {
        posted.push_back(events);
        // Each arrow press takes two events, down and up, so a batch of 4000 events is logged as
        // "left x2000". Other batches are named by the key code of their first event alone.
        if (events.front().keyCode == PasteService::leftArrowKeyCode)
            timeline_.push_back(fmt::format("left x{}", events.size() / 2));
        else
            timeline_.push_back(fmt::format("keys {}", events.front().keyCode));
        return true;
    }
    std::vector<std::vector<SyntheticKeyEvent>> posted;

private:
    Timeline& timeline_;
};

// Two representations, one of a type unknown to the service, so comparing whole items shows that a
// restore brings back more than the plain text.
const PasteboardItem userItem{{PasteboardTypes::plainText, "user's secret"}, {"text/x-own-format", "x"}};

// Holds the collaborators that a service shares with the test. Each test builds its own service,
// so several can run against the same board, keys and queue.
class PasteServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLogSink(log);
        board->inner.setByOtherApplication({userItem});
    }
    // The sink is set globally and would outlast the fixture, so later tests would go on logging
    // into this one's capture.
    void TearDown() override { setLogSink(std::make_shared<StderrLogSink>()); }

    // The sleep returns at once: it records its length, then runs duringWait a single time. With a
    // delay of 0 there is no sleep before the snapshot, so the hook fires after the keystroke,
    // while our item is still on the clipboard. With a delay it would fire before the snapshot.
    PasteService makeService() {
        return PasteService({pasteboard, keys, accessibility, ownPid, queue,
                             [this](double seconds) {
                                 timeline.push_back(fmt::format("sleep {}", seconds));
                                 if (duringWait) std::exchange(duringWait, nullptr)();
                             },
                             [this] { timeline.push_back("nothing written"); }});
    }
    static ClipboardPayload text(std::u16string value) { return {ClipboardPayload::Text{std::move(value)}}; }

    // The timeline and the suppression must be declared before the board and the services below,
    // whose initializers take references or pointers to them.
    Timeline timeline;
    PasteboardSuppression suppression;
    std::shared_ptr<TimelinePasteboard> board = std::make_shared<TimelinePasteboard>(timeline, suppression);
    std::shared_ptr<PasteboardService> pasteboard =
        std::make_shared<PasteboardService>(board, PasteboardServiceOptions{"ru.tekstush.app", {}, {}, &suppression});
    std::shared_ptr<TimelineKeys> keys = std::make_shared<TimelineKeys>(timeline);
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    // Stands for our own process: a focused application with this id counts as ourselves and not
    // as a paste target.
    std::int32_t ownPid = 4242;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::function<void()> duringWait;
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
};

TEST_F(PasteServiceTest, WritesPastesWaitsAndPutsTheUserClipboardBack) {
    auto service = makeService();
    // The third code, 47, is the one pressed together with Ctrl. Tests that pass empty codes
    // expect key 9 instead.
    service.paste(text(u"привет"), ShortcutKeyCodes{8, 7, 47}, 0.12, false);
    EXPECT_TRUE(timeline.empty()) << "the caller only queues";
    queue->runUntilIdle();

    // The delay passes before suppression begins. From the snapshot to the restore each pasteboard
    // call is held, so the user's content is saved before our write and put back under the same
    // cover.
    EXPECT_EQ(timeline,
              (Timeline{"sleep 0.12", "snapshot (held)", "write (held)", "keys 47", "sleep 0.45", "write (held)"}));
    ASSERT_EQ(keys->posted.size(), 1u);
    EXPECT_EQ(keys->posted[0], (std::vector<SyntheticKeyEvent>{{47, true, KeyEventFlags::ctrl, {}, 0},
                                                               {47, false, KeyEventFlags::ctrl, {}, 0}}));
    EXPECT_EQ(board->inner.items(), std::vector<PasteboardItem>{userItem});
    EXPECT_FALSE(suppression.isSuppressed());
    EXPECT_EQ(suppression.watermark(), board->changeCount()) << "the restore is ours too";
    EXPECT_FALSE(log->contains("Focused application is unknown"));
    // Characters are counted, not UTF-8 bytes: the six Cyrillic letters would make twelve bytes.
    EXPECT_TRUE(log->contains("Pasted 6 characters"));
}

// Ctrl+V is a control character in a terminal: it pastes nothing there, so it must not count as a paste.
TEST_F(PasteServiceTest, TerminalsGetTheItemOnBothSelectionsAndShiftInsert) {
    auto workspace = std::make_shared<FakeWorkspace>(ownPid);
    auto primaryBoard = std::make_shared<FakePasteboard>();
    primaryBoard->setByOtherApplication({{{PasteboardTypes::plainText, "older selection"}}});
    // Both services share one suppression, so writes to the primary selection are covered together
    // with those to the clipboard.
    auto primary = std::make_shared<PasteboardService>(
        primaryBoard, PasteboardServiceOptions{"ru.tekstush.app", {}, {}, &suppression});
    std::optional<std::u16string> primaryDuringPaste;
    const auto make = [&] {
        return PasteService({pasteboard, keys, accessibility, ownPid, queue,
                             [&](double) { primaryDuringPaste = primaryBoard->string(); },
                             [this] { timeline.push_back("nothing written"); }, workspace, primary});
    };
    // terminalPaste chooses which key press is expected, and whether the item must have been seen
    // in the primary selection during the wait.
    struct Case {
        const char* name;
        RunningApplication front;
        ClipboardPayload payload;
        bool terminalPaste;
        bool pasted;
    } cases[] = {
        {"an editor", {.processIdentifier = 5, .bundleIdentifier = "org.xfce.mousepad"}, text(u"item"), false, true},
        {"Debian's xterm", {.processIdentifier = 6, .bundleIdentifier = "debian-xterm"}, text(u"item"), true, true},
        {"a terminal by its own word",
         {.processIdentifier = 7, .bundleIdentifier = "myterm", .isTerminal = true},
         text(u"item"),
         true,
         true},
        {"formatted text goes as its plain text",
         {.processIdentifier = 6, .bundleIdentifier = "debian-xterm"},
         {FormattedText{u"bold", std::nullopt, std::string("<b>bold</b>")}},
         true,
         true},
    };
    for (const auto& c : cases) {
        workspace->setFrontmost(c.front);
        keys->posted.clear();
        bool pasted = false;
        auto service = make();
        service.paste(c.payload, ShortcutKeyCodes{8, 7, 47}, 0, true, 0, [&] { pasted = true; });
        queue->runUntilIdle();
        EXPECT_EQ(pasted, c.pasted) << c.name;
        ASSERT_EQ(keys->posted.size(), 1u) << c.name;
        // The terminal press takes no key code, so the 47 passed to paste matters only for the
        // editor.
        EXPECT_EQ(keys->posted[0],
                  c.terminalPaste ? KeyboardSimulator::terminalPasteKeyPress() : KeyboardSimulator::commandKeyPress(47))
            << c.name;
        if (c.terminalPaste) {
            const auto expected = std::holds_alternative<FormattedText>(c.payload.value) ? u"bold" : u"item";
            EXPECT_EQ(primaryDuringPaste, std::u16string(expected)) << c.name;
        }
        EXPECT_EQ(primaryBoard->string(), u"older selection") << c.name;
        // Cleared so that a case cannot pass on the text an earlier one left behind.
        primaryDuringPaste.reset();
    }

    // A terminal cannot take an image: no keystroke, nothing counted.
    const fs::path folder = fs::temp_directory_path() / ("tekstush-paste-" + UUID::random().string());
    ASSERT_TRUE(ensureFolder(folder));
    // The image really exists on disk, so the refusal below comes from the terminal in front and
    // not from a missing file.
    ASSERT_TRUE(writeFileAtomically(folder / "a.png", "png"));
    workspace->setFrontmost(RunningApplication{.processIdentifier = 6, .bundleIdentifier = "debian-xterm"});
    keys->posted.clear();
    timeline.clear();
    bool pasted = false;
    auto service = make();
    service.paste({ClipboardPayload::Image{fileURL(utf16((folder / "a.png").string())), 4}}, {}, 0, false, 0,
                  [&] { pasted = true; });
    queue->runUntilIdle();
    EXPECT_FALSE(pasted);
    EXPECT_TRUE(keys->posted.empty());
    // The refusal comes before the snapshot: neither the clipboard nor the primary selection is
    // read or written. A payload that turns out to be unwritable, by contrast, leaves a snapshot
    // entry first.
    EXPECT_EQ(timeline, Timeline{"nothing written"});
    EXPECT_EQ(primaryBoard->string(), u"older selection");
    fs::remove_all(folder);
}

// A paste into a terminal left the item in the primary selection for good: the user's own selection was lost
// and the item stayed readable by every client.
TEST_F(PasteServiceTest, ATerminalPastePutsThePrimarySelectionBackAsTheClipboard) {
    auto workspace = std::make_shared<FakeWorkspace>(ownPid);
    workspace->setFrontmost(RunningApplication{.processIdentifier = 6, .bundleIdentifier = "debian-xterm"});
    auto primaryBoard = std::make_shared<FakePasteboard>();
    auto primary = std::make_shared<PasteboardService>(
        primaryBoard, PasteboardServiceOptions{"ru.tekstush.app", {}, {}, &suppression});
    const PasteboardItem selection{{PasteboardTypes::plainText, "user's selection"}, {"text/html", "<b>sel</b>"}};
    const PasteboardItem newer{{PasteboardTypes::plainText, "selected meanwhile"}};
    // Each case gives the primary selection before the paste, whether the user selects something
    // new during it, how long owners have to answer the snapshot, and what both boards hold
    // afterwards.
    struct Case {
        const char* name;
        std::vector<PasteboardItem> before;
        bool selectsDuringPaste;
        double snapshotSeconds;
        std::vector<PasteboardItem> clipboardAfter, primaryAfter;
    };
    const std::vector<PasteboardItem> pasted{{{PasteboardTypes::plainText, "item"}}};
    const Case cases[] = {
        {"a selection comes back whole", {selection}, false, 1, {userItem}, {selection}},
        {"no selection before: none after", {}, false, 1, {userItem}, {}},
        {"a newer selection wins", {selection}, true, 1, {userItem}, {newer}},
        // Owners that give nothing in time: the clipboard keeps the item, which the primary selection does not.
        {"nothing read in time", {selection}, false, 0, pasted, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both boards are filled anew for each case, since the case before may have left the item
        // or a newer selection on them.
        board->inner.setByOtherApplication({userItem});
        primaryBoard->setByOtherApplication(c.before);
        PasteService service({pasteboard,
                              keys,
                              accessibility,
                              ownPid,
                              queue,
                              [&](double) {
                                  // With a delay of 0 the sleep comes after the keystroke, so the
                                  // new selection lands between our write and the restore, which
                                  // must then leave it alone.
                                  if (c.selectsDuringPaste) primaryBoard->setByOtherApplication({newer});
                              },
                              {},
                              workspace,
                              primary,
                              c.snapshotSeconds});
        bool pastedOut = false;
        service.paste(text(u"item"), {}, 0, true, 0, [&] { pastedOut = true; });
        queue->runUntilIdle();
        EXPECT_TRUE(pastedOut);
        // When nothing was read in time the item stays on the clipboard along with our marker
        // entries. Dropping those by prefix, on a copy, lets all cases compare just the content.
        const auto plain = [](std::vector<PasteboardItem> items) {
            for (auto& item : items)
                std::erase_if(item, [](const PasteboardEntry& e) { return e.type.starts_with("org.nspasteboard"); });
            return items;
        };
        EXPECT_EQ(plain(board->inner.items()), c.clipboardAfter);
        EXPECT_EQ(plain(primaryBoard->items()), c.primaryAfter);
        EXPECT_FALSE(suppression.isSuppressed());
    }
}

// The paste hot key waited on a slow clipboard owner and then pressed Ctrl+V into whatever window the user had
// turned to by then.
TEST_F(PasteServiceTest, NoKeyGoesOutOnceTheFocusLeftTheWindowThePasteWasFor) {
    auto workspace = std::make_shared<FakeWorkspace>(ownPid);
    workspace->setFrontmost(RunningApplication{.processIdentifier = 5, .bundleIdentifier = "org.xfce.mousepad"});
    // The focused window is set at three moments: before paste is called, before its queued work
    // starts and while the snapshot is read. An empty value means that no window is known.
    struct Case {
        const char* name;
        bool fromHotKey;
        double delay;
        std::optional<std::uint64_t> focusAtCall, focusAtStart, focusAtSnapshot;
        int caret;
        bool pasted;
    };
    // A hot-key paste is bound to the window focused at the call, so going from 1 to 2 at any
    // later moment withholds it. A paste from our own window is bound after its delay: 7 at the
    // call and 1 at the start is fine, but 2 at the snapshot is not.
    const Case cases[] = {
        {"the focus stays", true, 0, 1, 1, 1, 0, true},
        {"no window is known", true, 0, std::nullopt, std::nullopt, std::nullopt, 0, true},
        {"the user turns to another window while the clipboard is read", true, 0, 1, 1, 2, 0, false},
        {"the user turned away before the paste began", true, 0, 1, 2, 2, 0, false},
        {"a window's paste is for the one its closing focuses", false, 0.12, 7, 1, 1, 0, true},
        {"which it then keeps to", false, 0.12, 7, 1, 2, 0, false},
        {"caret moves go to the same window", true, 0, 1, 1, 1, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board->inner.setByOtherApplication({userItem});
        keys->posted.clear();
        timeline.clear();
        // A fresh capture for each case, as contains would otherwise find the withheld message of
        // an earlier one.
        log = std::make_shared<CapturingLogSink>();
        setLogSink(log);
        workspace->setFocusedWindow(c.focusAtCall);
        PasteService service({pasteboard,
                              keys,
                              accessibility,
                              ownPid,
                              queue,
                              [&](double) {
                                  // The timeline is empty only during the delay before the
                                  // snapshot. Later sleeps find entries in it and must not move
                                  // the focus back to its starting value.
                                  if (timeline.empty()) workspace->setFocusedWindow(c.focusAtStart);
                                  timeline.push_back("sleep");
                              },
                              {},
                              workspace});
        board->beforeSnapshot = [&] { workspace->setFocusedWindow(c.focusAtSnapshot); };
        bool pasted = false;
        service.paste(text(u"item"), {}, c.delay, c.fromHotKey, c.caret, [&] { pasted = true; });
        // Without a delay no sleep comes before the snapshot, so the focus is moved here, after
        // the call has queued the paste and before the queue runs it.
        if (c.delay == 0) workspace->setFocusedWindow(c.focusAtStart);
        queue->runUntilIdle();
        EXPECT_EQ(pasted, c.pasted);
        // A caret move is posted as a batch of its own after the paste, hence two batches when the
        // offset is not 0. A withheld paste must not send the arrows either.
        EXPECT_EQ(keys->posted.size(), c.pasted ? (c.caret ? 2u : 1u) : 0u);
        EXPECT_EQ(board->inner.items(), std::vector<PasteboardItem>{userItem}) << "put back either way";
        EXPECT_EQ(log->contains("Paste withheld: the focus left the window it was for"), !c.pasted);
        EXPECT_FALSE(suppression.isSuppressed());
    }
}

TEST_F(PasteServiceTest, WrittenContentIsMarkedTransientAndOurs) {
    auto service = makeService();
    std::vector<PasteboardItem> during;
    // Copies the items during the wait, since the restore replaces them before the queue is idle.
    duringWait = [&] { during = board->inner.items(); };
    service.paste(text(u"abc"), {}, 0, false);
    queue->runUntilIdle();
    ASSERT_EQ(during.size(), 1u);
    std::vector<std::string> types;
    for (const auto& entry : during[0]) types.push_back(entry.type);
    // The order of the entries on the pasteboard is not part of the check. The expected list has
    // to be written in sorted order to match.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{PasteboardService::concealedType, PasteboardService::transientType,
                                               PasteboardService::sourceType, PasteboardTypes::plainText}));
}

TEST_F(PasteServiceTest, CaretMoveAndItsWaits) {
    struct Case {
        int offset;
        Timeline afterPaste;
    };
    // Offsets from 1 to 2000 move the caret. 0, a negative offset and 2001 post no arrows at all;
    // 2001 is not cut down to 2000. The move splits the wait without lengthening it: 0.08 + 0.37 =
    // 0.45.
    const Case cases[] = {
        {0, {"sleep 0.45"}},
        {-3, {"sleep 0.45"}},
        {1, {"sleep 0.08", "left x1", "sleep 0.37"}},
        {2000, {"sleep 0.08", "left x2000", "sleep 0.37"}},
        {2001, {"sleep 0.45"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        timeline.clear();
        keys->posted.clear();
        auto service = makeService();
        service.paste(text(u"abc"), {}, 0, false, c.offset);
        queue->runUntilIdle();
        Timeline expected{"snapshot (held)", "write (held)", "keys 9"};
        expected.insert(expected.end(), c.afterPaste.begin(), c.afterPaste.end());
        expected.push_back("write (held)");
        EXPECT_EQ(timeline, expected);
        if (keys->posted.size() == 2) {
            // The arrows carry no modifier flags: with Ctrl still set they would move by words
            // instead of single characters in many editors.
            EXPECT_EQ(keys->posted[1].front(), (SyntheticKeyEvent{123, true, 0, {}, 0}));
            EXPECT_EQ(keys->posted[1].back(), (SyntheticKeyEvent{123, false, 0, {}, 0}));
        }
    }
}

// GTK takes the active state off its window while our hot key's grab holds the keyboard, so the
// accessibility bus names no focused application during a hot-key paste; the window manager still does.
TEST_F(PasteServiceTest, HotKeyPasteLogsWhenTheFocusedApplicationIsUnknownOrOurs) {
    struct Case {
        bool fromHotKey;
        std::optional<std::int32_t> focused;
        std::optional<std::int32_t> front;
        bool logged;
    };
    // The application named by accessibility is taken first and the window manager is asked when
    // there is none. So no focus with 777 in front is known, while 4242 with 777 in front still
    // counts as ourselves and is logged. The last case has nothing known either, but no hot key,
    // and stays quiet.
    const Case cases[] = {
        {true, std::nullopt, std::nullopt, true},   {true, 4242, std::nullopt, true}, {true, 777, std::nullopt, false},
        {true, std::nullopt, 777, false},           {true, std::nullopt, 4242, true}, {true, 4242, 777, true},
        {false, std::nullopt, std::nullopt, false},
    };
    auto workspace = std::make_shared<FakeWorkspace>(ownPid);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromHotKey);
        SCOPED_TRACE(c.focused.value_or(0));
        SCOPED_TRACE(c.front.value_or(0));
        log = std::make_shared<CapturingLogSink>();
        setLogSink(log);
        accessibility->setSystemFocus(std::nullopt, c.focused);
        workspace->setFrontmost(c.front ? std::optional(RunningApplication{.processIdentifier = *c.front})
                                        : std::nullopt);
        auto service = PasteService({pasteboard, keys, accessibility, ownPid, queue, [](double) {}, {}, workspace});
        service.paste(text(u"abc"), {}, 0, c.fromHotKey);
        queue->runUntilIdle();
        EXPECT_EQ(log->contains("Focused application is unknown, posting Ctrl+V to the session"), c.logged);
        EXPECT_EQ(keys->posted.back().front().keyCode, 9) << "pasted either way";
    }
}

TEST_F(PasteServiceTest, AnotherCopyDuringTheWaitWinsAndStaysRecordable) {
    auto service = makeService();
    const PasteboardItem theirs{{PasteboardTypes::plainText, "copied by the target"}};
    std::int64_t ourWrite = 0;
    duringWait = [&] {
        // Taken between our write and the other copy, so it is exactly the change count that our
        // write produced.
        ourWrite = board->changeCount();
        board->inner.setByOtherApplication({theirs});
    };
    service.paste(text(u"abc"), {}, 0, false);
    queue->runUntilIdle();

    EXPECT_EQ(board->inner.items(), std::vector<PasteboardItem>{theirs}) << "not restored over the newer copy";
    // The watermark must stay at our own write. Raising it to the current count would make the
    // other application's copy look like ours.
    EXPECT_EQ(suppression.watermark(), ourWrite);
    EXPECT_GT(board->changeCount(), suppression.watermark()) << "the monitor still records their copy";
    EXPECT_FALSE(suppression.isSuppressed());
}

TEST_F(PasteServiceTest, PastesQueuedTogetherRunOneAfterAnother) {
    auto service = makeService();
    service.paste(text(u"first"), {}, 0, false);
    service.paste(text(u"second"), {}, 0, false);
    queue->runUntilIdle();
    // Each paste runs through to its restore before the next one begins. If they interleaved, the
    // second snapshot would save "first" as the user's content and put that back at the end.
    EXPECT_EQ(timeline, (Timeline{"snapshot (held)", "write (held)", "keys 9", "sleep 0.45", "write (held)",
                                  "snapshot (held)", "write (held)", "keys 9", "sleep 0.45", "write (held)"}));
    EXPECT_EQ(board->inner.items(), std::vector<PasteboardItem>{userItem})
        << "the second saved what the first put back";
}

TEST_F(PasteServiceTest, PayloadThatWritesNothingPastesNothing) {
    const fs::path folder = fs::temp_directory_path() / ("tekstush-paste-" + UUID::random().string());
    // The folder is never created, so the image's file is missing; the second payload is an empty
    // list of files.
    const ClipboardPayload payloads[] = {
        {ClipboardPayload::Image{fileURL(utf16((folder / "gone.png").string())), 4}},
        {ClipboardPayload::Files{}},
    };
    for (const auto& payload : payloads) {
        timeline.clear();
        keys->posted.clear();
        EXPECT_FALSE(PasteService::canWrite(payload));
        auto service = makeService();
        service.paste(payload, {}, 0, false);
        queue->runUntilIdle();
        // The user's clipboard is read but not written, so there is nothing to restore and no
        // wait. The callback takes the place of the keystroke.
        EXPECT_EQ(timeline, (Timeline{"snapshot (held)", "nothing written"}));
        EXPECT_TRUE(keys->posted.empty()) << "no Ctrl+V over the user's clipboard";
        EXPECT_EQ(board->inner.items(), std::vector<PasteboardItem>{userItem});
        EXPECT_FALSE(suppression.isSuppressed()) << "released on this path too";
    }
}

TEST_F(PasteServiceTest, ImageAndFilesPayloadsReachTheClipboard) {
    const fs::path folder = fs::temp_directory_path() / ("tekstush-paste-" + UUID::random().string());
    ASSERT_TRUE(ensureFolder(folder));
    // The space in the name checks that the path survives the trip into a file URL and back.
    ASSERT_TRUE(writeFileAtomically(folder / "a b.png", "PNGDATA"));
    const ClipboardPayload image{ClipboardPayload::Image{fileURL(utf16((folder / "a b.png").string())), 4}};
    EXPECT_TRUE(PasteService::canWrite(image));
    EXPECT_EQ(PasteService::pasteboardPayload(image),
              (PasteboardPayload{PasteboardPayload::Image{folder / "a b.png", 4}}));

    auto service = makeService();
    std::vector<PasteboardItem> during;
    duringWait = [&] { during = board->inner.items(); };
    service.paste(image, {}, 0, false);
    queue->runUntilIdle();
    ASSERT_EQ(during.size(), 1u);
    // The image goes out as the bytes of the file, in the first entry; the marker entries follow
    // it.
    EXPECT_EQ(during[0].front(), (PasteboardEntry{PasteboardTypes::png, "PNGDATA"}));
    EXPECT_TRUE(log->contains("Pasted an image"));
    fs::remove_all(folder);
}

TEST_F(PasteServiceTest, CopyWritesUnmarkedWithoutKeysOrSuppression) {
    auto service = makeService();
    service.copy({FormattedText{u"bold", std::nullopt, "<b>bold</b>"}});
    queue->runUntilIdle();
    // No snapshot, no restore and no "(held)": a copy is meant to stay on the clipboard.
    EXPECT_EQ(timeline, (Timeline{"write"}));
    EXPECT_TRUE(keys->posted.empty());
    const auto items = board->inner.items();
    ASSERT_EQ(items.size(), 1u);
    // The source type still names our application, but the concealed and transient marks that a
    // paste adds are absent.
    EXPECT_EQ(items[0], (PasteboardItem{{PasteboardTypes::plainText, "bold"},
                                        {PasteboardTypes::html, "<b>bold</b>"},
                                        {PasteboardService::sourceType, "ru.tekstush.app"}}));
    EXPECT_EQ(suppression.watermark(), 0);
}

TEST_F(PasteServiceTest, QueuedPasteOutlivesTheService) {
    {
        // The service is destroyed before its queued work has run, so that work has to own what it
        // needs. The closures it was given point at the fixture, which lives on.
        auto service = makeService();
        service.paste(text(u"abc"), {}, 0, false);
    }
    queue->runUntilIdle();
    // Snapshot, write, keys, sleep and restore: the full sequence of a paste without a delay.
    EXPECT_EQ(timeline.size(), 5u);
    EXPECT_EQ(board->inner.items(), std::vector<PasteboardItem>{userItem});
}

// MARK: - Paste stack

ClipboardItem item(std::u16string text, std::optional<std::u16string> collection = std::nullopt) {
    ClipboardItem result;
    result.id = UUID::random();
    result.text = std::move(text);
    result.collection = std::move(collection);
    return result;
}

// Items are compared by text, because their ids differ on each run.
std::vector<std::u16string> texts(const std::vector<ClipboardItem>& items) {
    std::vector<std::u16string> result;
    for (const auto& entry : items) result.push_back(entry.text);
    return result;
}

TEST(PasteStack, ItemsLeaveCollectionsOut) {
    const std::vector<ClipboardItem> all{item(u"a"), item(u"saved", u"Работа"), item(u"b")};
    EXPECT_EQ(texts(PasteStack::items(all)), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST(PasteStack, CandidatesSkipTheNewestWhenItIsTheSelection) {
    using Texts = std::vector<std::u16string>;
    // The first item is the newest. The last has the same text apart from white space, which shows
    // that only the first is ever skipped: selecting "abc" still leaves the older "abc" in the
    // list.
    const std::vector<ClipboardItem> items{item(u"  abc\n"), item(u"second"), item(u"abc")};
    struct Case {
        const char* name;
        std::optional<std::u16string> selected, live;
        Texts expected;
    };
    // The live text counts only when no selected text was read. An empty selected text is a value
    // too, so it hides the live "abc" and nothing is skipped.
    const Case cases[] = {
        {"selected text equal apart from white space", u"abc", std::nullopt, {u"second", u"abc"}},
        {"live text when nothing is read", std::nullopt, u"abc", {u"second", u"abc"}},
        {"an empty selected text wins over the live text", u"", u"abc", {u"  abc\n", u"second", u"abc"}},
        {"no selection at all", std::nullopt, std::nullopt, {u"  abc\n", u"second", u"abc"}},
        {"another text", u"abd", std::nullopt, {u"  abc\n", u"second", u"abc"}},
        {"canonically equal", u"  abc\n", std::nullopt, {u"second", u"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(PasteStack::candidates(items, c.selected, c.live)), c.expected);
    }
    // A letter with a combining accent and its single-character form must match although their
    // code units differ, so the only item is skipped and nothing remains.
    EXPECT_EQ(texts(PasteStack::candidates({item(u"e\u0301")}, u"\u00e9", std::nullopt)), Texts{});
    EXPECT_TRUE(PasteStack::candidates({}, u"abc", std::nullopt).empty());
}

}  // namespace
}  // namespace tekstush
