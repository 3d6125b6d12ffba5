/*
 * Drives the clipboard controller through its work: following settings, recording copies, opening
 * the cycler and the history window, and pasting. The fixture joins the real controller, history
 * and pasteboard service to fakes for the system around them, with queues and a clock that move
 * only when a test moves them. A command therefore often has no visible result until settle() runs
 * the probe, main and paste queues. Results are read from the history, the calls the fakes
 * recorded, the log, and the clipboard text caught while a paste waits.
 */
#include "Core/Clipboard/Control/ClipboardController.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeKeyPoster.h"
#include "Platform/Fake/FakeModifierKeys.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tekstush {
namespace {

namespace fs = std::filesystem;
using Origin = ClipboardItem::Origin;

constexpr std::int32_t editorPid = 100;
const RunningApplication editor{editorPid, "org.gnome.TextEditor", u"Text Editor", ""};

// Records what the controller asks of the cycler, in order, as short strings. Of its methods only
// begin() and end() change whether it is active, though a test may set the flag itself. end() is
// counted apart and does not appear in calls.
class FakeCycler final : public PasteCycling {
public:
    bool isActive() const override { return active; }
    bool isCommitted() const override { return false; }
    // Keeps the paste callback so that a test can choose an item later, even after the controller
    // is gone.
    void begin(const CyclerTrigger& trigger, std::function<void(const ClipboardItem&)> onPaste) override {
        active = true;
        paste = std::move(onPaste);
        calls.push_back(trigger.hotKey ? "begin " + trigger.hotKey->rawValue() : "begin trackpad");
    }
    void setSources(std::vector<CyclerSource> given, std::optional<Rect> caret) override {
        sources = std::move(given);
        this->caret = caret;
        calls.push_back("sources");
    }
    void step(int by) override { calls.push_back("step " + std::to_string(by)); }
    void end() override {
        active = false;
        ++ends;
    }
    void place(int source, int row) override {
        calls.push_back("place " + std::to_string(source) + " " + std::to_string(row));
    }
    void commit() override { calls.push_back("commit"); }
    bool active = false;
    int ends = 0;
    std::vector<std::string> calls;
    std::function<void(const ClipboardItem&)> paste;
    // Empty until setSources() is called, which tells sources that have not come yet from a list
    // with nothing in it.
    std::optional<std::vector<CyclerSource>> sources;
    std::optional<Rect> caret;
};

// Remembers whether the window is shown and counts the calls that hide it or set its actions, so a
// test can tell a hidden window from one that was left alone.
class FakePanel final : public HistoryWindowing {
public:
    bool isVisible() const override { return visible; }
    void show() override { visible = true; }
    void hide() override {
        visible = false;
        ++hides;
    }
    void setActions(HistoryPanelActions given) override {
        actions = std::move(given);
        ++actionsSet;
    }
    bool visible = false;
    int hides = 0;
    HistoryPanelActions actions;
    int actionsSet = 0;
};

// Gives the live selection and the key codes a test has chosen, and counts how often the
// controller clears the selection.
class FakeSelectionContext final : public SelectionContextProviding {
public:
    std::optional<LiveSelection> liveSelection() const override { return live; }
    ShortcutKeyCodes keyCodes() const override { return codes; }
    void invalidateSelection() override { ++invalidations; }
    std::optional<LiveSelection> live;
    // The last code is the one a paste is sent with: 9 here, and 47 in the test that changes all
    // three.
    ShortcutKeyCodes codes{8, 7, 9};
    int invalidations = 0;
};

// A pasteboard item with plain text as its only representation.
PasteboardItem textItem(std::string text) {
    return {{PasteboardTypes::plainText, std::move(text)}};
}

class ClipboardControllerTest : public ::testing::Test {
protected:
    // Prepares a state in which a paste can succeed: Accessibility is granted, the editor is in
    // front with a focused field, and the clipboard holds a text that has to come back after
    // pasting. No controller exists yet, so a test can change settings before it calls make() or
    // started().
    void SetUp() override {
        setLogSink(log);
        folder = fs::temp_directory_path() / ("tekstush-clipboard-" + UUID::random().string());
        state->isAccessibilityTrusted.set(true);
        workspace->setRunning({editor});
        workspace->setFrontmost(editor);
        const auto app = accessibility->add("editor", {editorPid});
        field = accessibility->add("editor/field", {editorPid, u""});
        accessibility->setApplication(editorPid, app, field);
        board->setByOtherApplication({textItem("user's clipboard")});
    }
    // The controller goes before the history it works on. The log sink is shared by the whole
    // process, so the capturing one is replaced here and does not reach the next test.
    void TearDown() override {
        controller.reset();
        history.reset();
        setLogSink(std::make_shared<StderrLogSink>());
        fs::remove_all(folder);
    }

