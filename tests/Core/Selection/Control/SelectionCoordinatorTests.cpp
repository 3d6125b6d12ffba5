/*
 * Drives the selection coordinator with made-up mouse, key and accessibility events and checks
 * what reaches the history, the clipboard and the popup. A harness joins the real reader, deletion
 * watcher, history and pasteboard service to fakes of the platform, with one manual clock and
 * manual queues, so work runs when a test lets it. A gesture enters as a press and a release;
 * running the queue and moving the clock then completes the read. The fake popup and clipboard
 * record the calls they get, and the tests compare those records with the history and the
 * pasteboard.
 */
#include "Core/Selection/Control/SelectionCoordinator.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeCursorSource.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeEventTaps.h"
#include "Platform/Fake/FakeInputSourceNotifications.h"
#include "Platform/Fake/FakeKeyPoster.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakeScreens.h"
#include "Platform/Fake/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace tekstush;

namespace {

constexpr std::int32_t editorPid = 7;
// The front application and the accessibility nodes of the harness share this pid, so the process
// in front is also the one that owns the selected field.
const RunningApplication editor{editorPid, "org.example.Editor", u"Editor", ""};
// The field spans x 100 to 400 and y 100 to 130. The default drag from (110, 110) to (160, 110)
// and the word's bounds both lie inside it.
const Rect fieldFrame{100, 100, 300, 30};
const Rect wordBounds{120, 105, 40, 16};

// The clipboard controller as the coordinator sees it, over a real history.
struct FakeClipboard final : SelectionClipboard {
    explicit FakeClipboard(std::shared_ptr<ClipboardHistory> history) : history_(std::move(history)) {}

    ClipboardHistory& history() override { return *history_; }
    // A test fills the refused set to play the user's or the program's rules on what may be kept.
    bool isIgnoredContent(std::u16string_view text) override { return refused.contains(std::u16string(text)); }
    void recordExplicitCopy(std::u16string_view text, const std::optional<ClipboardSource>& source) override {
        // Refused text is dropped silently. Anything else goes to the real history, so tests can
        // look for it there.
        if (!isIgnoredContent(text)) history_->recordCopy(text, ClipboardItem::Origin::explicit_, source);
    }
    bool undoSelectionCopy(const RecordedCopy& copy) override { return history_->undo(copy); }
    // Pasting and replacing are recorded and nothing more; neither the history nor the pasteboard
    // changes.
    void pasteLatest(const std::u16string& selection) override { pastedOver.push_back(selection); }
    void replaceSelection(const ClipboardPayload& payload, bool fromHotKey) override {
        replacements.emplace_back(payload, fromHotKey);
    }
    // Held weakly, so this fake does not keep the coordinator alive.
    void setSelectionContext(std::weak_ptr<SelectionContextProviding> c) override { context = std::move(c); }
    // The coordinator installs its own writer here, and a test calls it to play a copy made in the
    // history window.
    void setWriteToSystemClipboard(std::function<void(const ClipboardPayload&)> w) override { write = std::move(w); }

    std::set<std::u16string> refused;
    std::vector<std::u16string> pastedOver;
    std::vector<std::pair<ClipboardPayload, bool>> replacements;
    std::weak_ptr<SelectionContextProviding> context;
    std::function<void(const ClipboardPayload&)> write;

private:
    std::shared_ptr<ClipboardHistory> history_;
};

// Records what it is asked to show and keeps one dismissal callback, which runs once, at the next
// show or hide, whichever comes first.
struct FakePopup final : SelectionPopup {
    struct Shown {
        PopupContext context;
        std::optional<Rect> bounds;
        Point mouseUp;
        bool marksCopy = false;
        PopupPresentation presentation = PopupPresentation::regular;
    };

    PopupCallbacks& actions() override { return actions_; }
    bool show(const PopupContext& context, std::optional<Rect> bounds, Point mouseUp, bool marksCopy,
              PopupPresentation presentation, std::function<void()> onDismiss) override {
        // A popup shown over another ends the earlier one first. That runs its callback but does
        // not add to the count of hides.
        dismissPending();
        shown.push_back({context, bounds, mouseUp, marksCopy, presentation});
        visible = true;
        // Stored after the pending callback has run; stored earlier, the new popup would be
        // dismissed as it appears.
        onDismiss_ = std::move(onDismiss);
        return true;
    }
    void hide() override {
        dismissPending();
        visible = false;
        ++hides;
    }
    // A hidden popup is not hit even inside its frame. The frame covers x 120 to 320 and y 60 to
    // 100, so (150, 80) is on it, while the drags at y 110 pass below.
    bool isHit(Point location) const override { return visible && frame.contains(location); }