    // Builds a history and a controller over it; without the flag the history has no file. Called
    // again it replaces both, which gives the table tests a fresh history for each case, while the
    // fakes keep their state and have to be reset by the test.
    void make(bool stored = false) {
        history = ClipboardHistory::create(
            {stored ? std::optional(folder / "history.json") : std::nullopt, std::nullopt, main, files, clock});
        controller = ClipboardController::create(
            {settings,
             state,
             history,
             pasteboard,
             keys,
             accessibility,
             workspace,
             main,
             pasteQueue,
             probeQueue,
             [this](double seconds) {
                 // Each wait is noted, but the clipboard is read only in the two settle waits,
                 // when the text to paste is on it and the user's own has not been given back yet.
                 // Reading it after settle() would show the user's text again.
                 waits.push_back(seconds);
                 if (seconds != PasteService::settleDelay && seconds != PasteService::caretSettleDelay) return;
                 if (auto text = board->string()) pasted.push_back(*text);
             },
             [] { return false; },
             [this] { ++beeps; },
             [this] { return cycler; },
             [this] { return panel; },
             [this](ClipboardHistory&, Origin origin, const std::optional<ClipboardSource>& source,
                    std::function<std::optional<std::string>()> readData) {
                 // The import is only noted. The test calls readData itself, and so decides when
                 // the data is asked for and how often.
                 imports.push_back({origin, source, std::move(readData)});
             },
             nullptr,
             clock,
             nullptr,
             modifiers});
        controller->setSelectionContext(context);
    }
    // start() applies the settings and sets the monitor and the pruning timer going. Tests of
    // single commands do without these and call make().
    void started(bool stored = false) {
        make(stored);
        controller->start();
    }
    // Everything queued runs: the probe, its answer, the paste.
    void settle() {
        // One queue hands work to the next, and a paste may hand some back to the main queue, so a
        // single pass could leave part of it waiting.
        for (int i = 0; i < 4; ++i) {
            probeQueue->runUntilIdle();
            main->runUntilIdle();
            pasteQueue->runUntilIdle();
        }
    }
    // The clock moves on by a second first, so that items get different times and the last one
    // recorded is the newest. The result is used unchecked: the text must be one that the history
    // accepts.
    UUID record(std::u16string text, Origin origin = Origin::systemCopy) {
        clock->advance(1);
        return history->recordCopy(text, origin, std::nullopt)->item.id;
    }
    // With no value the field reports no selected text, which leaves the live selection to decide.
    void selectInEditor(std::optional<std::u16string> text) {
        accessibility->update(field, [&](FakeAccessibility::Node& node) { node.selectedText = text; });
    }
    // An item not pasted yet has no count, which reads as 0 here. The item must still be in the
    // history.
    std::int64_t pasteCount(const UUID& id) { return history->item(id)->pasteCount.value_or(0); }

    struct Import {
        Origin origin;
        std::optional<ClipboardSource> source;
        std::function<std::optional<std::string>()> readData;
    };

    fs::path folder;
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(defaults);
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    // Members are made in the order they are declared, and some use earlier ones: the main queue
    // takes the clock's address, and the pasteboard service takes the board and the address of the
    // suppression. Moving one of them up past what it uses would hand it something not yet made.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Date{760000000});
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    // No test runs this queue, so work left on it stays undone.
    std::shared_ptr<ManualQueue> files = std::make_shared<ManualQueue>();
    std::shared_ptr<ManualQueue> pasteQueue = std::make_shared<ManualQueue>();
    std::shared_ptr<ManualQueue> probeQueue = std::make_shared<ManualQueue>();
    PasteboardSuppression suppression;
    std::shared_ptr<FakePasteboard> board = std::make_shared<FakePasteboard>();
    std::shared_ptr<PasteboardService> pasteboard =
        std::make_shared<PasteboardService>(board, PasteboardServiceOptions{"ru.tekstush.app", {}, {}, &suppression});
    std::shared_ptr<FakeKeyPoster> keys = std::make_shared<FakeKeyPoster>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeCycler> cycler = std::make_shared<FakeCycler>();
    // Super+Alt, the default cycler key's modifiers, are held.
    std::shared_ptr<FakeModifierKeys> modifiers = [] {
        auto held = std::make_shared<FakeModifierKeys>();
        held->bits = HotKeyModifiers::super | HotKeyModifiers::alt;
        return held;
    }();
    std::shared_ptr<FakePanel> panel = std::make_shared<FakePanel>();
    std::shared_ptr<FakeSelectionContext> context = std::make_shared<FakeSelectionContext>();
    AXElement field;
    std::shared_ptr<ClipboardHistory> history;
    std::shared_ptr<ClipboardController> controller;
    std::vector<std::u16string> pasted;  // what the clipboard held while each paste waited
    std::vector<double> waits;           // every wait of the paste queue
    std::vector<Import> imports;
    int beeps = 0;
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
};

// MARK: - Settings

TEST_F(ClipboardControllerTest, SettingsAreAppliedAtStartAndFollowed) {
    // The limit is raised to at least 1, and a retention of zero or fewer days means no retention
    // at all. Days become seconds: 30 gives 30 × 86,400.
    struct Case {
        int limit, days;
        std::int64_t expectedLimit;
        std::optional<double> expectedRetention;
    };
    const Case cases[] = {
        {0, 0, 1, std::nullopt},
        {-5, -1, 1, std::nullopt},
        {50, 1, 50, 86400.0},
        {1000, 30, 1000, 30 * 86400.0},
    };
    started();
    for (const auto& c : cases) {
        settings->historyLimit.set(c.limit);
        settings->historyRetentionDays.set(c.days);
        // The controller takes up changed settings on the main queue, which has to run before the
        // history is asked.
        main->runUntilIdle();
        EXPECT_EQ(history->limit(), c.expectedLimit);
        EXPECT_EQ(history->retention(), c.expectedRetention);
    }
    EXPECT_TRUE(history->recognizesText);
}

TEST_F(ClipboardControllerTest, ContentFilterIsRebuiltOnlyWhenThePresetListChanges) {
    started();
    const ContentFilter* first = &controller->contentFilter();
    EXPECT_TRUE(first->checksCardNumbers());
    // Sets the list it already has. The filter must stay the same object, which is told by its
    // address.
    settings->ignoredContentPresets.set(settings->ignoredContentPresets.peek());
    settings->historyLimit.set(77);  // another preference re-applies everything
    main->runUntilIdle();
    EXPECT_EQ(&controller->contentFilter(), first);
    // From here on the old pointer serves only as an address to compare, since the filter behind
    // it is to be replaced.
    settings->ignoredContentPresets.set(
        {SensitiveContentPreset::cardNumbers, SensitiveContentPreset::privateKeys, SensitiveContentPreset::apiTokens});
    main->runUntilIdle();
    EXPECT_NE(&controller->contentFilter(), first) << "another order is another list";
}

TEST_F(ClipboardControllerTest, MonitorRunsWhileRecordingAndTheProgramAreOn) {
    started();
    EXPECT_TRUE(controller->monitor()->isRunning());
    settings->recordSystemClipboard.set(false);
    main->runUntilIdle();
    EXPECT_FALSE(controller->monitor()->isRunning());
    // Turning recording off stops the monitor, but a copy asked for explicitly still enters the
    // history.
    controller->recordExplicitCopy(u"explicit still", std::nullopt);
    EXPECT_EQ(history->items.peek().size(), 1u);
    settings->recordSystemClipboard.set(true);
    settings->isEnabled.set(false);
    main->runUntilIdle();
    EXPECT_FALSE(controller->monitor()->isRunning());
    settings->isEnabled.set(true);
    main->runUntilIdle();
    EXPECT_TRUE(controller->monitor()->isRunning());
}

// MARK: - Recording

TEST_F(ClipboardControllerTest, SystemCopiesAreRecordedWithTheirSourceUnlessExcludedOrSensitive) {
    started();
    const RunningApplication keepass{200, "org.keepassxc.KeePassXC", u"KeePassXC", ""};
    const RunningApplication nameless{300, "", u"Безымянное", ""};
    workspace->setRunning({editor, keepass, nameless});
    struct Case {
        std::string text;
        std::optional<std::int32_t> owner;
        bool recorded;
    };
    // The token comes after 200,001 letters, beyond the part of the text that the filter looks at,
    // so this copy is expected to be recorded.
    const std::string longWithLateToken = std::string(200'001, 'a') + " ghp_" + std::string(36, 'A');
    // The owner matters as well as the text: an ordinary word copied from application 200, a
    // password manager, is left out.
    const Case cases[] = {
        {"from the editor", editorPid, true},
        {"password", 200, false},
        {"from a nameless one", 300, true},
        {"4111 1111 1111 1111", editorPid, false},
        {"ghp_" + std::string(36, 'B'), editorPid, false},
        {longWithLateToken, editorPid, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const auto before = history->items.peek().size();
        board->setByOtherApplication({textItem(c.text)});
        board->setOwner(c.owner);
        // The monitor notices a new copy only when its timer fires, so the main queue is moved on
        // by one interval.
        main->advance(ClipboardMonitor::interval);
        EXPECT_EQ(history->items.peek().size(), before + (c.recorded ? 1 : 0));
    }
    const auto& items = history->items.peek();
    // The history is newest first and took three of the six copies: the long one, the one from
    // application 300 and the editor's. So back() is the first copy, and index 1 belongs to the
    // application with an empty bundle id, which is kept as no id beside its name.
    EXPECT_EQ(items.back().sourceBundleID, "org.gnome.TextEditor");
    EXPECT_EQ(items.back().origin, Origin::systemCopy);
    EXPECT_EQ(items[1].sourceBundleID, std::nullopt);
    EXPECT_EQ(items[1].sourceAppName, u"Безымянное");
    // The log names the rule that matched, but the digits of the number must not reach it.
    EXPECT_TRUE(log->contains("Skipping copied text: matches rule Номера банковских карт"));
    EXPECT_FALSE(log->contains("4111"));
}

TEST_F(ClipboardControllerTest, CardNumbersAreRecordedWhenTheirPresetIsOff) {
    started();
    // This list replaces the default one, so leaving card numbers out of it turns that rule off.
    settings->ignoredContentPresets.set({SensitiveContentPreset::apiTokens});
    main->runUntilIdle();
    EXPECT_FALSE(controller->isIgnoredContent(u"4111 1111 1111 1111"));
    EXPECT_TRUE(controller->isIgnoredContent(u"token ghp_" + std::u16string(36, u'C')));
}

TEST_F(ClipboardControllerTest, CopiedImageIsReadWithItsChangeAndHandedOverOnce) {
    started();
    board->setByOtherApplication({{{PasteboardTypes::png, "FIRST"}}});
    main->advance(ClipboardMonitor::interval);
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].origin, Origin::systemCopy);
    EXPECT_EQ(imports[0].source->bundleID, "org.gnome.TextEditor");
    // The clipboard moves on before the import reads its data, yet the import must get what
    // belonged to the copy that was noticed.
    board->setByOtherApplication({{{PasteboardTypes::png, "SECOND"}}});
    EXPECT_EQ(imports[0].readData(), "FIRST") << "another copy's data is never stored under this one";
    EXPECT_EQ(imports[0].readData(), std::nullopt) << "the data is handed over, not kept a second time";
}

TEST_F(ClipboardControllerTest, CopiesOverTheHistorysLimitsAreNotReadWhole) {
    started();
    struct Case {
        PasteboardItem item;
        const char* logged;
    };
    // Each entry is one byte over its limit, which is 1 MiB for a text and 60 MiB for an image.
    const Case cases[] = {
        {textItem(std::string(ClipboardHistory::maximumTextBytes + 1, 'a')), "Skipping copied text over 1048576 bytes"},
        {{{PasteboardTypes::png, std::string(ClipImageStore::maximumDataBytes + 1, 'p')}},
         "Skipping copied image over 62914560 bytes"},
    };
    for (const auto& c : cases) {
        board->setByOtherApplication({c.item});
        main->advance(ClipboardMonitor::interval);
        EXPECT_TRUE(log->contains(c.logged)) << c.logged;
    }
    EXPECT_TRUE(history->items.peek().empty());
    EXPECT_TRUE(imports.empty());
    board->setByOtherApplication({textItem(std::string(ClipboardHistory::maximumTextBytes, 'a'))});
    main->advance(ClipboardMonitor::interval);
    EXPECT_EQ(history->items.peek().size(), 1u) << "the limit itself is allowed";
}

TEST_F(ClipboardControllerTest, CopiedFilesAreRecorded) {
    started();
    board->setByOtherApplication({{{PasteboardTypes::fileURL, "file:///tmp/report.pdf"}}});
    main->advance(ClipboardMonitor::interval);
    ASSERT_EQ(history->items.peek().size(), 1u);
    EXPECT_EQ(history->items.peek()[0].kind, ClipContentKind::file);
}

TEST_F(ClipboardControllerTest, ExplicitCopyTakesTheFrontmostApplicationAsSource) {
    make();
    // The first call gives no source and gets the editor, the second keeps the one it gives, and
    // the third finds nobody in front. The history is newest first, so they come back as items 2,
    // 1 and 0.
    controller->recordExplicitCopy(u"recognised", std::nullopt);
    controller->recordExplicitCopy(u"from the popup", ClipboardSource{"org.example", u"Example"});
    workspace->setFrontmost(std::nullopt);
    controller->recordExplicitCopy(u"nobody in front", std::nullopt);
    const auto& items = history->items.peek();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].sourceBundleID, "org.gnome.TextEditor");
    EXPECT_EQ(items[2].origin, Origin::explicit_);
    EXPECT_EQ(items[1].sourceBundleID, "org.example");
    EXPECT_EQ(items[0].sourceBundleID, std::nullopt);
}