    std::vector<Shown> shown;
    bool visible = false;
    int hides = 0;
    Rect frame{120, 60, 200, 40};

private:
    void dismissPending() {
        // The callback is taken out before it is called, so one that hides or shows the popup
        // again finds nothing pending and cannot run twice.
        if (auto dismiss = std::exchange(onDismiss_, nullptr)) dismiss();
    }
    PopupCallbacks actions_;
    std::function<void()> onDismiss_;
};

// The click count is the running number of a multiple click: the second press of a double click
// carries 2.
MouseEventInfo mouse(MouseEventInfo::Kind kind, Point at, std::int64_t clicks = 1, std::uint64_t flags = 0) {
    return {kind, at, clicks, flags};
}

// Fields are initialised in the order of their declarations and later ones take earlier ones, so
// moving one up can hand a null pointer on. The constructor body fills in the application's state
// and makes the coordinator last. Lambdas in here capture this, so a harness must stay where it
// was built.
struct Harness {
    // A reader queue of its own tells what runs on the main queue from what does not.
    explicit Harness(bool separateReaderQueue = false) {
        // Must happen before the coordinator is made, as it takes the queue then. The deletion
        // watcher is already built at this point and stays on the main queue.
        if (separateReaderQueue) readerQueue = std::make_shared<ManualQueue>();
        auto app = ax->add("/app", {.pid = editorPid});
        FakeAccessibility::Node node{.pid = editorPid};
        node.frame = fieldFrame;
        node.editable = true;
        field = ax->add("/field", node);
        ax->setApplication(editorPid, app, field);
        // Characters 4 to 8 of 40 are selected. The deletion tests build on these numbers.
        select(u"текст", 4, 5, 40);

        workspace->setFrontmost(editor);
        workspace->setRunning({editor});
        settings->autoCopyToSystemClipboard.set(true);
        state->isAccessibilityTrusted.set(true);
        screens->all = {{"primary", {0, 0, 1000, 800}, {0, 0, 1000, 780}}};

        // The list is positional. The reader queue stands between two uses of the main queue, all
        // of one type, so swapping them would still compile and change which work runs where. The
        // lambda returning 0.4 gives the double-click interval in seconds.
        coordinator = SelectionCoordinator::make({settings,
                                                  state,
                                                  clipboard,
                                                  popup,
                                                  queue,
                                                  readerQueue,
                                                  queue,
                                                  reader,
                                                  watcher,
                                                  taps,
                                                  workspace,
                                                  cursor,
                                                  layout,
                                                  inputSources,
                                                  service,
                                                  screens,
                                                  {},
                                                  [this](Point p) { return ownWindow.contains(p); },
                                                  [] { return 0.4; },
                                                  {}});
    }

    // The field now has `text` selected at (location, length) of `count` characters.
    void select(const std::u16string& text, std::int64_t location, std::int64_t length, std::int64_t count) {
        // Changes the node without telling anyone. A test that wants the watcher to notice must
        // post the notification itself. Bounds are given for this one range, replacing those of an
        // earlier selection.
        ax->update(field, [&](FakeAccessibility::Node& n) {
            n.selectedText = text;
            n.selectedRange = AXRange{location, length};
            n.characterCount = count;
            n.rangeBounds = {{{location, length}, wordBounds}};
        });
    }
    // One press and one release 50 points apart with a click count of 1, which makes it a drag,
    // then enough time for the read to finish.
    void drag(Point from = {110, 110}, Point to = {160, 110}) {
        coordinator->handle(mouse(MouseEventInfo::Kind::leftDown, from));
        coordinator->handle(mouse(MouseEventInfo::Kind::leftUp, to));
        settle();
    }
    // Runs what is ready but leaves the clock alone, so a read that waits for the double-click
    // interval stays pending until the test moves time.
    void click(std::int64_t clicks, Point at = {130, 110}) {
        coordinator->handle(mouse(MouseEventInfo::Kind::leftDown, at, clicks));
        coordinator->handle(mouse(MouseEventInfo::Kind::leftUp, at, clicks));
        queue->runUntilIdle();
    }
    // The queue runs first so that the release can schedule its delayed work; moving the clock
    // then makes that work due.
    void settle(double seconds = 0.1) {
        queue->runUntilIdle();
        queue->advance(seconds);
    }
    // Newest first, as the history keeps them.
    std::vector<std::u16string> historyTexts() const {
        std::vector<std::u16string> texts;
        for (const auto& item : history->items.peek()) texts.push_back(item.text);
        return texts;
    }
    // The pasteboard holds items, and an item holds one entry for each type, so both levels are
    // searched.
    bool pasteboardHas(const std::string& type) const {
        for (const auto& item : pasteboard->items()) {
            for (const auto& entry : item) {
                if (entry.type == type) return true;
            }
        }
        return false;
    }