TEST_F(ClipboardControllerTest, UndoingASelectionCopyLogsOnlyAChange) {
    make();
    const auto copy = history->recordCopy(u"selected", Origin::selection, std::nullopt);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(controller->undoSelectionCopy(*copy));
    EXPECT_TRUE(log->contains("Selection was deleted, removed its copy from history"));
    // A fresh sink, so that the line logged by the first undo is not taken for one from the
    // second, which finds nothing left to remove.
    log = std::make_shared<CapturingLogSink>();
    setLogSink(log);
    EXPECT_FALSE(controller->undoSelectionCopy(*copy));
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(ClipboardControllerTest, ExpiredItemsArePrunedHourly) {
    settings->historyRetentionDays.set(1);
    started();
    record(u"old");
    main->advance(ClipboardController::pruneInterval);
    EXPECT_EQ(history->items.peek().size(), 1u) << "not a day old at the first tick";
    // Only the clock moves here and the timers do not run, so the item is past its day and yet
    // still present.
    clock->advance(86400);
    EXPECT_EQ(history->items.peek().size(), 1u) << "expired, but only a tick prunes";
    main->advance(ClipboardController::pruneInterval);
    EXPECT_TRUE(history->items.peek().empty());
}

TEST_F(ClipboardControllerTest, StopSavesAtOnceEndsTheCyclerAndStopsTheTimers) {
    started(true);
    record(u"keep me");
    EXPECT_FALSE(fs::exists(folder / "history.json")) << "the save is still debounced";
    // Makes the cycler; without this call the controller would have none to end when it stops.
    controller->cycler();
    cycler->active = true;
    // The history file has to be there as soon as this returns: neither the debounce nor the files
    // queue gets a chance to run before the check.
    controller->stop();
    EXPECT_TRUE(fs::exists(folder / "history.json"));
    EXPECT_EQ(cycler->ends, 1);
    EXPECT_FALSE(controller->monitor()->isRunning());
    // A new copy and two pruning intervals after the stop leave the history as it was, so the
    // monitor no longer picks anything up.
    board->setByOtherApplication({textItem("after stop")});
    main->advance(ClipboardController::pruneInterval * 2);
    EXPECT_EQ(history->items.peek().size(), 1u);
}

// The application's cycler and history commands reach the neighbours; asking, ending, placing,
// committing and hiding never make one, only cycling and showing do.
TEST_F(ClipboardControllerTest, NeighbourCommandsReachTheCyclerAndTheWindow) {
    int cyclersMade = 0, panelsMade = 0;
    // Called for the history it makes. The commands below go to a second controller, whose
    // factories count how often they are asked for a cycler or a window.
    make();
    auto counted =
        ClipboardController::create({settings,
                                     state,
                                     history,
                                     pasteboard,
                                     keys,
                                     accessibility,
                                     workspace,
                                     main,
                                     pasteQueue,
                                     probeQueue,
                                     {},
                                     [] { return false; },
                                     [] {},
                                     [&]() -> std::shared_ptr<PasteCycling> { return ++cyclersMade, cycler; },
                                     [&]() -> std::shared_ptr<HistoryWindowing> { return ++panelsMade, panel; },
                                     {},
                                     nullptr,
                                     clock,
                                     nullptr,
                                     modifiers});
    ClipboardControl& control = *counted;
    EXPECT_FALSE(control.isCyclerActive());
    EXPECT_FALSE(control.isHistoryVisible());
    // With nothing made yet these calls are dropped: the placing at 1 and 2 does not turn up among
    // the cycler's calls later on.
    control.endCycler();
    control.placeCycler(1, 2);
    control.commitCycler();
    control.hideHistory();
    EXPECT_EQ(cyclersMade + panelsMade, 0);
    EXPECT_EQ(panel->hides, 0);

    // Over an empty history the next two commands would only beep and begin no cycler.
    record(u"one");
    control.cycle(*HotKey::parse("9:3"));
    control.beginTrackpadCycler();
    control.placeCycler(-1, 3);
    control.commitCycler();
    cycler->active = true;
    EXPECT_TRUE(control.isCyclerActive());
    control.endCycler();
    // The queues are not run in this test, so the cycler has begun twice without being given its
    // sources.
    EXPECT_EQ(cycler->calls, (std::vector<std::string>{"begin 9:3", "begin trackpad", "place -1 3", "commit"}));
    EXPECT_EQ(cycler->ends, 1);

    control.showHistory();
    EXPECT_TRUE(control.isHistoryVisible());
    control.hideHistory();
    EXPECT_FALSE(control.isHistoryVisible());
    EXPECT_EQ(cyclersMade, 1);
    EXPECT_EQ(panelsMade, 1);
}

TEST_F(ClipboardControllerTest, HistoryWindowActionsHideItFirstAndActThroughTheController) {
    started();
    std::vector<ClipboardPayload> written;
    controller->setWriteToSystemClipboard([&](const ClipboardPayload& payload) { written.push_back(payload); });
    int settingsOpened = 0;
    controller->setOpenSettings([&] { ++settingsOpened; });
    const auto a = record(u"first");
    const auto b = record(u"second");
    controller->showHistory();
    ASSERT_EQ(panel->actionsSet, 1);
    // A copy, so that the actions can still be called after the controller is gone.
    const auto actions = panel->actions;

    // Paste: the window goes, the keystroke waits 0.12 s, the items count as pasted.
    actions.paste({ClipboardPayload::Text{u"first"}}, {*history->item(a)});
    EXPECT_FALSE(panel->visible);
    settle();
    EXPECT_EQ(pasted, std::vector<std::u16string>{u"first"});
    // A paste makes more than one wait, so the one that follows the hiding of the window is looked
    // for among them all.
    EXPECT_NE(std::find(waits.begin(), waits.end(), ClipboardController::historyPasteDelay), waits.end());
    EXPECT_EQ(pasteCount(a), 1);

    // Copy of one item moves it up as just used; of several, touches none.
    controller->showHistory();
    // Moved on so that the new time of use differs from the one the item had before.
    clock->advance(5);
    actions.copy({ClipboardPayload::Text{u"first"}}, {*history->item(a)});
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(history->items.peek().front().id, a);
    EXPECT_EQ(history->items.peek().front().lastUsedAt, clock->now());
    clock->advance(5);
    actions.copy({ClipboardPayload::Text{u"second\nfirst"}}, {*history->item(b), *history->item(a)});
    EXPECT_EQ(history->items.peek().front().id, a);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1], (ClipboardPayload{ClipboardPayload::Text{u"second\nfirst"}}));

    // Record: exactly the given source, never the application in front; a secret is not recorded.
    actions.record(u"recognised", std::nullopt);
    EXPECT_EQ(history->items.peek().front().text, u"recognised");
    EXPECT_EQ(history->items.peek().front().origin, Origin::explicit_);
    EXPECT_FALSE(history->items.peek().front().sourceBundleID);
    // The content rules hold for this action too: the card number is skipped with a line in the
    // log, and the item in front stays the same.
    actions.record(u"4111 1111 1111 1111", ClipboardSource{"viewer", u"Viewer"});
    EXPECT_EQ(history->items.peek().front().text, u"recognised");
    EXPECT_TRUE(log->contains("Skipping copied text"));
    actions.record(u"from viewer", ClipboardSource{"viewer", u"Viewer"});
    EXPECT_EQ(history->items.peek().front().sourceBundleID, "viewer");

    controller->showHistory();
    actions.openSettings();
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(settingsOpened, 1);
    controller->showHistory();
    actions.close();
    EXPECT_FALSE(panel->visible);

    // The actions hold the controller weakly.
    controller.reset();
    actions.close();
    actions.paste({ClipboardPayload::Text{u"x"}}, {});
}