    // One clock serves the queue, the history, the reader and the watcher, so they agree on what
    // time it is. The queue takes it as a bare pointer, so it has to be declared before the queue
    // and outlive it.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>(clock.get());
    // The same object as the main queue by default, so a single run of the queue covers the
    // reader's work too.
    std::shared_ptr<ManualQueue> readerQueue = queue;
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(defaults);
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<ClipboardHistory> history =
        ClipboardHistory::create({.mainQueue = queue, .fileQueue = queue, .clock = clock});
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>(history);
    std::shared_ptr<FakePopup> popup = std::make_shared<FakePopup>();
    std::shared_ptr<FakeAccessibility> ax = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    // The primary selection is a pasteboard apart from the clipboard, so a test can change one and
    // leave the other.
    std::shared_ptr<FakePasteboard> primary = std::make_shared<FakePasteboard>();
    // The service gets a bare pointer to this, so it has to exist before the service does. Tests
    // read its watermark to tell which changes were the program's own.
    std::shared_ptr<PasteboardSuppression> suppression = std::make_shared<PasteboardSuppression>();
    std::shared_ptr<PasteboardService> service =
        std::make_shared<PasteboardService>(pasteboard, PasteboardService::Options{.suppression = suppression.get()});
    // What the reader's waits do; by default they take no time.
    std::function<void(double seconds)> readerSleep = [](double) {};
    // The sleep goes through the harness at the time of the call, so a test may replace
    // readerSleep after the reader has been built.
    std::shared_ptr<SelectionReader> reader = std::make_shared<SelectionReader>(
        SelectionReader::Dependencies{ax,
                                      pasteboard,
                                      service,
                                      primary,
                                      std::make_shared<FakeKeyPoster>(),
                                      clock,
                                      [] { return false; },
                                      [this](double seconds) { readerSleep(seconds); },
                                      {}});
    std::shared_ptr<SelectionDeletionWatcher> watcher = SelectionDeletionWatcher::make(ax, queue, queue, clock);
    std::shared_ptr<FakeEventTaps> taps = std::make_shared<FakeEventTaps>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeCursorSource> cursor = std::make_shared<FakeCursorSource>();
    std::shared_ptr<FakeKeyboardLayout> layout =
        std::make_shared<FakeKeyboardLayout>(FakeKeyboardLayout::usAndRussian());
    std::shared_ptr<FakeInputSourceNotifications> inputSources = std::make_shared<FakeInputSourceNotifications>();
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    // Stands for the program's own panels. A gesture that starts or ends in x 900 to 1000, y 0 to
    // 100 is not to be read.
    Rect ownWindow{900, 0, 100, 100};
    AXElement field;
    // Declared last, so the harness lets go of it before the parts it works with.
    std::shared_ptr<SelectionCoordinator> coordinator;
};

// A test gets a new harness by inheritance and uses its fields directly, with the reader on the
// main queue.
struct Coordinator : ::testing::Test, Harness {};

TEST_F(Coordinator, DragRecordsWritesAndShowsThePopup) {
    for (bool transient : {true, false}) {
        SCOPED_TRACE(transient ? "marked as transient" : "unmarked");
        settings->markAsTransient.set(transient);
        // The two rounds need different texts: the same text at the same range would count as a
        // repeat and the second drag would do nothing.
        select(transient ? u"первое" : u"второе", 4, 5, 40);
        drag();

        const auto& newest = history->items.peek().front();
        EXPECT_EQ(newest.text, transient ? u"первое" : u"второе");
        EXPECT_EQ(newest.origin, ClipboardItem::Origin::selection);
        EXPECT_EQ(newest.sourceBundleID, editor.bundleIdentifier);

        EXPECT_EQ(pasteboard->string(), newest.text);
        // The mark follows the setting and appears on the write of the same round, so the second
        // write must also clear the first one's type.
        EXPECT_EQ(pasteboardHas(PasteboardService::autoGeneratedType), transient);

        ASSERT_FALSE(popup->shown.empty());
        const auto& shown = popup->shown.back();
        EXPECT_EQ(shown.context,
                  (PopupContext{newest.text, true, editorPid, ShortcutKeyCodes{}, editor.bundleIdentifier}));
        EXPECT_EQ(shown.bounds, wordBounds);
        EXPECT_EQ(shown.mouseUp, (Point{160, 110}));
        EXPECT_TRUE(shown.marksCopy);
        EXPECT_EQ(shown.presentation, PopupPresentation::regular);
        EXPECT_EQ(coordinator->liveSelection(), (LiveSelection{editorPid, newest.text}));
    }
    EXPECT_EQ(popup->shown.size(), 2u);
}

TEST_F(Coordinator, DraggingOverTheSameSelectionAgainIsIgnoredUntilAClick) {
    drag();
    // Same text, same range, no click between: the read finds the remembered selection and neither
    // shows nor writes.
    drag();
    EXPECT_EQ(popup->shown.size(), 1u);
    EXPECT_EQ(pasteboard->writeCount(), 1);

    // A Shift-click that ends on the same selection is never taken for a repeat.
    coordinator->handle(mouse(MouseEventInfo::Kind::leftDown, {160, 110}, 1, KeyEventFlags::shift));
    coordinator->handle(mouse(MouseEventInfo::Kind::leftUp, {160, 110}, 1, KeyEventFlags::shift));
    settle();
    EXPECT_EQ(popup->shown.size(), 2u);
    // The selection read by the Shift-click is remembered in turn, so a plain drag over it is a
    // repeat again.
    drag();
    EXPECT_EQ(popup->shown.size(), 2u);

    // The same text elsewhere in the field is another selection.
    select(u"текст", 20, 5, 40);
    drag();
    EXPECT_EQ(popup->shown.size(), 3u);

    // A plain click forgets the remembered selection, so the drag after it counts even though text
    // and range are unchanged.
    click(1);
    drag();
    EXPECT_EQ(popup->shown.size(), 4u);
    // Four popups leave one item, as the history does not list the same text twice.
    EXPECT_EQ(historyTexts(), std::vector<std::u16string>{u"текст"});
}

// The read for a double click waits out the interval. A third press within it replaces that read,
// so the word selected in between reaches neither the history nor the popup.
TEST_F(Coordinator, ADoubleClickTurnedTripleIsReadOnce) {
    settings->copyOnDoubleClick.set(true);
    click(1);
    click(2);
    queue->advance(0.2);  // within the double-click interval
    // Changed before the third press, as an application would widen the word to its line.
    select(u"вся строка", 0, 10, 40);
    click(3);
    settle(1);
    ASSERT_EQ(popup->shown.size(), 1u);
    EXPECT_EQ(popup->shown[0].context.text, u"вся строка");
    EXPECT_EQ(historyTexts(), std::vector<std::u16string>{u"вся строка"});

    // A lone double click is read once the interval has passed.
    click(1, {300, 110});
    select(u"слово", 12, 5, 40);
    click(2, {300, 110});
    EXPECT_EQ(popup->shown.size(), 1u);
    // Half a second is past the interval of 0.4, so the pending read now runs; the check before it
    // shows that nothing ran early.
    settle(0.5);
    EXPECT_EQ(popup->shown.size(), 2u);
}

// The application claims the primary selection when it selects, at the press that selects. What it
// held before belongs to an older selection and is never offered for this gesture.
TEST_F(Coordinator, PrimarySelectionIsTakenOnlyWhenClaimedSinceTheFirstPress) {
    settings->copyOnDoubleClick.set(true);
    cursor->name = "xterm";  // accessibility finds nothing, so the reader falls back on the primary selection
    ax->update(field, [](FakeAccessibility::Node& n) { n.selectedText = std::nullopt; });
    // The reader's waits now move the shared clock, so time passes for it while it waits for the
    // primary selection.
    readerSleep = [this](double seconds) { clock->advance(seconds); };

    struct Case {
        const char* name;
        std::vector<std::int64_t> clicks;  // one entry per press; {1} with a move is a drag
        bool drag;
        // A triple click has events 0 and 1, 2 and 3, 4 and 5, so 2 stands just before the second
        // press and 4 just before the third. An empty value means that no claim is made.
        std::optional<std::size_t> claimedBeforeEvent;  // presses and releases in turn, from 0
        bool taken;
    } cases[] = {
        {"drag, claimed before the release", {1}, true, 1, true},
        {"drag, never claimed", {1}, true, std::nullopt, false},
        {"double click, claimed by the second press", {1, 2}, false, 2, true},
        {"double click, never claimed", {1, 2}, false, std::nullopt, false},
        {"triple click, claimed by the second press", {1, 2, 3}, false, 2, true},
        {"triple click, claimed by the third press", {1, 2, 3}, false, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stale text is set before the first press of the round, so a reader that ignores the
        // time of the claim would find it and fail the test.
        primary->setByOtherApplication({{{PasteboardTypes::plainText, "старое"}}});
        const auto shownBefore = popup->shown.size();
        std::size_t event = 0;
        const auto next = [&] {
            // An empty optional equals no number, so the claim is skipped in those rows. The
            // counter moves on at each call whether or not it matches.
            if (c.claimedBeforeEvent == event++)
                primary->setByOtherApplication({{{PasteboardTypes::plainText, "новое"}}});
        };
        for (const auto clicks : c.clicks) {
            next();
            coordinator->handle(mouse(MouseEventInfo::Kind::leftDown, {110, 110}, clicks));
            next();
            const Point up = c.drag ? Point{160, 110} : Point{110, 110};
            coordinator->handle(mouse(MouseEventInfo::Kind::leftUp, up, clicks));
            queue->runUntilIdle();
        }
        // A second passes the double-click interval and the reader's waits, so an empty result
        // means that nothing was taken, not that it was still to come.
        settle(1);
        if (c.taken) {
            ASSERT_EQ(popup->shown.size(), shownBefore + 1);
            EXPECT_EQ(popup->shown.back().context.text, u"новое");
        } else {
            EXPECT_EQ(popup->shown.size(), shownBefore);
        }
    }
    // Looks at the history over all rounds, which also catches a stale text that was recorded
    // without a popup.
    EXPECT_TRUE(std::ranges::none_of(historyTexts(), [](const auto& text) { return text == u"старое"; }));
}

TEST_F(Coordinator, RefusedContentIsShownButNotCopied) {
    clipboard->refused.insert(u"текст");
    drag();
    EXPECT_TRUE(history->items.peek().empty());
    // Refusal stops the write to the system clipboard as well as the history, though the automatic
    // copy is on.
    EXPECT_EQ(pasteboard->writeCount(), 0);
    EXPECT_EQ(ax->observerCount(), 0u);  // nothing to take back
    ASSERT_EQ(popup->shown.size(), 1u);
    EXPECT_FALSE(popup->shown[0].marksCopy);
}

TEST_F(Coordinator, SettingsAndExclusionsDecideWhatAGestureDoes) {
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> configure;
        // Chooses the gesture: a double click if true, otherwise a drag.
        bool doubleClick;
        bool records;
        bool showsPopup;
    } cases[] = {
        {"drag with defaults", [](AppSettings&) {}, false, true, true},
        {"drag copying off",
         [](AppSettings& s) {
             // Double-click copying stays on in this row, which shows that a drag follows its own
             // setting and not the other one.
             s.copyOnDragSelection.set(false);
             s.copyOnDoubleClick.set(true);
         },
         false, false, true},
        {"double click copying on",
         [](AppSettings& s) {
             s.copyOnDragSelection.set(false);
             s.copyOnDoubleClick.set(true);
         },
         true, true, true},
        {"everything off: not read",
         [](AppSettings& s) {
             s.copyOnDragSelection.set(false);
             s.copyOnDoubleClick.set(false);
             s.showPopup.set(false);
         },
         false, false, false},
        {"popup excluded application still copies",
         [](AppSettings& s) { s.popupExcludedBundleIDs.set({"org.example.Editor"}); }, false, true, false},
        {"excluded application: nothing", [](AppSettings& s) { s.excludedBundleIDs.set({"org.example.Editor"}); },
         false, false, false},
        {"master switch off", [](AppSettings& s) { s.isEnabled.set(false); }, false, false, false},
    };
    for (const auto& c : cases) {
        // Settings, history and the remembered selection would carry over from row to row, so a
        // row gets a harness of its own and the fixture's is left unused.
        auto fresh = std::make_unique<Harness>();
        Harness& f = *fresh;
        c.configure(*f.settings);
        if (c.doubleClick) {
            f.click(2);
            // A second takes the double click past its interval; without it the read would still
            // be pending and rows would look empty.
            f.settle(1);
        } else {
            f.drag();
        }
        EXPECT_EQ(!f.history->items.peek().empty(), c.records) << c.name;
        EXPECT_EQ(!f.popup->shown.empty(), c.showsPopup) << c.name;
        // If nothing is to be copied or shown, the selection must not even be measured. An empty
        // history alone would also fit a read whose result was thrown away.
        if (!c.records && !c.showsPopup) {
            EXPECT_EQ(f.ax->boundsReads(), 0) << c.name;
        }
    }
}

TEST_F(Coordinator, DeletingTheSelectionTakesTheCopyBackAndRestoresTheClipboard) {
    // An older item, to show that taking the copy back removes the new one and leaves the rest.
    history->recordCopy(u"старое", ClipboardItem::Origin::systemCopy, std::nullopt);
    // The clipboard holds something the history never saw.
    const std::vector<PasteboardItem> before{{{PasteboardTypes::plainText, "чужое"}, {"text/html", "<b>чужое</b>"}}};
    pasteboard->setByOtherApplication(before);

    drag();
    EXPECT_EQ(historyTexts(), (std::vector<std::u16string>{u"текст", u"старое"}));
    EXPECT_EQ(pasteboard->string(), u"текст");
    EXPECT_EQ(ax->observerCount(), 1u);
    // The drag may have hidden a popup itself, so the check compares with the count at this point
    // and not with zero.
    const int hidesBefore = popup->hides;

    // What a deletion looks like: the range collapses to its start at 4 and the count falls from
    // 40 to 35, by exactly the 5 selected characters.
    ax->update(field, [](FakeAccessibility::Node& n) {
        n.selectedRange = AXRange{4, 0};
        n.characterCount = 35;
    });
    // The watcher acts on the notification, so the change of the node above goes unseen until this
    // is posted.
    ax->post(field, AXNotification::valueChanged);
    settle();

    EXPECT_EQ(historyTexts(), std::vector<std::u16string>{u"старое"});
    // Whole items are compared, so the HTML entry must come back along with the plain text.
    EXPECT_EQ(pasteboard->items(), before);
    EXPECT_GT(popup->hides, hidesBefore);
    EXPECT_FALSE(coordinator->liveSelection());
    // The watch is over once the deletion has been handled, and its observer is released.
    EXPECT_EQ(ax->observerCount(), 0u);
    // Putting it back was our own borrowing: the clipboard monitor must not record it.
    EXPECT_GE(suppression->watermark(), pasteboard->changeCount());
}

TEST(CoordinatorQueues, TheClipboardKeptForADeletionIsReadOffTheMainQueue) {
    Harness f(true);
    const std::vector<PasteboardItem> before{{{PasteboardTypes::plainText, "чужое"}}};
    f.pasteboard->setByOtherApplication(before);
    bool onMain = false;
    int readsOnMain = 0;
    // Counts a read when it happens while the main queue is being run; the flag adds 1 or 0.
    f.pasteboard->whileReading = [&](const std::string&) { readsOnMain += onMain; };
    const auto run = [&] {
        // The work goes back and forth between the two queues, so they take turns, and four rounds
        // are enough for it to finish. The clock moves while the flag is set, because that also
        // runs tasks of the main queue.
        for (int i = 0; i < 4; ++i) {
            onMain = true;
            f.queue->runUntilIdle();
            f.queue->advance(0.1);
            onMain = false;
            f.readerQueue->runUntilIdle();
        }
    };
    f.coordinator->handle(mouse(MouseEventInfo::Kind::leftDown, {110, 110}));
    f.coordinator->handle(mouse(MouseEventInfo::Kind::leftUp, {160, 110}));
    run();
    EXPECT_EQ(f.historyTexts(), std::vector<std::u16string>{u"текст"});
    EXPECT_EQ(readsOnMain, 0) << "the main queue waited on the clipboard's owner";

    // The same deletion as elsewhere: the caret at 4 and 5 of 40 characters gone.
    f.ax->update(f.field, [](FakeAccessibility::Node& n) {
        n.selectedRange = AXRange{4, 0};
        n.characterCount = 35;
    });
    f.ax->post(f.field, AXNotification::valueChanged);
    run();
    EXPECT_TRUE(f.historyTexts().empty());
    // The old contents were read on the reader queue before the copy replaced them, and the undo
    // writes that saved value back.
    EXPECT_EQ(f.pasteboard->items(), before) << "what the reader queue kept is put back";
}

TEST_F(Coordinator, DeletionUndoKeepsWhatTheUserDidMeanwhile) {
    struct Case {
        const char* name;
        // Runs between the copy and the deletion, while the watch is still on.
        std::function<void(Harness&)> meanwhile;
        std::vector<std::u16string> history;
    } cases[] = {
        {"the user copied something else",
         [](Harness& f) {
             f.pasteboard->setByOtherApplication({{{PasteboardTypes::plainText, "другое"}}});
         },
         {u"текст"}},
        {"a key other than Delete ends the watch", [](Harness& f) { f.coordinator->handleKeyDown(0); }, {u"текст"}},
        {"a new press ends the watch",
         [](Harness& f) {
             f.coordinator->handle(mouse(MouseEventInfo::Kind::leftDown, {500, 500}));
         },
         {u"текст"}},
        {"nothing: the deletion takes it back", [](Harness&) {}, {}},
    };
    for (const auto& c : cases) {
        auto fresh = std::make_unique<Harness>();
        Harness& f = *fresh;
        f.drag();
        const auto clipboardAfterCopy = f.pasteboard->items();
        c.meanwhile(f);
        // Taken after the user's step, so in the first row it already holds the other
        // application's text, which the undo must not overwrite.
        const auto clipboardBefore = f.pasteboard->items();
        f.ax->update(f.field, [](FakeAccessibility::Node& n) {
            n.selectedRange = AXRange{4, 0};
            n.characterCount = 35;
        });
        f.ax->post(f.field, AXNotification::valueChanged);
        f.settle();
        EXPECT_EQ(f.historyTexts(), c.history) << c.name;
        if (!c.history.empty()) {
            // The copy stays in the history in these rows, and the deletion must leave the
            // clipboard exactly as the user's step left it.
            EXPECT_EQ(f.pasteboard->items(), clipboardBefore) << c.name;
        }
        if (c.history.empty()) {
            // With nothing done in between, the copied text must be gone from the clipboard too.
            EXPECT_NE(f.pasteboard->items(), clipboardAfterCopy) << c.name;
        }
    }
}

TEST_F(Coordinator, PressesScrollsAndActivationHideThePopupUnlessOnIt) {
    struct Case {
        const char* name;
        MouseEventInfo event;
        bool staysVisible;
    } cases[] = {
        {"press on the popup", mouse(MouseEventInfo::Kind::leftDown, {150, 80}), true},
        {"press elsewhere", mouse(MouseEventInfo::Kind::leftDown, {500, 500}), false},
        {"scroll over the popup", mouse(MouseEventInfo::Kind::scroll, {150, 80}), true},
        {"scroll elsewhere", mouse(MouseEventInfo::Kind::scroll, {500, 500}), false},
        {"right click on the popup", mouse(MouseEventInfo::Kind::otherDown, {150, 80}), false},
    };
    for (const auto& c : cases) {
        drag({110, 110}, {170, 112});
        // The click clears the remembered selection. Without it the drag could count as a repeat
        // of the previous round's and leave the popup hidden.
        click(1);  // a new selection each round
        drag({110, 110}, {170, 112});
        ASSERT_TRUE(popup->visible) << c.name;
        coordinator->handle(c.event);
        // Completes the press, so no half-finished gesture reaches the next round, and shows that
        // a release on the popup does not hide it.
        coordinator->handle(mouse(MouseEventInfo::Kind::leftUp, c.event.location));
        EXPECT_EQ(popup->visible, c.staysVisible) << c.name;
    }
    click(1);
    drag({110, 110}, {170, 112});
    ASSERT_TRUE(popup->visible);
    workspace->setFrontmost(RunningApplication{9, "org.example.Other", u"Other", ""});
    // The change of the front application is handled on the queue, so the popup is checked after
    // it has run.
    queue->runUntilIdle();
    EXPECT_FALSE(popup->visible);
}

TEST_F(Coordinator, AKeyPressedWhileThePopupShowsHidesItAndStillReachesTheApplication) {
    // Escape, or typing or extending the selection from the keyboard: the panel would act on a selection
    // that is no longer there.
    const auto key = [](std::uint16_t code, bool own = false) {
        // The own flag marks keystrokes that the program posts itself. They must not close its
        // popup, or its own copy keystroke would.
        return InputEvent{.type = InputEventType::keyDown, .keyCode = code, .own = own};
    };
    drag();
    ASSERT_TRUE(popup->visible);
    EXPECT_EQ(taps->send({.type = InputEventType::flagsChanged, .keyCode = 56}), TapDecision::pass);
    EXPECT_EQ(taps->send(key(0, true)), TapDecision::pass);  // the program's own copy keystroke
    queue->runUntilIdle();
    EXPECT_TRUE(popup->visible) << "a modifier alone or our own key";
    // The tap answers at once and lets the key through. Hiding is left to the queue, hence the run
    // before the check.
    EXPECT_EQ(taps->send(key(53)), TapDecision::pass);
    queue->runUntilIdle();
    EXPECT_FALSE(popup->visible);

    // Nothing listens once the panel is gone, however it went.
    click(1);
    drag({110, 110}, {170, 112});
    ASSERT_TRUE(popup->visible);
    coordinator->handle(mouse(MouseEventInfo::Kind::leftDown, {500, 500}));
    ASSERT_FALSE(popup->visible);
    // The preview makes the popup visible without listening for keys. If the key below hid it,
    // that could only come through a tap left over from the earlier panel.
    coordinator->previewPopup();
    taps->send(key(0));
    queue->runUntilIdle();
    EXPECT_TRUE(popup->visible) << "the key went to no tap of the gone panel";
}

TEST_F(Coordinator, OwnWindowsAndOwnProcessAreNeverRead) {
    struct Case {
        const char* name;
        // One end of the gesture inside the program's own window is enough to rule it out: (910,
        // 10) is a press there and (950, 50) a release.
        Point down, up;
        std::optional<RunningApplication> front;
    } cases[] = {
        {"press on a raised panel", {910, 10}, {200, 110}, editor},
        {"release over a raised panel", {110, 110}, {950, 50}, editor},
        {"the program is in front", {110, 110}, {160, 110}, RunningApplication{4242, "ru.tekstush.app", u"", ""}},
        {"no application in front", {110, 110}, {160, 110}, std::nullopt},
    };
    for (const auto& c : cases) {
        workspace->setFrontmost(c.front);
        drag(c.down, c.up);
        EXPECT_TRUE(popup->shown.empty()) << c.name;
        EXPECT_TRUE(history->items.peek().empty()) << c.name;
    }
}

TEST_F(Coordinator, CancellationDropsAReadInFlight) {
    coordinator->handle(mouse(MouseEventInfo::Kind::leftDown, {110, 110}));
    coordinator->handle(mouse(MouseEventInfo::Kind::leftUp, {160, 110}));
    // Comes after the release but before the queue has run, so the read is already on its way and
    // its result has to be dropped on arrival.
    coordinator->invalidateSelection();
    settle();
    EXPECT_TRUE(popup->shown.empty());
    EXPECT_TRUE(history->items.peek().empty());

    // The same selection as the cancelled one and yet it is read, so a dropped read is not
    // remembered as done.
    drag();
    EXPECT_TRUE(coordinator->liveSelection());
    coordinator->invalidateSelection();
    EXPECT_FALSE(coordinator->liveSelection());
    EXPECT_FALSE(popup->visible);
}

TEST_F(Coordinator, CopiesWriteTheClipboardOnceAndRecordWhatThePopupCopies) {
    coordinator->copy({ClipboardPayload::Text{u"раз"}});
    // The clipboard still holds this text from the first copy, so the second is skipped and the
    // write count stays at 1.
    coordinator->copy({ClipboardPayload::Text{u"раз"}});
    EXPECT_EQ(pasteboard->writeCount(), 1);
    EXPECT_FALSE(pasteboardHas(PasteboardService::autoGeneratedType));
    pasteboard->setByOtherApplication({{{PasteboardTypes::plainText, "чужое"}}});
    // Another application has changed the clipboard since, so the same text must be written again.
    // Comparing with the last text copied would not be enough.
    coordinator->copy({ClipboardPayload::Text{u"раз"}});
    EXPECT_EQ(pasteboard->string(), u"раз");

    // The history window's copies arrive through the hook the coordinator installed.
    ASSERT_TRUE(clipboard->write);
    clipboard->write({ClipboardPayload::Text{u"два"}});
    EXPECT_EQ(pasteboard->string(), u"два");
    EXPECT_EQ(clipboard->context.lock().get(), coordinator.get());

    auto& actions = popup->actions();
    // A copy from the popup goes to the history as an explicit one and carries its HTML to the
    // pasteboard beside the plain text.
    actions.onCopy({FormattedText{u"жирный", std::nullopt, "<b>жирный</b>"}});
    EXPECT_EQ(history->items.peek().front().text, u"жирный");
    EXPECT_EQ(history->items.peek().front().origin, ClipboardItem::Origin::explicit_);
    EXPECT_TRUE(pasteboardHas(PasteboardTypes::html));
    actions.onPaste(u"выделено");
    EXPECT_EQ(clipboard->pastedOver, std::vector<std::u16string>{u"выделено"});
    actions.onReplace({ClipboardPayload::Text{u"замена"}});
    ASSERT_EQ(clipboard->replacements.size(), 1u);
    // The flag tells a hot key from the popup, and this replacement came from the popup.
    EXPECT_FALSE(clipboard->replacements[0].second);
    std::optional<TranslationPair> requested;
    coordinator->onDownloadTranslation = [&](const TranslationPair& pair) { requested = pair; };
    actions.onDownloadTranslation({"en", "ru"});
    EXPECT_EQ(requested, (TranslationPair{"en", "ru"}));
}

TEST_F(Coordinator, RecognisedTextIsRecordedAndShownOverItsRegion) {
    const Rect region{100, 200, 300, 50};
    int hidden = 0;
    settings->showPopup.set(false);
    coordinator->copyRecognizedText({u"с экрана", std::nullopt, region}, [&] { ++hidden; });
    // With the popup off there is nothing to dismiss, so the callback runs at once. Otherwise a
    // caller waiting for it would wait for good.
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(history->items.peek().front().origin, ClipboardItem::Origin::explicit_);
    EXPECT_EQ(pasteboard->string(), u"с экрана");
    EXPECT_TRUE(popup->shown.empty());

    settings->showPopup.set(true);
    drag();
    const auto generation = coordinator->generation();
    coordinator->copyRecognizedText({u"ещё", ClipboardSource{"org.example.Viewer", std::nullopt}, region},
                                    [&] { ++hidden; });
    // The new generation makes reads begun earlier out of date, and the live selection of the drag
    // above is dropped with them.
    EXPECT_EQ(coordinator->generation(), generation + 1);
    EXPECT_FALSE(coordinator->liveSelection());
    const auto& shown = popup->shown.back();
    // The context carries the program's own pid and not the editor's, as the text was read from
    // the screen and belongs to no selected field.
    EXPECT_EQ(shown.context, (PopupContext{u"ещё", false, 4242, ShortcutKeyCodes{}}));
    EXPECT_EQ(shown.bounds, region);
    // The popup hangs from the middle of the region's top edge: x is 100 + 300 / 2 = 250 and y is
    // 200.
    EXPECT_EQ(shown.mouseUp, (Point{250, 200}));
    EXPECT_FALSE(shown.marksCopy);
    EXPECT_EQ(shown.presentation, PopupPresentation::staysOpen);
    // Still 1 while the popup is open; the callback is held until the popup goes.
    EXPECT_EQ(hidden, 1);
    popup->hide();
    EXPECT_EQ(hidden, 2);
}

TEST_F(Coordinator, PreviewShowsASampleAtThePointer) {
    screens->pointer = {300, 700};  // panel space: 100 points below the top of an 800-point screen
    for (bool copies : {true, false}) {
        settings->copyOnDragSelection.set(copies);
        // Double-click copying is off, so the copy mark depends on the drag setting alone.
        settings->copyOnDoubleClick.set(false);
        coordinator->previewPopup();
        const auto& shown = popup->shown.back();
        EXPECT_EQ(shown.context.text, u"Hello, world");
        // The pointer's y counts up from the bottom of the screen and the popup's down from the
        // top: 800 - 700 = 100.
        EXPECT_EQ(shown.mouseUp, (Point{300, 100}));
        EXPECT_EQ(shown.marksCopy, copies);
        EXPECT_FALSE(shown.bounds);
    }
    // A preview is no selection, so it must not make a pending read out of date.
    EXPECT_EQ(coordinator->generation(), 0u);
}

TEST_F(Coordinator, TheMouseTapRunsWhileAccessibilityIsTrusted) {
    coordinator->refresh(false);
    EXPECT_TRUE(state->isEventTapRunning.peek());
    ASSERT_EQ(taps->taps.size(), 1u);
    coordinator->refresh(false);
    EXPECT_EQ(taps->taps.size(), 1u);  // kept, not recreated
    // True forces a new tap even though one is running, which is why the count goes to 2.
    coordinator->refresh(true);
    EXPECT_EQ(taps->taps.size(), 2u);

    state->isAccessibilityTrusted.set(false);
    coordinator->refresh(false);
    EXPECT_FALSE(state->isEventTapRunning.peek());
    EXPECT_TRUE(taps->taps.back()->invalidated);

    // Trust alone does not mean a tap: creation can still be refused, and the state must then say
    // that none is running.
    taps->refusesTaps = true;
    state->isAccessibilityTrusted.set(true);
    coordinator->refresh(false);
    EXPECT_FALSE(state->isEventTapRunning.peek());

    // The running tap's events reach the coordinator.
    taps->refusesTaps = false;
    // A later refresh tries again after a refusal.
    coordinator->refresh(false);
    // These events enter through the tap and not through handle as in the other tests, so the
    // wiring between the two is checked as well.
    taps->send({.type = InputEventType::leftMouseDown, .x = 110, .y = 110, .clickCount = 1});
    taps->send({.type = InputEventType::leftMouseUp, .x = 160, .y = 110, .clickCount = 1});
    settle();
    EXPECT_EQ(popup->shown.size(), 1u);
    // Stopping ends the tap and also closes the popup that the drag has just opened.
    coordinator->stop();
    EXPECT_FALSE(state->isEventTapRunning.peek());
    EXPECT_FALSE(popup->visible);
}

TEST_F(Coordinator, KeyCodesFollowTheLayout) {
    // Another layout selected, or the layouts themselves changed (a Dvorak keymap replaced by a German one
    // keeps the group): stale keys would send Ctrl+I for a copy.
    EXPECT_EQ(coordinator->keyCodes(), (ShortcutKeyCodes{8, 7, 9}));
    const struct {
        InputSourceNotification notification;
        ShortcutKeyCodes keys;
    } cases[] = {
        {InputSourceNotification::selectedKeyboardInputSourceChanged, {1, 2, 3}},
        {InputSourceNotification::enabledKeyboardInputSourcesChanged, {4, 5, 6}},
    };
    for (const auto& c : cases) {
        // Changing the fake layout tells the coordinator nothing. It looks the keys up again on
        // the notification, through the queue, so both steps below are needed before the check.
        layout->setCharacters(CharacterModifiers::ctrl,
                              {{c.keys.copy, u'c'}, {c.keys.cut, u'x'}, {c.keys.paste, u'v'}});
        inputSources->post(c.notification);
        queue->runUntilIdle();
        EXPECT_EQ(coordinator->keyCodes(), c.keys);
    }
}

}  // namespace