TEST_F(ClipboardControllerTest, ACyclerStartsOnlyOverAHistoryWithItemsAndOnAClearStage) {
    make();
    // With an empty history, the hot key and the trackpad both beep and leave the cycler alone.
    controller->cycle(*HotKey::parse("8:3"));
    controller->beginTrackpadCycler();
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(cycler->calls.empty());

    // Items only in a collection are enough.
    history->createItem(u"in a collection", std::nullopt, u"Работа");
    // Shown first, so that the cycler has a window to clear away when it begins.
    controller->showHistory();
    controller->cycle(*HotKey::parse("8:3"));
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(context->invalidations, 1);
    controller->showHistory();
    controller->beginTrackpadCycler();
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(context->invalidations, 2);

    // A running cycler takes the press as its next step and nothing else changes.
    cycler->active = true;
    controller->cycle(*HotKey::parse("8:3"));
    EXPECT_EQ(context->invalidations, 2);
    // The press on a running cycler adds a step and no new beginning. The queues are not run in
    // this test, so no sources are recorded either.
    EXPECT_EQ(cycler->calls, (std::vector<std::string>{"begin 8:3", "begin trackpad", "step 1"}));
    EXPECT_EQ(beeps, 2);
}

// The cycler hot key opens a cycler only while its modifiers are still down; a press let go at once,
// or a hot key without modifiers, pastes the first candidate straight away.
TEST_F(ClipboardControllerTest, TheCyclerKeyOpensACyclerOnlyWhileItsModifiersAreHeld) {
    struct Case {
        const char* name;
        std::string hotKey;
        std::uint64_t held;
        bool opens;
    };
    // The second part of a hot key holds its modifiers: 3 is Super and Alt together, 0 is none.
    // All of them must be down, and further ones do not matter. A key without modifiers has
    // nothing that could be held, so it pastes at once even with Super down.
    const Case cases[] = {
        {"all held", "9:3", HotKeyModifiers::super | HotKeyModifiers::alt, true},
        {"more held than needed", "9:3", HotKeyModifiers::super | HotKeyModifiers::alt | HotKeyModifiers::shift, true},
        {"one let go", "9:3", HotKeyModifiers::super, false},
        {"none held", "9:3", 0, false},
        {"a key without modifiers", "96:0", HotKeyModifiers::super, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The factory hands out whatever cycler the fixture holds when it is asked, so replacing
        // it here gives each case an empty list of calls.
        cycler = std::make_shared<FakeCycler>();
        pasted.clear();
        make();
        record(u"older");
        record(u"newest");
        modifiers->bits = c.held;
        controller->cycle(*HotKey::parse(c.hotKey));
        settle();
        if (c.opens) {
            EXPECT_EQ(cycler->calls, (std::vector<std::string>{"begin " + c.hotKey, "sources"}));
            EXPECT_TRUE(pasted.empty());
        } else {
            EXPECT_TRUE(cycler->calls.empty());
            EXPECT_EQ(pasted, std::vector<std::u16string>{u"newest"});
        }
    }
}

// The sources come once, after a look at the focused field: the candidates up to the cycler limit
// (without the selected text), every collection, and the caret. The chosen item pastes through the
// ordinary path.
TEST_F(ClipboardControllerTest, ACyclerGetsItsSourcesOnceAndPastesTheChosenItem) {
    make();
    // Four texts are in the plain history. The selected one is dropped before the limit of 2 is
    // applied, which leaves "three" and "two"; in the other order only "three" would remain.
    settings->cyclerLimit.set(2);
    record(u"one");
    record(u"two");
    record(u"three");
    record(u"selected");
    history->createItem(u"kept", std::nullopt, u"Работа");
    selectInEditor(u"selected");
    // The caret's place comes from the bounds of the selected range, here the eight units of the
    // selected word.
    accessibility->update(field, [](FakeAccessibility::Node& node) {
        node.selectedRange = AXRange{0, 8};
        node.rangeBounds[{0, 8}] = Rect{100, 200, 60, 18};
    });
    controller->cycle(*HotKey::parse("9:3"));
    EXPECT_FALSE(cycler->sources) << "the look at the field runs in the background";
    settle();
    ASSERT_TRUE(cycler->sources);
    ASSERT_EQ(cycler->sources->size(), 2u);
    const auto& plain = cycler->sources->front();
    EXPECT_TRUE(plain.kind.isHistory());
    ASSERT_EQ(plain.items.size(), 2u);
    EXPECT_EQ(plain.items[0].text, u"three");
    EXPECT_EQ(plain.items[1].text, u"two");
    // The collection follows the plain history as a source of its own, titled by its name; its
    // item does not use up the limit of the first source.
    EXPECT_EQ(cycler->sources->back().title, u"Работа");
    EXPECT_EQ(cycler->caret, (Rect{100, 200, 60, 18}));
    EXPECT_EQ(std::count(cycler->calls.begin(), cycler->calls.end(), "sources"), 1);

    cycler->paste(plain.items[1]);
    settle();
    EXPECT_EQ(pasted, std::vector<std::u16string>{u"two"});
    EXPECT_EQ(pasteCount(plain.items[1].id), 1);

    // The paste callback holds the controller weakly.
    auto paste = cycler->paste;
    controller.reset();
    paste(plain.items[0]);
}

// MARK: - Paste commands

TEST_F(ClipboardControllerTest, PasteHotKeyPastesTheNewestUnlessItIsTheSelection) {
    make();
    const auto older = record(u"older");
    const auto newest = record(u"newest");
    // The comparison passes over the spaces and the line break around the selection, so the newest
    // item matches it and the one before is pasted.
    selectInEditor(u"  newest\n");
    controller->pasteImmediately(true);
    settle();
    EXPECT_EQ(pasted, std::vector<std::u16string>{u"older"});
    EXPECT_EQ(pasteCount(older), 1);
    EXPECT_EQ(pasteCount(newest), 0);
    EXPECT_EQ(context->invalidations, 1) << "the stage is cleared";
    EXPECT_EQ(panel->hides, 0) << "a panel never shown is not made to be hidden";
    // Makes the panel, so that the next paste has one to hide.
    controller->historyPanel();
    controller->pasteImmediately(false);
    settle();
    EXPECT_EQ(panel->hides, 1);
    EXPECT_EQ(board->string(), u"user's clipboard") << "given back";
    // One group of key events for each paste, beginning with the paste key under Ctrl.
    ASSERT_EQ(keys->posted().size(), 2u);
    EXPECT_EQ(keys->posted()[0].front().keyCode, 9);
    EXPECT_EQ(keys->posted()[0].front().flags, KeyEventFlags::ctrl);
}

TEST_F(ClipboardControllerTest, PasteHotKeyCases) {
    struct Case {
        const char* name;
        std::vector<std::u16string> history;  // oldest first
        bool inCollection = false;
        std::optional<std::u16string> selected;
        std::optional<LiveSelection> live;
        bool weAreInFront = false;
        bool cyclerActive = false;
        std::vector<std::u16string> expectedPasted;
        int expectedBeeps = 0;
    };
    // When no item is fit to paste, the command beeps and leaves the clipboard alone. An open
    // cycler is the exception: the command then does nothing, and there is no beep either.
    const Case cases[] = {
        {"empty history", {}, false, std::nullopt, std::nullopt, false, false, {}, 1},
        {"items only in collections", {u"saved"}, true, std::nullopt, std::nullopt, false, false, {}, 1},
        {"the newest is the selection, nothing else", {u"abc"}, false, u"abc", std::nullopt, false, false, {}, 1},
        {"the live selection decides when the field says nothing",
         {u"first", u"second"},
         false,
         std::nullopt,
         LiveSelection{editorPid, u"second"},
         false,
         false,
         {u"first"},
         0},
        {"a live selection elsewhere does not count",
         {u"first", u"second"},
         false,
         std::nullopt,
         LiveSelection{555, u"second"},
         false,
         false,
         {u"second"},
         0},
        {"we are in front: no comparison",
         {u"first", u"second"},
         false,
         u"second",
         std::nullopt,
         true,
         false,
         {u"second"},
         0},
        {"the cycler is open: nothing at all", {u"first"}, false, std::nullopt, std::nullopt, false, true, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pasted.clear();
        beeps = 0;
        make();
        for (const auto& text : c.history) {
            const auto id = record(text);
            // Moving the item into a collection takes it out of what the paste key may choose,
            // although a cycler could still start over it.
            if (c.inCollection) history->setCollection(u"Работа", {id});
        }
        selectInEditor(c.selected);
        // The live selection counts only when it belongs to the application in front: process 555
        // is not the editor, so its text is not compared and the newest item is pasted.
        context->live = c.live;
        // The other application has the program's own bundle id, the one given to the pasteboard
        // service. With it in front the selected text is left out of account, and the newest item
        // is pasted although it equals that text.
        workspace->setFrontmost(c.weAreInFront
                                    ? std::optional(RunningApplication{4242, "ru.tekstush.app", u"Текстуш", ""})
                                    : std::optional(editor));
        // The controller does not make a cycler just to ask whether one is active, so without this
        // call the flag set next would go unseen.
        controller->cycler();  // made, as once used
        cycler->active = c.cyclerActive;
        controller->pasteImmediately(true);
        settle();
        EXPECT_EQ(pasted, c.expectedPasted);
        EXPECT_EQ(beeps, c.expectedBeeps);
    }
}

TEST_F(ClipboardControllerTest, PopupPasteAndMiddleClick) {
    make();
    record(u"second newest");
    record(u"selected");
    // The text passed in is taken for the selection and skipped, which leaves the item recorded
    // before it.
    controller->pasteLatest(u"selected");
    settle();
    controller->pasteNewest(0.05);
    settle();
    EXPECT_EQ(pasted, (std::vector<std::u16string>{u"second newest", u"selected"}))
        << "the middle click pastes the newest even when it is the selection";
    EXPECT_EQ(context->invalidations, 1) << "only the middle click clears the stage";

    // This text matches no item, so nothing is skipped and a third paste follows.
    controller->pasteLatest(u"nothing else");
    settle();
    EXPECT_EQ(pasted.size(), 3u);
    // Over an empty history both commands beep within the call, without a queue being run.
    history->clear();
    controller->pasteNewest(0.05);
    controller->pasteLatest(u"x");
    EXPECT_EQ(beeps, 2);
}

TEST_F(ClipboardControllerTest, WithoutAccessibilityNothingIsPastedOrMarked) {
    make();
    const auto id = record(u"text");
    state->isAccessibilityTrusted.set(false);
    controller->pasteImmediately(true);
    settle();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(pasteCount(id), 0);
    EXPECT_TRUE(log->contains("Paste skipped: Accessibility permission is missing"));
    // Only the first of the two commands logs the missing permission. The new sink shows that
    // replacing a selection beeps and writes nothing.
    log = std::make_shared<CapturingLogSink>();
    setLogSink(log);
    controller->replaceSelection({ClipboardPayload::Text{u"replacement"}}, false);
    settle();
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(log->entries().empty());
    EXPECT_TRUE(keys->posted().empty());
}

TEST_F(ClipboardControllerTest, ReplaceSelectionPastesWithTheLayoutsKeyAndMarksNothing) {
    make();
    const auto id = record(u"history");
    // Codes as another keyboard layout might give them. They are changed after the controller is
    // made, so it has to ask for them when it pastes and not keep the earlier ones.
    context->codes = {54, 55, 47};
    controller->replaceSelection({ClipboardPayload::Text{u"Исправленный текст"}}, true);
    settle();
    EXPECT_EQ(pasted, std::vector<std::u16string>{u"Исправленный текст"});
    EXPECT_EQ(keys->posted()[0].front().keyCode, 47);
    EXPECT_EQ(pasteCount(id), 0);
}

TEST_F(ClipboardControllerTest, HandMadeTemplatesGoToTemplatePasting) {
    make();
    std::vector<UUID> templated;
    // Returning true says that the template has been dealt with. The ordinary paste must then not
    // follow, and the list of pasted texts stays at one.
    controller->pasteTemplate = [&](const ClipboardItem& item, double, bool) {
        templated.push_back(item.id);
        return true;
    };
    // The braces alone do not make a template. The same text is pasted literally when it was
    // copied, and goes to the callback when the item was made by hand.
    const auto copied = record(u"Дата: {date}", Origin::systemCopy);
    controller->paste(*history->payload(*history->item(copied)), {*history->item(copied)}, 0, false);
    settle();
    EXPECT_EQ(pasted, std::vector<std::u16string>{u"Дата: {date}"}) << "a copied text is pasted literally";
    const auto manual = history->createItem(u"Дата: {date}", std::nullopt, std::nullopt);
    ASSERT_TRUE(manual);
    controller->paste(*history->payload(*manual), {*manual}, 0, false);
    settle();
    EXPECT_EQ(templated, std::vector<UUID>{manual->id});
    EXPECT_EQ(pasted.size(), 1u);
}

TEST_F(ClipboardControllerTest, MultiItemPasteMarksEveryItem) {
    make();
    const auto a = record(u"a");
    const auto b = record(u"b");
    // The payload is one text, already joined, and it is pasted once. The items passed beside it
    // are there to be counted, and each count goes up by one.
    controller->paste({ClipboardPayload::Text{u"b\na"}}, {*history->item(b), *history->item(a)}, 0.12, false);
    settle();
    EXPECT_EQ(pasted, std::vector<std::u16string>{u"b\na"});
    EXPECT_EQ(pasteCount(a), 1);
    EXPECT_EQ(pasteCount(b), 1);
}

TEST_F(ClipboardControllerTest, AnImageWhoseFileIsGoneBeepsAndCountsNothing) {
    make();
    // The item serves only as a counter: it is passed along with the image, and a paste that fails
    // must leave its count at 0.
    const auto id = record(u"marker");
    controller->paste({ClipboardPayload::Image{fileURL(utf16((folder / "gone.png").string())), 4}},
                      {*history->item(id)}, 0, false);
    settle();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(pasteCount(id), 0);
    EXPECT_TRUE(keys->posted().empty());

    // The file goes away after the paste was queued: still no Ctrl+V over the user's clipboard.
    ASSERT_TRUE(ensureFolder(folder));
    ASSERT_TRUE(writeFileAtomically(folder / "soon gone.png", "PNG"));
    controller->paste({ClipboardPayload::Image{fileURL(utf16((folder / "soon gone.png").string())), 4}},
                      {*history->item(id)}, 0, false);
    // Removed before settle(), so the file was there when the command was given and is gone by the
    // time the paste queue runs.
    fs::remove(folder / "soon gone.png");
    settle();
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(keys->posted().empty());
    EXPECT_EQ(board->string(), u"user's clipboard");
    // A paste that is given up must not leave the suppression on, and the user's own text has to
    // be on the clipboard.
    EXPECT_FALSE(suppression.isSuppressed());
}

TEST_F(ClipboardControllerTest, CandidatesForTheCyclerCarryTheCaret) {
    make();
    record(u"one");
    record(u"two");
    selectInEditor(u"two");
    std::optional<std::vector<ClipboardItem>> got;
    // The answer is kept in an optional, so that one that has not come yet can be told from an
    // empty list.
    controller->resolveCandidates(false, [&](std::vector<ClipboardItem> items, std::optional<Rect>) { got = items; });
    settle();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ(got->front().text, u"one");

    history->clear();
    got.reset();
    // With nothing to offer, the answer comes within the call, before a queue has run; with items
    // it came only through settle().
    controller->resolveCandidates(false, [&](std::vector<ClipboardItem> items, std::optional<Rect>) { got = items; });
    ASSERT_TRUE(got) << "answered at once";
    EXPECT_TRUE(got->empty());
}

}  // namespace
}  // namespace tekstush
