#include "Core/Typing/Control/TypingSession.h"

#include "Core/App/AppState.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Autocorrect/YoDictionary.h"
#include "Core/Clipboard/Snippets/SnippetPaster.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/LanguageModel/Control/QueuedLanguageModelService.h"
#include "Core/LanguageModel/FakeLanguageModelService.h"
#include "Core/Selection/Control/SelectionClipboard.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/KeyboardSimulator.h"
#include "Core/Typing/Control/AutoPairsHandler.h"
#include "Core/Typing/Control/AutocorrectionHandler.h"
#include "Core/Typing/Control/LayoutFixHandler.h"
#include "Core/Typing/Control/LearningHandler.h"
#include "Core/Typing/Control/SnippetHandler.h"
#include "Core/Typing/Control/SuggestionHandler.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeCapsLockSwitch.h"
#include "Platform/Fake/FakeDefaults.h"
#include "Platform/Fake/FakeEventTaps.h"
#include "Platform/Fake/FakeInputSourceNotifications.h"
#include "Platform/Fake/FakeKeyPoster.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Fake/FakeOwnWindows.h"
#include "Platform/Fake/FakeSecureInput.h"
#include "Platform/Fake/FakeSpellChecker.h"
#include "Platform/Fake/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tekstush {
namespace {

using Retype = TypingEventTap::Retype;

constexpr std::int32_t ownPID = 10, editorPID = 20, terminalPID = 30;
constexpr std::uint16_t returnKey = 36, tabKey = 48, spaceKey = 49, backspaceKey = 51, capsLockKey = 57, lKey = 37;
const RunningApplication editor{editorPID, "org.xfce.mousepad", u"Mousepad", "", false};
const RunningApplication terminal{terminalPID, "xterm", u"XTerm", "", true};
const RunningApplication ownWindow{ownPID, "ru.tekstush.app", u"Tekstush", "", false};

// The tap thread's wait for the main thread, played out at once. A key pressed on another thread while the
// main thread is busy waits until the test runs the main queue.
class InlineWait final : public RetypeWait {
public:
    explicit InlineWait(ManualQueue& main) : main_(main), testThread_(std::this_thread::get_id()) {}
    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& signal,
              const std::function<bool()>& answered, double) override {
        if (std::this_thread::get_id() != testThread_) {
            ++othersWaiting;
            signal.wait_for(lock, std::chrono::seconds(10), answered);
            return;
        }
        lock.unlock();
        if (!mainIsBusy) main_.runUntilIdle();
        if (meanwhile) meanwhile();
        lock.lock();
    }
    std::function<void()> meanwhile;  // what happens while the tap thread waits, after the decision
    bool mainIsBusy = false;          // the main thread decides nothing while the tap waits
    std::atomic<int> othersWaiting{0};

private:
    ManualQueue& main_;
    std::thread::id testThread_;
};

// The fake keyboard as the session has it, counting from any thread what the first word end would do itself.
class WatchedKeyboard final : public KeyboardLayout {
public:
    explicit WatchedKeyboard(std::shared_ptr<FakeKeyboardLayout> keyboard) : keyboard_(std::move(keyboard)) {}
    std::map<std::uint16_t, char16_t> characters(int modifiers) override { return keyboard_->characters(modifiers); }
    std::vector<KeyboardSource> sources() override {
        ++listings;
        if (onSources) onSources();
        return keyboard_->sources();
    }
    std::optional<std::string> currentSourceID() override { return keyboard_->currentSourceID(); }
    bool select(const std::string& sourceID) override {
        if (!prepared_) ++unpreparedSelections;
        return keyboard_->select(sourceID);
    }
    void prepareSelection() override { prepared_ = true; }
    std::optional<std::u16string> translate(const std::string& sourceID, std::uint16_t keyCode,
                                            int modifierState) override {
        return keyboard_->translate(sourceID, keyCode, modifierState);
    }

    std::atomic<int> listings{0};              // the sources listed, as listing the key tables does first
    std::atomic<int> unpreparedSelections{0};  // switches that had to find out first how to switch
    std::function<void()> onSources;

private:
    std::shared_ptr<FakeKeyboardLayout> keyboard_;
    std::atomic<bool> prepared_{false};
};

class RecordingSelectionClipboard final : public SelectionClipboard {
public:
    ClipboardHistory& history() override { std::abort(); }
    bool isIgnoredContent(std::u16string_view) override { return false; }
    void recordExplicitCopy(std::u16string_view, const std::optional<ClipboardSource>&) override {}
    bool undoSelectionCopy(const RecordedCopy&) override { return false; }
    void pasteLatest(const std::u16string&) override {}
    void replaceSelection(const ClipboardPayload& payload, bool fromHotKey) override {
        replaced.emplace_back(payload, fromHotKey);
    }
    void setSelectionContext(std::weak_ptr<SelectionContextProviding>) override {}
    void setWriteToSystemClipboard(std::function<void(const ClipboardPayload&)>) override {}

    std::vector<std::pair<ClipboardPayload, bool>> replaced;
};

// The suggestion bar as the typing pipeline sees it: the test says what it shows.
class FakeTypingSuggestions final : public TypingSuggestions {
public:
    void show(std::vector<Suggestion> suggestions) {
        shown = std::move(suggestions);
        if (onHoldChange) onHoldChange(int(std::min<std::size_t>(shown.size(), 3)));
    }
    void hide() {
        const bool wasShown = !shown.empty();
        shown.clear();
        if (wasShown && onHoldChange) onHoldChange(0);
    }

    void update(const std::optional<SuggestionContext>& context, std::function<bool()> isCurrent) override {
        updates.push_back({context, std::move(isCurrent)});
        if (onUpdate) onUpdate();
    }
    void reset() override {
        ++resets;
        hide();
    }
    void noteTypedByHand() override { ++typedByHand; }
    std::optional<Suggestion> accept(std::size_t index) override {
        if (index >= shown.size()) return std::nullopt;
        const Suggestion accepted = shown[index];
        hide();
        ++acceptances;
        return accepted;
    }
    void learn(const std::u16string& word, bool continuesRun, const std::optional<std::string>&) override {
        learned.emplace_back(word, continuesRun);
    }
    void setOnHoldChange(std::function<void(int)> f) override { onHoldChange = std::move(f); }
    void setOnAcceptByClick(std::function<void(std::size_t)> f) override { onAcceptByClick = std::move(f); }
    bool isMouseOverBar() const override { return mouseOverBar; }
    void emptyRun() override { ++runsEmptied; }
    void setSuppressedWords(std::optional<std::vector<std::u16string>> words) override {
        suppressed = std::move(words);
    }
    void setLastContext(std::optional<SuggestionContext> context) override { lastContext = std::move(context); }

    std::vector<Suggestion> shown;
    std::function<void()> onUpdate;  // the work an update does on the main thread
    std::function<void(int)> onHoldChange;
    std::function<void(std::size_t)> onAcceptByClick;
    bool mouseOverBar = false;
    struct Update {
        std::optional<SuggestionContext> context;
        std::function<bool()> isCurrent;
    };
    std::vector<Update> updates;
    int acceptances = 0, runsEmptied = 0, typedByHand = 0, resets = 0;
    std::vector<std::pair<std::u16string, bool>> learned;
    std::optional<std::vector<std::u16string>> suppressed;
    std::optional<SuggestionContext> lastContext;
};

class FixedSelection final : public SelectionContextProviding {
public:
    std::optional<LiveSelection> liveSelection() const override { return live; }
    ShortcutKeyCodes keyCodes() const override { return {}; }
    void invalidateSelection() override {}
    std::optional<LiveSelection> live;
};

// The text of the focused field: what the user's keys that went on typed, edited by every retype, with
// its caret.
class Field {
public:
    void type(const std::u16string& text) {
        text_.insert(caret_, text);
        caret_ += text.size();
    }
    void apply(const std::vector<SyntheticKeyEvent>& events) {
        for (const auto& event : events) {
            if (!event.down) continue;
            switch (event.keyCode) {
                case 51:
                    if (caret_ > 0) text_.erase(--caret_, 1);
                    break;
                case 117:
                    if (caret_ < text_.size()) text_.erase(caret_, 1);
                    break;
                case 123:
                    if (caret_ > 0) --caret_;
                    break;
                case 124:
                    if (caret_ < text_.size()) ++caret_;
                    break;
                case 36:
                case 76:
                    type(u"\n");
                    break;
                default:
                    type(event.text);
            }
        }
    }
    const std::u16string& text() const { return text_; }
    // The text with the caret shown as "|".
    std::u16string withCaret() const { return text_.substr(0, caret_) + u"|" + text_.substr(caret_); }

private:
    std::u16string text_;
    std::size_t caret_ = 0;
};

class TypingSessionTest : public ::testing::Test {
public:
    void SetUp() override {
        taps->ownEvents = [this](std::uint16_t keyCode, bool down) { return keys->takeOwnEvent(keyCode, down); };
        settings->layoutSwitchEnabled.set(true);
        settings->autocorrectEnabled.set(true);
        state->isAccessibilityTrusted.set(true);
        workspace->setFrontmost(editor);
        checker->known["ru"] = {u"привет", u"мир", u"в", u"общем", u"кот", u"дом"};
        checker->known["en"] = {u"hello", u"world", u"the", u"cat"};
        controller->setOnRepeatedUndo([this](WordException exception, const std::u16string& word, std::optional<Rect>) {
            repeated.emplace_back(exception, word);
        });
        controller->start();
        settle();
    }

    // Runs both queues until nothing is left, then lets the field see what was posted.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 4; ++i) {
                main->runUntilIdle();
                probe->runUntilIdle();
            }
            main->advance(0.2);
            probe->advance(0.2);
        }
        applyPosted();
    }
    void applyPosted() {
        const auto batches = keys->posted();
        for (std::size_t i = applied; i < batches.size(); ++i) {
            field.apply(batches[i]);
            // The tap hears our own events go by; nothing should take them for typing.
            for (const auto& event : batches[i])
                if (event.down && event.marker) {
                    InputEvent heard;
                    heard.type = InputEventType::keyDown;
                    heard.keyCode = event.keyCode;
                    taps->send(heard);
                }
        }
        applied = batches.size();
    }

    // One key as the user presses it in the current layout. `settleAfter` false leaves the main thread
    // behind, as when keys come faster than it decides.
    TapDecision press(std::uint16_t keyCode, bool shift = false, std::uint64_t flags = 0, bool settleAfter = true) {
        const auto source = keyboard->currentSourceID().value_or("us");
        std::u16string text;
        if (keyCode == returnKey)
            text = u"\r";
        else if (keyCode == tabKey)
            text = u"\t";
        else if (keyCode != backspaceKey && keyCode != capsLockKey && !(flags & KeyEventFlags::ctrl))
            text = keyboard
                       ->translate(source, keyCode,
                                   (shift ? KeyTranslationModifiers::shift : 0) |
                                       (flags & KeyEventFlags::capsLock ? KeyTranslationModifiers::capsLock : 0))
                       .value_or(u"");
        InputEvent event;
        event.type = InputEventType::keyDown;
        event.keyCode = keyCode;
        event.flags = flags | (shift ? KeyEventFlags::shift : 0);
        event.text = text;
        event.timestamp = clock->uptime();
        const TapDecision decision = taps->send(event);
        applyPosted();
        if (decision == TapDecision::pass) {
            if (keyCode == backspaceKey)
                field.apply({{backspaceKey, true, 0, u"", 0}});
            else if (keyCode == returnKey)
                field.type(u"\n");
            else if (!(flags & (KeyEventFlags::ctrl | KeyEventFlags::super | KeyEventFlags::alt)))
                field.type(text);
        }
        if (settleAfter) settle();
        return decision;
    }
    // Types the keys that make `text` in `layout` (the user's idea of where the letters are).
    void typeKeys(std::u16string_view text, std::string_view layoutID = "us") {
        const auto layout = layoutOf(layoutID);
        for (char16_t c : text) {
            if (c == u' ') {
                press(spaceKey);
                continue;
            }
            const auto key = layout.keysByCharacter().at(std::u16string(1, c));
            press(key.keyCode, key.shift);
        }
    }
    // The user switches the layout, as the system announces it.
    void switchLayout(const std::string& id) {
        keyboard->select(id);
        notifications->post(InputSourceNotification::selectedKeyboardInputSourceChanged);
        settle();
    }
    KeyboardLayoutMap layoutOf(std::string_view id) {
        for (const auto& source : keyboard->sources())
            if (source.sourceID == id) return *makeLayout(*keyboard, source);
        throw std::logic_error("no such source");
    }
    void click() {
        InputEvent event;
        event.type = InputEventType::leftMouseDown;
        taps->send(event);
        settle();
    }
    void useSnippet(std::u16string abbreviation, std::u16string text) {
        settings->cannedTexts.set({CannedText{UUID::random(), std::move(text), std::move(abbreviation), false}});
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>(clock.get());
    std::shared_ptr<ManualQueue> probe = std::make_shared<ManualQueue>();
    std::shared_ptr<FakeEventTaps> taps = std::make_shared<FakeEventTaps>();
    std::shared_ptr<FakeKeyPoster> keys = std::make_shared<FakeKeyPoster>();
    std::shared_ptr<FakeSecureInput> secure = std::make_shared<FakeSecureInput>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeKeyboardLayout> keyboard =
        std::make_shared<FakeKeyboardLayout>(FakeKeyboardLayout::usAndRussian());
    std::shared_ptr<WatchedKeyboard> watched = std::make_shared<WatchedKeyboard>(keyboard);
    std::shared_ptr<FakeInputSourceNotifications> notifications = std::make_shared<FakeInputSourceNotifications>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>(ownPID);
    std::shared_ptr<FakeCapsLockSwitch> capsLock = std::make_shared<FakeCapsLockSwitch>();
    std::shared_ptr<FakeSpellChecker> checker = std::make_shared<FakeSpellChecker>();
    std::shared_ptr<InlineWait> wait = std::make_shared<InlineWait>(*main);
    SystemSpelling systemSpelling{checker, {}, {}};
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<RecordingSelectionClipboard> clipboard = std::make_shared<RecordingSelectionClipboard>();
    std::shared_ptr<FixedSelection> selection = std::make_shared<FixedSelection>();
    std::shared_ptr<FakeTypingSuggestions> suggestions = std::make_shared<FakeTypingSuggestions>();
    std::shared_ptr<FakeOwnWindows> ownWindows = std::make_shared<FakeOwnWindows>();
    std::vector<std::u16string> pasted;
    std::function<void()> onLookUp;  // the layout decision asks the spell checker, on the main thread
    int beeps = 0;
    std::vector<std::pair<WordException, std::u16string>> repeated;
    // No model until a test installs one.
    std::shared_ptr<testing::FakeLanguageModelService> model = [] {
        auto fake = std::make_shared<testing::FakeLanguageModelService>();
        fake->available = fake->loaded = false;
        return fake;
    }();
    // What the session is made with: unless a test says otherwise, the fake above.
    std::shared_ptr<LanguageModelService> languageModel = model;
    std::vector<TypingSession::Preloads> preloads;

    std::shared_ptr<SnippetPaster> snippets = SnippetPaster::make({
        .paste = [this](const std::u16string& text, ShortcutKeyCodes, double, bool, int) { pasted.push_back(text); },
        .markPasted = {},
        .keyCodes = {},
        .liveSelection = {},
        .clipboardText = {},
        .accessibilityTrusted = [] { return true; },
        .secureInput = [] { return false; },
        .beep = {},
        .makeInput = {},
        .workspace = workspace,
        .accessibility = accessibility,
        .main = main,
        .probeQueue = probe,
        .clock = clock,
        .timeZone = u"UTC",
    });
    // `handlers`: none, the program's own list. `worker`: none, the probe queue the test runs.
    std::shared_ptr<TypingSession> makeSession(std::function<TypingSession::Handlers(TypingSession&)> handlers = {},
                                               std::shared_ptr<TaskQueue> worker = nullptr) {
        return TypingSession::create({
                                         .settings = settings,
                                         .state = state,
                                         .tap = {taps, keys, secure, accessibility, watched, notifications, main, clock,
                                                 wait, ownPID, workspace},
                                         .capsLock = capsLock,
                                         .snippets = snippets,
                                         .clipboard = clipboard,
                                         .selection = selection,
                                         .spelling = {&systemSpelling, nullptr, nullptr, nullptr, false, {}},
                                         .languageModel = languageModel,
                                         .preload = [this](TypingSession::Preloads p) { preloads.push_back(p); },
                                         .isWord =
                                             [this](const std::u16string& word, LayoutLanguage language) {
                                                 if (onLookUp) onLookUp();
                                                 return systemSpelling.isWord(word, language);
                                             },
                                         .models = nullptr,
                                         .frequentWords = nullptr,
                                         .probeQueue = worker ? worker : probe,
                                         .beep = [this] { ++beeps; },
                                         .suggestions = suggestions,
                                         .ownWindows = ownWindows,
                                     },
                                     std::move(handlers));
    }
    std::shared_ptr<TypingSession> controller = makeSession();
    Field field;
    std::size_t applied = 0;
};

TEST_F(TypingSessionTest, AWordInTheWrongLayoutIsRetypedAndTheLayoutSwitched) {
    typeKeys(u"ghbdtn ");
    EXPECT_EQ(field.text(), u"привет ");
    EXPECT_EQ(keyboard->currentSourceID(), "ru");
    ASSERT_TRUE(controller->lastConversion());
    EXPECT_TRUE(controller->lastConversion()->isAutomatic);
    EXPECT_EQ(controller->lastConversion()->conversion.originalText(), u"ghbdtn ");
    // The next keys type Russian already, and a Russian word stays; typing on forgets the conversion.
    typeKeys(u"vbh ");
    EXPECT_EQ(field.text(), u"привет мир ");
    EXPECT_FALSE(controller->lastConversion());
}

// What the first word end of a session would do first while its Space waits is done once the session
// starts, off the main thread: the layouts' key tables listed, the keyboard prepared for the retype's
// layout switch. The same after the enabled layouts change.
TEST_F(TypingSessionTest, TheFirstWordEndFindsTheLayoutsListedAndTheKeyboardPrepared) {
    const auto us = layoutOf("us");
    struct Case {
        const char* name;
        std::function<void(TypingSessionTest&)> before;
    };
    const Case cases[] = {
        {"the session's first word", {}},
        {"after the enabled layouts changed",
         [](TypingSessionTest& t) {
             t.notifications->post(InputSourceNotification::enabledKeyboardInputSourcesChanged);
             t.settle();
         }},
    };
    for (const auto& c : cases) {
        switchLayout("us");
        click();
        field = {};
        if (c.before) c.before(*this);
        const int listings = watched->listings;
        for (char16_t letter : std::u16string_view(u"ghbdtn")) {
            const auto key = us.keysByCharacter().at(std::u16string(1, letter));
            press(key.keyCode, key.shift);
        }
        press(spaceKey);
        EXPECT_EQ(field.text(), u"привет ") << c.name;
        EXPECT_EQ(watched->listings, listings) << c.name << ": the word end listed the layouts itself";
        EXPECT_EQ(watched->unpreparedSelections, 0) << c.name;
    }
}

// The warm-up runs on a worker, where a slow keyboard may keep it: a word end meanwhile lists the layouts
// itself instead of waiting for it, and the tables it hands over late change nothing.
TEST_F(TypingSessionTest, AWordEndWhileTheWarmUpIsHeldUpIsDecidedWithoutIt) {
    controller.reset();
    std::mutex mutex;
    std::condition_variable changed;
    bool heldUp = false, released = false, releasedLate = false;
    const auto testThread = std::this_thread::get_id();
    watched->onSources = [&] {
        if (std::this_thread::get_id() == testThread) return;
        std::unique_lock lock(mutex);
        heldUp = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    // Let go after a while at the latest: a word end that waits for the warm-up fails rather than hangs.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; })) return;
        released = releasedLate = true;
        changed.notify_all();
    });
    const auto worker = std::make_shared<SerialQueue>("ru.tekstush.test-typing");
    const auto releaseAll = [&] {
        {
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
        watchdog.join();
        worker->sync([] {});
        watched->onSources = {};
    };
    controller = makeSession({}, worker);
    controller->start();
    const bool warming = [&] {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return heldUp; });
    }();
    if (!warming) {
        releaseAll();
        FAIL() << "no warm-up on the worker";
    }

    typeKeys(u"ghbdtn ");
    releaseAll();
    settle();
    EXPECT_FALSE(releasedLate) << "the word end waited for the warm-up";
    EXPECT_EQ(field.text(), u"привет ");
    typeKeys(u"vbh ");
    EXPECT_EQ(field.text(), u"привет мир ");
}

TEST_F(TypingSessionTest, WordEndsByKey) {
    struct Case {
        const char* name;
        std::u16string keys;
        std::uint16_t end;
        std::u16string expected;
    };
    const Case cases[] = {
        {"Space", u"ghbdtn", spaceKey, u"привет "},
        {"Return", u"ghbdtn", returnKey, u"привет\n"},
        // Tab types no character: the word is given up, not corrected.
        {"Tab", u"ghbdtn", tabKey, u"ghbdtn\t"},
    };
    for (const auto& c : cases) {
        switchLayout("us");
        click();
        field = {};
        typeKeys(c.keys);
        press(c.end);
        EXPECT_EQ(field.text(), c.expected) << c.name;
    }
}

TEST_F(TypingSessionTest, AutocorrectionAtSpaceReturnAndAfterPunctuation) {
    switchLayout("ru");
    typeKeys(u"вообщем ", "ru");
    EXPECT_EQ(field.text(), u"в общем ");
    typeKeys(u"вообщем,", "ru");
    press(spaceKey);
    EXPECT_EQ(field.text(), u"в общем в общем, ");
    typeKeys(u"вообщем", "ru");
    press(returnKey);
    EXPECT_EQ(field.text(), u"в общем в общем, в общем\n");
    // No undo waits after a line break.
    EXPECT_FALSE(controller->pendingUndo());
}

TEST_F(TypingSessionTest, BackspaceRightAfterACorrectionGivesTheTypedTextBack) {
    switchLayout("ru");
    typeKeys(u"вообщем ", "ru");
    ASSERT_EQ(field.text(), u"в общем ");
    EXPECT_EQ(press(backspaceKey), TapDecision::swallow);
    EXPECT_EQ(field.text(), u"вообщем ");
    // The second Backspace deletes as always.
    EXPECT_EQ(press(backspaceKey), TapDecision::pass);
    EXPECT_EQ(field.text(), u"вообщем");

    // Any other key first: Backspace is not held.
    field = {};
    click();
    typeKeys(u"вообщем ", "ru");
    typeKeys(u"к", "ru");
    EXPECT_EQ(press(backspaceKey), TapDecision::pass);
    EXPECT_EQ(field.text(), u"в общем ");
}

TEST_F(TypingSessionTest, BackspaceTheMomentTheCorrectionGoesOutIsItsUndo) {
    // The user presses Backspace as the corrected text appears, before the main thread has finished with the
    // word end: the key is held and undoes the correction. A Space no grab took (a program typing it through
    // a spare keycode) has its fix typed by the main thread itself.
    struct Case {
        const char* name;
        std::string layout;
        std::u16string keys;
        bool spaceGrabbed;
    };
    const Case cases[] = {
        {"autocorrection", "ru", u"вообщем", true},
        {"autocorrection, Space not held", "ru", u"вообщем", false},
        {"wrong layout and autocorrection", "us", u"djj,otv", true},  // вообщем on the US keys
        {"wrong layout and autocorrection, Space not held", "us", u"djj,otv", false},
    };
    for (const auto& c : cases) {
        switchLayout(c.layout);
        click();
        field = {};
        typeKeys(c.keys, c.layout);
        if (!c.spaceGrabbed) taps->ungrabbedKeys = {spaceKey};

        std::thread user;
        std::atomic<bool> armed{true}, done{false};
        std::atomic<TapDecision> backspace{TapDecision::swallow};
        const int waitingBefore = wait->othersWaiting;
        keys->onPost = [&](const std::vector<SyntheticKeyEvent>&) {
            if (!armed.exchange(false)) return;
            // The correction reaches the field, and the tap hears its keys go by; then the user presses.
            applyPosted();
            user = std::thread([&] {
                InputEvent event;
                event.type = InputEventType::keyDown;
                event.keyCode = backspaceKey;
                event.timestamp = clock->uptime();
                backspace = taps->send(event);
                done = true;
            });
            // The key has reached the tap: held and waiting for the main thread, or gone on.
            for (int i = 0; i < 5000 && !done && wait->othersWaiting == waitingBefore; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        press(spaceKey, false, 0, false);
        main->runUntilIdle();
        const bool pressed = user.joinable();
        if (pressed) user.join();
        keys->onPost = {};
        taps->ungrabbedKeys.clear();
        ASSERT_TRUE(pressed) << c.name;
        applyPosted();
        if (backspace == TapDecision::pass) field.apply({{backspaceKey, true, 0, u"", 0}});
        settle();
        EXPECT_EQ(backspace, TapDecision::swallow) << c.name;
        EXPECT_EQ(field.text(), u"вообщем ") << c.name;
        EXPECT_FALSE(controller->pendingUndo()) << c.name;
    }
}

TEST_F(TypingSessionTest, AWordEndGivesWayToTheNextKey) {
    // The Space waits for its word end; a key pressed meanwhile waits behind it and would land before a
    // retype: the Space goes on unchanged and nothing is typed or pasted. The layout stays the one typed in.
    struct Case {
        const char* name;
        std::string layout;
        std::u16string word;
        std::function<void(TypingSessionTest&)> before;
        std::u16string expected;
        std::string layoutAfter;
    };
    const Case cases[] = {
        {"wrong layout", "us", u"ghbdtn", {}, u"ghbdtn d", "us"},
        {"autocorrection", "ru", u"вообщем", {}, u"вообщем в", "ru"},
        {"snippet", "us", u"sig", [](TypingSessionTest& t) { t.useSnippet(u"sig", u"Best,\nMe"); }, u"sig d", "us"},
    };
    for (const auto& c : cases) {
        switchLayout(c.layout);
        click();
        field = {};
        if (c.before) c.before(*this);
        typeKeys(c.word, c.layout);
        wait->meanwhile = [this] { taps->taps.front()->lastKeyPressTime = clock->uptime() + 0.01; };
        EXPECT_EQ(press(spaceKey), TapDecision::pass) << c.name;
        wait->meanwhile = {};
        press(2);
        EXPECT_EQ(field.text(), c.expected) << c.name;
        EXPECT_TRUE(pasted.empty()) << c.name;
        EXPECT_TRUE(keys->posted().empty()) << c.name;
        EXPECT_EQ(keyboard->currentSourceID(), c.layoutAfter) << c.name;
        EXPECT_FALSE(controller->pendingUndo()) << c.name;
        EXPECT_FALSE(controller->lastConversion()) << c.name;
    }
}

TEST_F(TypingSessionTest, TheLogAndTheLayoutSayWhatCameOfTheRetype) {
    // A held key's retype is decided before it goes out: what the log says and the layout switched to hold
    // only once it went out, and a retype left out leaves the layout as the user typed in.
    struct Case {
        const char* name;
        std::uint16_t end;
        bool held, keyAfter;
        std::u16string expected;
        const char* said;  // none: no line says it was retyped
        std::string layoutAfter;
    };
    const Case cases[] = {
        {"held Space", spaceKey, true, false, u"привет ", "Retyped 7 characters, layout ru", "ru"},
        {"held Space, a key came", spaceKey, true, true, u"ghbdtn ", nullptr, "us"},
        {"held Return", returnKey, true, false, u"привет\n", "Retyped 6 characters before a line break", "ru"},
        {"held Return, a key came", returnKey, true, true, u"ghbdtn\n", nullptr, "us"},
        {"Space no grab took, a key came", spaceKey, false, true, u"ghbdtn ", nullptr, "us"},
    };
    auto log = std::make_shared<CapturingLogSink>();
    setLogSink(log);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switchLayout("us");
        click();
        field = {};
        typeKeys(u"ghbdtn");
        const std::size_t logged = log->entries().size();
        auto& tap = *taps->taps.front();
        if (c.held && c.keyAfter) wait->meanwhile = [&] { tap.lastKeyPressTime = clock->uptime() + 0.01; };
        if (!c.held) taps->ungrabbedKeys = {c.end};
        press(c.end, false, 0, false);
        // A held key goes on only once the layout is back: the keys that waited behind it come out in it.
        if (c.held) {
            EXPECT_EQ(keyboard->currentSourceID(), c.layoutAfter);
        }
        if (!c.held && c.keyAfter) tap.lastKeyPressTime = clock->uptime() + 0.01;
        settle();
        wait->meanwhile = {};
        taps->ungrabbedKeys.clear();
        EXPECT_EQ(field.text(), c.expected);
        EXPECT_EQ(keyboard->currentSourceID(), c.layoutAfter);
        std::vector<std::string> retyped;
        const auto entries = log->entries();
        for (std::size_t i = logged; i < entries.size(); ++i)
            if (entries[i].message.starts_with("Retyp")) retyped.push_back(entries[i].message);
        EXPECT_EQ(retyped, c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
    }
    setLogSink(nullptr);
}

TEST_F(TypingSessionTest, CapsLockGoesOffOnlyWithTheRetypeThatUndoesItsText) {
    // A word typed with Caps Lock on and Shift on its first letter is retyped in its case. Caps Lock goes off
    // right before that retype goes out, so that its keys and those after it, waiting behind a held key,
    // meet the lock off; a key that came meanwhile leaves the retype out and the lock as it was, never touched.
    struct Case {
        const char* name;
        std::string layout;
        std::u16string word;  // as meant; typed with Caps Lock on and Shift on its first letter
        std::uint16_t end;
        bool held, keyAfter;
        std::u16string expected;
    };
    const Case cases[] = {
        {"held Space", "us", u"Hello", spaceKey, true, false, u"Hello "},
        {"held Space, a key came", "us", u"Hello", spaceKey, true, true, u"hELLO "},
        {"held Return", "us", u"Hello", returnKey, true, false, u"Hello\n"},
        {"held Return, a key came", "us", u"Hello", returnKey, true, true, u"hELLO\n"},
        {"Space no grab took", "us", u"Hello", spaceKey, false, false, u"Hello "},
        {"Space no grab took, a key came", "us", u"Hello", spaceKey, false, true, u"hELLO "},
    };
    const auto meant = [&](const Case& c) {
        std::vector<TypedKey> keys;
        for (char16_t letter : c.word)
            keys.push_back(layoutOf(c.layout).keysByCharacter().at(std::u16string(1, letter)));
        return keys;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switchLayout(c.layout);
        click();
        field = {};
        capsLock->on = true;
        capsLock->calls = 0;
        capsLock->onCalls = 0;
        const auto keysOfWord = meant(c);
        for (std::size_t i = 0; i < keysOfWord.size(); ++i)
            press(keysOfWord[i].keyCode, i == 0, KeyEventFlags::capsLock);
        auto& tap = *taps->taps.front();
        std::vector<bool> lockedWhilePosting;
        keys->onPost = [&](const std::vector<SyntheticKeyEvent>&) { lockedWhilePosting.push_back(capsLock->on); };
        if (c.held && c.keyAfter) wait->meanwhile = [&] { tap.lastKeyPressTime = clock->uptime() + 0.01; };
        if (!c.held) taps->ungrabbedKeys = {c.end};
        press(c.end, false, KeyEventFlags::capsLock, false);
        if (!c.held && c.keyAfter) tap.lastKeyPressTime = clock->uptime() + 0.01;
        settle();
        wait->meanwhile = {};
        taps->ungrabbedKeys.clear();
        keys->onPost = {};
        EXPECT_EQ(field.text(), c.expected);
        EXPECT_EQ(capsLock->on, c.keyAfter);
        EXPECT_EQ(capsLock->onCalls, 0);
        EXPECT_EQ(lockedWhilePosting, c.keyAfter ? std::vector<bool>{} : std::vector<bool>{false});
    }
}

TEST_F(TypingSessionTest, ARetypeThatCouldNotBeTypedIsNotTakenAsDone) {
    // Nothing can be typed (the keyboard poster is gone): the word stays as typed, and neither an undo
    // nor a later revert may act on a conversion that never happened.
    struct Case {
        const char* name;
        std::string layout;
        std::u16string typed;
    };
    const Case cases[] = {
        {"wrong layout", "us", u"ghbdtn "},
        {"autocorrection", "ru", u"вообщем "},
    };
    keys->setAvailable(false);
    for (const auto& c : cases) {
        switchLayout(c.layout);
        click();
        field = {};
        typeKeys(c.typed, c.layout);
        EXPECT_EQ(field.text(), c.typed) << c.name;
        EXPECT_FALSE(controller->lastConversion()) << c.name;
        EXPECT_FALSE(controller->pendingUndo()) << c.name;
        EXPECT_EQ(press(backspaceKey), TapDecision::pass) << c.name;
        EXPECT_EQ(field.text(), c.typed.substr(0, c.typed.size() - 1)) << c.name;
    }
}

TEST_F(TypingSessionTest, AWordEndWhoseSpaceWentOnIsRetypedOnlyWhileNoKeyCameAfter) {
    // No grab took the Space (a program typing it through a spare keycode): the main thread retypes behind
    // it, with the keyboard held from its last look on. A key pressed after the Space is in the field
    // already, and the retype's deletions would take it: the word stays as typed.
    struct Case {
        const char* name;
        bool keyAfter, keyboardHeld;
        std::u16string expected;
    };
    const Case cases[] = {
        {"nothing after", false, true, u"привет "},
        {"a key after", true, true, u"ghbdtn "},
        {"the keyboard cannot be held", false, false, u"ghbdtn "},
    };
    for (const auto& c : cases) {
        switchLayout("us");
        click();
        field = {};
        const std::size_t postedBefore = keys->posted().size();
        auto& tap = *taps->taps.front();
        tap.holdsKeyboard = c.keyboardHeld;
        tap.keyboardHolds.clear();
        tap.released.clear();
        typeKeys(u"ghbdtn");
        taps->ungrabbedKeys = {spaceKey};
        EXPECT_EQ(press(spaceKey, false, 0, false), TapDecision::pass) << c.name;
        taps->ungrabbedKeys.clear();
        if (c.keyAfter) tap.lastKeyPressTime = clock->uptime() + 0.01;
        settle();
        EXPECT_EQ(field.text(), c.expected) << c.name;
        EXPECT_EQ(keys->posted().size() == postedBefore, c.expected == u"ghbdtn ") << c.name;
        // The keyboard goes back whatever came of it.
        EXPECT_EQ(tap.keyboardHolds.size(), c.keyboardHeld ? 1u : 0u) << c.name;
        EXPECT_EQ(tap.released.size(), c.keyboardHeld ? 1u : 0u) << c.name;
        EXPECT_EQ(controller->lastConversion().has_value(), c.expected == u"привет ") << c.name;
    }
    taps->taps.front()->holdsKeyboard = true;
}

TEST_F(TypingSessionTest, ASpaceThatWentOnAfterTheWaitIsNotRetyped) {
    // The main thread was too busy to answer in time: the Space went on, and the word end comes too late
    // to retype around it.
    typeKeys(u"ghbdtn");
    wait->mainIsBusy = true;
    EXPECT_EQ(press(spaceKey, false, 0, false), TapDecision::pass);
    wait->mainIsBusy = false;
    settle();
    EXPECT_EQ(field.text(), u"ghbdtn ");
    EXPECT_TRUE(keys->posted().empty());
    EXPECT_EQ(keyboard->currentSourceID(), "us");
    EXPECT_EQ(controller->tracker().finishedWords.size(), 1u);
}

TEST_F(TypingSessionTest, ARetypeDecidedAfterTheSpaceWentOnSwitchesNoLayout) {
    // The main thread had begun to decide when the Space's wait ran out: the Space went on, the keys after it
    // come out as typed, and the decision that follows switches nothing, not even for a moment.
    typeKeys(u"ghbdtn");
    std::vector<std::string> selected;
    keyboard->onSelect = [&](const std::string& id) { selected.push_back(id); };
    std::mutex gate;
    std::unique_lock closed(gate);
    std::atomic<bool> deciding{false};
    onLookUp = [&] {
        deciding = true;
        std::lock_guard slow(gate);
    };
    std::thread mainThread;
    wait->mainIsBusy = true;
    wait->meanwhile = [&] {
        mainThread = std::thread([&] { main->runUntilIdle(); });
        while (!deciding) std::this_thread::yield();
    };
    EXPECT_EQ(press(spaceKey, false, 0, false), TapDecision::pass);
    closed.unlock();
    mainThread.join();
    wait->mainIsBusy = false;
    wait->meanwhile = {};
    onLookUp = {};
    settle();
    keyboard->onSelect = {};
    EXPECT_EQ(field.text(), u"ghbdtn ");
    EXPECT_TRUE(keys->posted().empty());
    EXPECT_EQ(selected, std::vector<std::string>{});
    EXPECT_EQ(keyboard->currentSourceID(), "us");
    EXPECT_FALSE(controller->lastConversion());
    // The next word is tracked in the layout it is typed in.
    typeKeys(u"ghbdtn ");
    EXPECT_EQ(field.text(), u"ghbdtn привет ");
}

TEST_F(TypingSessionTest, ALayoutSwitchKeyPressedRightAfterTheSpaceKeepsItsEffect) {
    // The user toggled the layout right after the Space, while its retype waited: the retype is left out,
    // and the layout ends where the toggle leads from the layout the user typed in.
    typeKeys(u"ghbdtn");
    auto& tap = *taps->taps.front();
    bool toggled = false;
    keyboard->onSelect = [&](const std::string& id) {
        if (id != "ru" || std::exchange(toggled, true)) return;
        keyboard->setCurrentSourceID("us");
        tap.lastKeyPressTime = clock->uptime() + 0.01;
    };
    EXPECT_EQ(press(spaceKey, false, 0, false), TapDecision::pass);
    settle();
    keyboard->onSelect = {};
    EXPECT_EQ(field.text(), u"ghbdtn ");
    EXPECT_TRUE(keys->posted().empty());
    EXPECT_EQ(keyboard->currentSourceID(), "ru");
}

TEST_F(TypingSessionTest, AWordWhoseKeysTheTapDidNotAllHearStaysAsTyped) {
    // After the system stopped the tap a while, the word's beginning may be missing: converting what was
    // heard would leave a word half in each layout.
    struct Row {
        const char* name;
        std::function<void()> stop;
    };
    const Row rows[] = {
        {"the tap hears it was disabled", [&] { taps->disableByTimeout(taps->taps.size() - 1); }},
        // A tap that went off with no report to come (its recording broke): a refresh (the permissions poll) makes
        // it anew, and the keys typed meanwhile were never heard.
        {"the tap is made anew while it stands disabled",
         [&] {
             taps->taps.back()->enabled = false;
             controller->refresh();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        switchLayout("us");
        click();
        field = {};
        applied = keys->posted().size();
        row.stop();
        field.type(u"vbh");  // typed while the tap was stopped
        settle();
        typeKeys(u"ghbdtn ");
        EXPECT_EQ(field.text(), u"vbhghbdtn ");
        EXPECT_EQ(keys->posted().size(), applied);
        EXPECT_EQ(keyboard->currentSourceID(), "us");
        // The next word is heard whole again.
        typeKeys(u"ghbdtn ");
        EXPECT_EQ(field.text(), u"vbhghbdtn привет ");
    }
}

TEST_F(TypingSessionTest, AWordLeftUntrackedStaysSoAcrossALayoutSwitch) {
    // Its end would otherwise correct the letters typed after the switch as a word of their own.
    for (const bool missed : {true, false}) {
        SCOPED_TRACE(missed ? "keys missed" : "too long for a word");
        switchLayout("us");
        click();
        field = {};
        std::u16string start = u"vbh";
        if (missed) {
            taps->disableByTimeout(0);
            field.type(start);
            settle();
        } else {
            start = std::u16string(TypingTracker::maximumWordKeys + 1, u'a');
            typeKeys(start);
        }
        switchLayout("ru");
        typeKeys(u"вообщем ", "ru");
        EXPECT_EQ(field.text(), start + u"вообщем ");
        EXPECT_FALSE(controller->tracker().isWordUntracked) << "the next word is heard again";
    }
}

TEST_F(TypingSessionTest, StagesComeInOrder) {
    // A snippet's abbreviation wins over the wrong-layout fix of the same keys; the abbreviation and its
    // space go before the paste.
    useSnippet(u"ghbdtn", u"Привет!\nКак дела?");
    typeKeys(u"ghbdtn ");
    EXPECT_EQ(field.text(), u"");
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0], u"Привет!\nКак дела? ");
    EXPECT_EQ(keyboard->currentSourceID(), "us");

    // The wrong-layout fix comes before autocorrection and carries it: the converted word is autocorrected
    // in the target layout, and Backspace undoes only that.
    useSnippet(u"zzz", u"x\ny");
    field = {};
    click();
    typeKeys(u"djj,otv ");  // вообщем on the US keys
    EXPECT_EQ(field.text(), u"в общем ");
    EXPECT_EQ(keyboard->currentSourceID(), "ru");
    ASSERT_TRUE(controller->lastConversion());
    EXPECT_TRUE(controller->lastConversion()->isAutocorrected);
    press(backspaceKey);
    EXPECT_EQ(field.text(), u"вообщем ");
    EXPECT_EQ(keyboard->currentSourceID(), "ru");
}

// Each typing feature is one handler that works as the only one in the list: none leans on another.
TEST_F(TypingSessionTest, EachHandlerWorksAsTheOnlyOneInTheList) {
    using Learned = std::vector<std::pair<std::u16string, bool>>;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TypingHandler>(TypingSession&)> make;
        std::string layout;
        std::function<void(TypingSessionTest&)> use;  // types, and checks what it cares for besides the field
        std::u16string expected;                      // the field, with its caret
    };
    const Case cases[] = {
        {"snippet expansion", [](TypingSession& s) { return std::make_unique<SnippetHandler>(s); }, "us",
         [](TypingSessionTest& t) {
             t.useSnippet(u"sig", u"Best,\nMe");
             t.typeKeys(u"sig ");
             EXPECT_EQ(t.pasted, (std::vector<std::u16string>{u"Best,\nMe "}));
         },
         u"|"},
        {"layout fix", [](TypingSession& s) { return std::make_unique<LayoutFixHandler>(s); }, "us",
         [](TypingSessionTest& t) {
             t.typeKeys(u"ghbdtn ");
             EXPECT_EQ(t.keyboard->currentSourceID(), "ru");
         },
         u"привет |"},
        {"autocorrection and its undo", [](TypingSession& s) { return std::make_unique<AutocorrectionHandler>(s); },
         "ru",
         [](TypingSessionTest& t) {
             t.typeKeys(u"вообщем ", "ru");
             EXPECT_EQ(t.field.text(), u"в общем ");
             EXPECT_EQ(t.press(backspaceKey), TapDecision::swallow);
         },
         u"вообщем |"},
        {"auto pairs", [](TypingSession& s) { return std::make_unique<AutoPairsHandler>(s); }, "us",
         [](TypingSessionTest& t) {
             t.settings->autoPairsEnabled.set(true);
             t.settle();
             t.typeKeys(u"(x");
         },
         u"(x|)"},
        {"suggestion acceptance", [](TypingSession& s) { return std::make_unique<SuggestionHandler>(s); }, "ru",
         [](TypingSessionTest& t) {
             t.settings->suggestionsEnabled.set(true);
             t.typeKeys(u"приве", "ru");
             t.suggestions->show({{u"приве", u"т", SuggestionSource::dictionary}});
             EXPECT_EQ(t.press(tabKey), TapDecision::swallow);
         },
         u"привет|"},
        {"learning", [](TypingSession& s) { return std::make_unique<LearningHandler>(s); }, "ru",
         [](TypingSessionTest& t) {
             t.settings->suggestionsEnabled.set(true);
             t.typeKeys(u"кот ест ", "ru");
             EXPECT_EQ(t.suggestions->learned, (Learned{{u"кот", false}, {u"ест", true}}));
         },
         u"кот ест |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller = makeSession([&](TypingSession& session) {
            TypingSession::Handlers list;
            list.push_back(c.make(session));
            return list;
        });
        controller->start();
        switchLayout(c.layout);
        click();
        field = {};
        pasted.clear();
        suggestions->learned.clear();
        c.use(*this);
        EXPECT_EQ(field.withCaret(), c.expected);
    }
}

TEST_F(TypingSessionTest, ShortWordBeforeIsConvertedWithTheWord) {
    // "на" on the US keys is "yf", a short Russian word.
    typeKeys(u"yf ghbdtn ");
    EXPECT_EQ(field.text(), u"на привет ");
    // Both words now read in Russian: the tracker keeps the two it converted.
    EXPECT_EQ(controller->tracker().finishedWords.size(), 2u);
}

TEST_F(TypingSessionTest, TheHotKeyConvertsTheWordAndTogglesBack) {
    settings->layoutSwitchEnabled.set(false);  // only by hand
    settings->layoutSwitchHotKey.set(HotKey{lKey, {HotKeyModifiers::super | HotKeyModifiers::alt}});
    settle();
    typeKeys(u"ghbdtn");
    EXPECT_EQ(field.text(), u"ghbdtn");
    // The hot key itself is not typing: the word stays tracked.
    press(lKey, false, KeyEventFlags::super | KeyEventFlags::alt);
    EXPECT_EQ(controller->tracker().word.size(), 6u);
    controller->convertManually();
    settle();
    EXPECT_EQ(field.text(), u"привет");
    EXPECT_EQ(keyboard->currentSourceID(), "ru");
    controller->convertManually();
    settle();
    EXPECT_EQ(field.text(), u"ghbdtn");
    EXPECT_EQ(keyboard->currentSourceID(), "us");
    controller->convertManually();
    settle();
    EXPECT_EQ(field.text(), u"привет");

    // After Space: the last finished word with its space.
    field = {};
    click();
    switchLayout("us");
    typeKeys(u"ntcn ");
    controller->convertManually();
    settle();
    EXPECT_EQ(field.text(), u"тест ");
    EXPECT_TRUE(repeated.empty());
    EXPECT_EQ(beeps, 0);
}

TEST_F(TypingSessionTest, TheHotKeySaysItRetypedOnlyOnceItsKeysWentOut) {
    // The hot key's keys go out from the probe queue, once the hot key is let go.
    settings->layoutSwitchHotKey.set(HotKey{lKey, {HotKeyModifiers::super | HotKeyModifiers::alt}});
    auto log = std::make_shared<CapturingLogSink>();
    setLogSink(log);
    std::size_t logged = 0;
    const auto retyped = [&] {
        std::vector<std::string> lines;
        const auto entries = log->entries();
        for (std::size_t i = logged; i < entries.size(); ++i)
            if (entries[i].message.starts_with("Retyped")) lines.push_back(entries[i].message);
        return lines;
    };
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available ? "posted" : "the poster is gone");
        switchLayout("us");
        click();
        field = {};
        logged = log->entries().size();
        keys->setAvailable(available);
        typeKeys(u"ghbdtn");
        controller->convertManually();
        main->runUntilIdle();
        EXPECT_EQ(retyped(), std::vector<std::string>{});
        settle();
        EXPECT_EQ(retyped(),
                  available ? std::vector<std::string>{"Retyped 6 characters, layout ru"} : std::vector<std::string>{});
    }
    keys->setAvailable(true);
    // Its undo by the hot key again, too.
    const auto undone = [&] {
        const auto entries = log->entries();
        return std::any_of(entries.begin() + std::ptrdiff_t(logged), entries.end(),
                           [](const auto& entry) { return entry.message == "Correction undone"; });
    };
    switchLayout("us");
    click();
    field = {};
    typeKeys(u"ghbdtn");
    controller->convertManually();
    settle();
    logged = log->entries().size();
    controller->convertManually();
    main->runUntilIdle();
    EXPECT_FALSE(undone());
    settle();
    EXPECT_TRUE(undone());
    EXPECT_EQ(retyped(), std::vector<std::string>{"Retyped 6 characters, layout us"});
    setLogSink(nullptr);
}

TEST_F(TypingSessionTest, TheHotKeyConvertsASelectionWhenNothingWasTyped) {
    selection->live = LiveSelection{editorPID, u"ghbdtn vbh"};
    controller->convertManually();
    settle();
    ASSERT_EQ(clipboard->replaced.size(), 1u);
    EXPECT_EQ(clipboard->replaced[0].first, ClipboardPayload{ClipboardPayload::Text{u"привет мир"}});
    EXPECT_TRUE(clipboard->replaced[0].second);
    EXPECT_EQ(keyboard->currentSourceID(), "ru");

    // The pasted text is no longer selected: pressing again converts it back, and once more converts again.
    selection->live.reset();
    field = {};
    field.type(u"привет мир");
    controller->convertManually();
    settle();
    EXPECT_EQ(field.text(), u"ghbdtn vbh");
    EXPECT_EQ(keyboard->currentSourceID(), "us");
    controller->convertManually();
    settle();
    EXPECT_EQ(field.text(), u"привет мир");
    EXPECT_EQ(keyboard->currentSourceID(), "ru");
    EXPECT_EQ(beeps, 0);

    // Nothing selected anywhere, or the program's own window in front: a beep.
    click();
    controller->convertManually();
    settle();
    EXPECT_EQ(beeps, 1);
    workspace->setFrontmost(ownWindow);
    settle();
    selection->live = LiveSelection{ownPID, u"ghbdtn"};
    controller->convertManually();
    settle();
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(clipboard->replaced.size(), 1u);
}

TEST_F(TypingSessionTest, RepeatedUndosOfTheSameWordAskForAnException) {
    switchLayout("ru");
    for (int i = 0; i < 4; ++i) {
        typeKeys(u"вообщем ", "ru");
        press(backspaceKey);
        typeKeys(u" ", "ru");
    }
    using P = std::pair<WordException, std::u16string>;
    EXPECT_EQ(repeated,
              (std::vector<P>{{WordException::autocorrect, u"вообщем"}, {WordException::autocorrect, u"вообщем"}}));

    // A word on the exception list is not counted; it is not corrected either.
    repeated.clear();
    settings->autocorrectIgnoredWords.set({u"вообщем"});
    for (int i = 0; i < 2; ++i) typeKeys(u"вообщем ", "ru");
    EXPECT_TRUE(repeated.empty());

    // Reverting an automatic layout fix with the hot key counts for the layout list.
    switchLayout("us");
    for (int i = 0; i < 2; ++i) {
        typeKeys(u"ghbdtn ");
        controller->convertManually();
        settle();
        EXPECT_EQ(keyboard->currentSourceID(), "us");
    }
    EXPECT_EQ(repeated, (std::vector<P>{{WordException::layout, u"ghbdtn"}}));
}

TEST_F(TypingSessionTest, AnUndoLeftOutIsNeitherSaidNorCounted) {
    // Backspace right after a fix, with the next key already pressed: the undo is left out and the key
    // deletes as typed, so no undo happened and none counts towards an exception.
    auto log = std::make_shared<CapturingLogSink>();
    setLogSink(log);
    switchLayout("ru");
    for (int i = 0; i < 2; ++i) {
        field = {};
        click();
        typeKeys(u"вообщем ", "ru");
        ASSERT_EQ(field.text(), u"в общем ");
        wait->meanwhile = [this] { taps->taps.front()->lastKeyPressTime = clock->uptime() + 0.01; };
        EXPECT_EQ(press(backspaceKey), TapDecision::pass);
        wait->meanwhile = {};
        settle();
        EXPECT_EQ(field.text(), u"в общем");
    }
    EXPECT_TRUE(repeated.empty());
    for (const auto& entry : log->entries()) EXPECT_NE(entry.message, "Autocorrection undone");
    setLogSink(nullptr);
}

TEST_F(TypingSessionTest, NothingIsRetypedWhereTheGatesSayNo) {
    struct Case {
        const char* name;
        std::function<void(TypingSessionTest&)> set;
        std::u16string rest = u"ghbdtn";  // what is typed after `set`, then a Space, then the same and Return
    };
    const Case cases[] = {
        {"a terminal", [](TypingSessionTest& t) { t.workspace->setFrontmost(terminal); }},
        {"the program's own window", [](TypingSessionTest& t) { t.workspace->setFrontmost(ownWindow); }},
        // A form of the program's own takes the keyboard while the editor stays the active window.
        {"a panel of the program's own has the keyboard", [](TypingSessionTest& t) { t.ownWindows->keyed = true; }},
        {"the fixes off",
         [](TypingSessionTest& t) {
             t.settings->layoutSwitchEnabled.set(false);
             t.settings->autocorrectEnabled.set(false);
         }},
        {"the program off", [](TypingSessionTest& t) { t.settings->isEnabled.set(false); }},
        {"the layout switched in the middle of the word",
         [](TypingSessionTest& t) {
             t.typeKeys(u"gh");
             t.switchLayout("ru");
             t.switchLayout("us");
         },
         u"bdtn"},
    };
    for (const auto& c : cases) {
        ownWindows->keyed = false;
        settings->isEnabled.set(true);
        settings->layoutSwitchEnabled.set(true);
        settings->autocorrectEnabled.set(true);
        workspace->setFrontmost(editor);
        switchLayout("us");
        click();
        field = {};
        const std::size_t before = keys->posted().size();
        c.set(*this);
        settle();
        typeKeys(c.rest + u" " + c.rest);
        press(returnKey);
        EXPECT_EQ(keys->posted().size(), before) << c.name;
        EXPECT_EQ(keyboard->currentSourceID(), "us") << c.name;
    }
}

// What is typed in a terminal is commands: no layout fix, autocorrection, snippet, pair, suggestion or
// learning there, whatever the exclusion lists say (emptied here). A terminal is known by its desktop id,
// by what the workspace found of its window (its desktop entry's categories or its window class), or by
// the focused element's role inside another application.
TEST_F(TypingSessionTest, EveryTypingFeatureLeavesTerminalsAlone) {
    settings->layoutSwitchExcludedBundleIDs.set({});
    settings->autocorrectExcludedBundleIDs.set({});
    settings->autoPairsExcludedBundleIDs.set({});
    settings->suggestionsExcludedBundleIDs.set({});
    settings->suggestionsSkipsCodeApps.set(false);
    settings->autoPairsEnabled.set(true);
    settings->suggestionsEnabled.set(true);
    useSnippet(u"sig", u"Best,\nMe");
    struct Case {
        std::string name;
        RunningApplication application;
        bool focusedRoleIsTerminal = false;
    };
    std::vector<Case> cases;
    // Desktop ids alone, as a window without a desktop entry or a window class that says so gives them.
    for (const char* id : {"debian-xterm", "xterm", "lxterminal", "org.gnome.Terminal", "org.kde.konsole", "konsole",
                           "xfce4-terminal", "mate-terminal", "terminator", "com.gexperts.Tilix", "tilix", "Alacritty",
                           "kitty", "foot", "qterminal", "rxvt-unicode", "urxvt", "st", "stterm"})
        cases.push_back({id, {terminalPID, id, u"Terminal", "", false}});
    // Window classes: the workspace says terminal of an id nobody lists.
    for (const char* windowClass :
         {"XTerm", "Lxterminal", "Gnome-terminal", "konsole", "Xfce4-terminal", "Mate-terminal", "Terminator", "Tilix",
          "Alacritty", "kitty", "foot", "qterminal", "URxvt", "st-256color"})
        cases.push_back({windowClass, {terminalPID, "x-terminal-emulator", u"Terminal", "", true}});
    cases.push_back(
        {"a terminal view in an editor", {terminalPID, "org.gnome.gedit", u"Text Editor", "", false}, true});

    const auto app = accessibility->add("/terminal/app", {});
    const auto screen = accessibility->add("/terminal/screen", {.pid = terminalPID, .terminal = true});
    for (const auto& c : cases) {
        accessibility->setApplication(terminalPID, app, c.focusedRoleIsTerminal ? std::optional(screen) : std::nullopt);
        accessibility->announceFocusMove();
        workspace->setFrontmost(c.application);
        switchLayout("us");
        click();
        field = {};
        suggestions->updates.clear();
        suggestions->learned.clear();
        pasted.clear();
        const std::size_t before = keys->posted().size();
        typeKeys(u"ghbdtn ");  // a word in the wrong layout
        typeKeys(u"sig ");     // a snippet's abbreviation
        typeKeys(u"(");        // an opener
        typeKeys(u"ntcn");
        EXPECT_EQ(press(returnKey), TapDecision::pass) << c.name;
        switchLayout("ru");
        typeKeys(u"вообщем ", "ru");  // a typo autocorrection fixes
        EXPECT_EQ(keys->posted().size(), before) << c.name;
        EXPECT_EQ(field.text(), u"ghbdtn sig (ntcn\nвообщем ") << c.name;
        EXPECT_TRUE(pasted.empty()) << c.name;
        EXPECT_TRUE(suggestions->learned.empty()) << c.name;
        for (const auto& update : suggestions->updates) EXPECT_FALSE(update.context) << c.name;
    }

    // The same keys in an editor: each feature is on, so the cases above show the gate, not the settings.
    accessibility->setApplication(terminalPID, app, std::nullopt);
    workspace->setFrontmost(editor);
    switchLayout("us");
    click();
    field = {};
    suggestions->learned.clear();
    typeKeys(u"ghbdtn ");
    EXPECT_EQ(field.text(), u"привет ");
    switchLayout("us");
    typeKeys(u"sig ");
    EXPECT_EQ(pasted, std::vector<std::u16string>{u"Best,\nMe "});
    click();
    field = {};
    typeKeys(u"(");
    EXPECT_EQ(field.withCaret(), u"(|)");
    EXPECT_FALSE(suggestions->learned.empty());
}

TEST_F(TypingSessionTest, TheTapRunsWhileATypingFeatureIsOn) {
    EXPECT_TRUE(controller->isTapRunning());
    EXPECT_TRUE(state->isTypingTapRunning.peek());
    settings->layoutSwitchEnabled.set(false);
    settings->autocorrectEnabled.set(false);
    settle();
    // The conversion hot key alone keeps it.
    EXPECT_TRUE(controller->isTapRunning());
    settings->layoutSwitchHotKey.set(std::nullopt);
    settle();
    EXPECT_FALSE(controller->isTapRunning());
    EXPECT_FALSE(state->isTypingTapRunning.peek());
    settings->autoPairsEnabled.set(true);
    settle();
    EXPECT_TRUE(controller->isTapRunning());
    controller->stop();
    EXPECT_FALSE(controller->isTapRunning());
    EXPECT_FALSE(state->isTypingTapRunning.peek());
}

// At each start of the tap the log says, once, what is so of the model.
TEST_F(TypingSessionTest, TheTapsStartSaysWhetherTypingHasTheModel) {
    const struct {
        const char* name;
        bool installed, on;
        const char* said;
    } cases[] = {
        {"installed and on", true, true, "Typing uses the language model where its features are on"},
        {"none installed", false, true, "Typing runs without the language model: no usable model is installed"},
        {"none installed, switched off", false, false,
         "Typing runs without the language model: no usable model is installed"},
        {"switched off", true, false, "Typing runs without the language model: it is switched off in the settings"},
    };
    for (const auto& c : cases) {
        controller->stop();
        model->available = c.installed;
        settings->languageModelEnabled.set(c.on);
        const auto log = std::make_shared<CapturingLogSink>();
        setLogSink(log);
        controller->start();
        settle();
        setLogSink(std::make_shared<StderrLogSink>());
        const auto entries = log->entries();
        const auto said = std::count_if(entries.begin(), entries.end(), [](const auto& e) {
            return e.message.find("the language model") != std::string::npos;
        });
        EXPECT_EQ(said, 1) << c.name;
        EXPECT_TRUE(log->contains(c.said)) << c.name;
    }
}

TEST_F(TypingSessionTest, TheModelIsReleasedWhenNoFeatureThatIsOnNeedsIt) {
    model->available = model->loaded = true;
    const struct {
        const char* name;
        std::function<void(AppSettings&, AppState&)> change;
        bool released;
    } cases[] = {
        {"suggestions on", [](AppSettings& s, AppState&) { s.suggestionsEnabled.set(true); }, false},
        {"neural autocorrection alone",
         [](AppSettings& s, AppState&) {
             s.suggestionsEnabled.set(false);
             s.layoutSwitchUsesLanguageModel.set(false);
             s.autocorrectFixesWordChoice.set(true);
         },
         false},
        {"the layout fix over earlier words alone",
         [](AppSettings& s, AppState&) {
             s.suggestionsEnabled.set(false);
             s.autocorrectEnabled.set(false);
             s.layoutSwitchUsesLanguageModel.set(true);
         },
         false},
        {"the model switched off", [](AppSettings& s, AppState&) { s.languageModelEnabled.set(false); }, true},
        {"no feature uses it",
         [](AppSettings& s, AppState&) {
             s.suggestionsEnabled.set(false);
             s.autocorrectEnabled.set(false);
             s.layoutSwitchUsesLanguageModel.set(false);
         },
         true},
        {"the tap stopped", [](AppSettings&, AppState& a) { a.isAccessibilityTrusted.set(false); }, true},
    };
    for (const auto& c : cases) {
        settings->languageModelEnabled.set(true);
        settings->suggestionsEnabled.set(true);
        settings->autocorrectEnabled.set(true);
        settings->layoutSwitchUsesLanguageModel.set(true);
        state->isAccessibilityTrusted.set(true);
        settle();
        model->loaded = true;
        model->unloads = 0;
        c.change(*settings, *state);
        settle();
        controller->refresh();
        EXPECT_EQ(model->unloads > 0, c.released) << c.name;
        EXPECT_EQ(model->loaded, !c.released) << c.name;
    }
}

// A model of no opinion, as the service's runtime loads it.
class SilentModel final : public ServedLanguageModel {
public:
    Result<Scores> scores(std::u16string_view, const std::vector<std::u16string>&) override { return Scores{}; }
    Result<Scores> continuationScores(std::u16string_view, const std::vector<std::u16string>&, bool, int) override {
        return Scores{};
    }
    Result<std::vector<std::optional<std::vector<double>>>> sequenceScores(
        const std::vector<std::u16string>& texts) override {
        return std::vector<std::optional<std::vector<double>>>(texts.size());
    }
    Result<std::vector<LanguageModel::Guess>> nextWords(std::u16string_view, int, int) override {
        return std::vector<LanguageModel::Guess>{};
    }
    Result<std::vector<std::u16string>> phrase(std::u16string_view, std::u16string_view, int, double) override {
        return std::vector<std::u16string>{};
    }
    Result<Scores> completions(std::u16string_view, std::u16string_view, int, int, int) override { return Scores{}; }
};

// The program's own model service, its runtime a fake: nothing loads the model before a feature that is on asks at a
// word end, and switching the last such feature off lets it go.
TEST_F(TypingSessionTest, TheModelServiceLoadsForAWordEndAndLetsGoWhenNoFeatureThatIsOnNeedsIt) {
    ManualQueue modelQueue(clock.get());
    int loads = 0;
    const auto service = QueuedLanguageModelService::create(
        std::filesystem::path("/models/ru"),
        [&loads](const std::filesystem::path&) -> Result<std::unique_ptr<ServedLanguageModel>> {
            ++loads;
            return std::unique_ptr<ServedLanguageModel>(std::make_unique<SilentModel>());
        },
        modelQueue, *main, *clock, nullptr);
    languageModel = service;
    settings->suggestionsEnabled.set(false);
    settings->layoutSwitchUsesLanguageModel.set(false);
    settings->autocorrectFixesWordChoice.set(true);
    controller = makeSession();
    controller->start();
    checker->known["ru"].insert({u"он", u"учиться", u"хорошо"});
    switchLayout("ru");
    click();
    settle();
    modelQueue.runUntilIdle();
    EXPECT_EQ(loads, 0) << "the start loads nothing";

    typeKeys(u"он учиться ", "ru");
    modelQueue.runUntilIdle();
    EXPECT_TRUE(service->isLoaded());
    EXPECT_EQ(loads, 1);

    settings->autocorrectEnabled.set(false);
    settle();
    modelQueue.runUntilIdle();
    EXPECT_FALSE(service->isLoaded()) << "no feature that is on needs it";
    typeKeys(u"хорошо ", "ru");
    modelQueue.runUntilIdle();
    EXPECT_EQ(loads, 1) << "a word end of no such feature loads nothing";
    // The session goes before the queue its service works on.
    controller.reset();
}

TEST_F(TypingSessionTest, SuggestionsSwitchedOffAreResetAndWhatTheFeaturesReadIsPreloadedOnce) {
    // Autocorrection restores ё from the start.
    ASSERT_EQ(preloads, (std::vector<TypingSession::Preloads>{{false, false, true}}));
    preloads.clear();
    settings->languageModelEnabled.set(false);
    settings->suggestionsEnabled.set(true);
    settle();
    ASSERT_EQ(preloads.size(), 1u);
    EXPECT_EQ(preloads.back(), (TypingSession::Preloads{true, false, false}));
    settings->languageModelEnabled.set(true);
    settle();
    ASSERT_EQ(preloads.size(), 2u);
    EXPECT_EQ(preloads.back(), (TypingSession::Preloads{false, true, false}));
    controller->refresh();
    settings->autocorrectRestoresYoByContext.set(true);
    settle();
    EXPECT_EQ(preloads.size(), 2u);

    suggestions->show({Suggestion{u"привет"}});
    const int resets = suggestions->resets;
    settings->suggestionsEnabled.set(false);
    settle();
    EXPECT_GT(suggestions->resets, resets);
    EXPECT_TRUE(suggestions->shown.empty());
}

TEST_F(TypingSessionTest, AWordChoiceAtAWordEndTakesTheModelsPreferredForm) {
    checker->known["ru"].insert({u"он", u"учиться", u"учится", u"хорошо"});
    model->available = model->loaded = true;
    model->table = {{u" учится хорошо", -1.0}, {u" учиться хорошо", -9.0}};
    settings->autocorrectFixesWordChoice.set(true);
    switchLayout("ru");
    const struct {
        const char* name;
        std::function<void()> setUp;
        std::u16string expected;
    } cases[] = {
        {"the model on", [] {}, u"он учится хорошо "},
        {"the model switched off", [this] { settings->languageModelEnabled.set(false); }, u"он учиться хорошо "},
        {"no model installed", [this] { model->available = false; }, u"он учиться хорошо "},
    };
    for (const auto& c : cases) {
        settings->languageModelEnabled.set(true);
        model->available = true;
        model->questions.clear();
        c.setUp();
        settle();
        click();
        field = {};
        typeKeys(u"он учиться хорошо ", "ru");
        EXPECT_EQ(field.text(), c.expected) << c.name;
    }
    // The model read the sentence before the weighed word, within the word end's budget.
    settings->languageModelEnabled.set(true);
    model->available = true;
    model->questions.clear();
    settle();
    click();
    typeKeys(u"он учиться хорошо ", "ru");
    const auto asked = std::find_if(model->questions.begin(), model->questions.end(), [](const auto& q) {
        return std::find(q.texts.begin(), q.texts.end(), u" учится хорошо") != q.texts.end();
    });
    ASSERT_NE(asked, model->questions.end());
    EXPECT_EQ(asked->context, u"он");
    EXPECT_DOUBLE_EQ(asked->timeout, 0.08);
}

// ё where it changes the meaning is the model's to choose, as the typing goes: never without the model.
TEST_F(TypingSessionTest, YoWhereItChangesTheMeaningIsTheModelsChoiceAtAWordEnd) {
    const YoDictionary homographs(u"всё\n");  // the words whose ё changes the meaning
    controller->useSpelling(std::make_shared<SystemSpelling>(checker, LemmaTagger{}, std::vector<std::u16string>{}),
                            nullptr, &homographs);
    checker->known["ru"].insert({u"я", u"все", u"всё", u"знаю"});
    model->available = model->loaded = true;
    settings->autocorrectFixesWordChoice.set(false);
    switchLayout("ru");
    const struct {
        const char* name;
        std::map<std::u16string, double> scores;
        std::function<void()> setUp;
        std::u16string expected;
    } cases[] = {
        {"the model prefers ё", {{u" всё знаю", -1.0}, {u" все знаю", -9.0}}, [] {}, u"я всё знаю "},
        {"ё a little behind", {{u" всё знаю", -5.5}, {u" все знаю", -5.0}}, [] {}, u"я всё знаю "},
        {"ё far behind", {{u" всё знаю", -9.0}, {u" все знаю", -1.0}}, [] {}, u"я все знаю "},
        {"the rule switched off",
         {{u" всё знаю", -1.0}, {u" все знаю", -9.0}},
         [this] { settings->autocorrectRestoresYoByContext.set(false); },
         u"я все знаю "},
        {"the model switched off",
         {{u" всё знаю", -1.0}, {u" все знаю", -9.0}},
         [this] { settings->languageModelEnabled.set(false); },
         u"я все знаю "},
        {"no model installed",
         {{u" всё знаю", -1.0}, {u" все знаю", -9.0}},
         [this] { model->available = false; },
         u"я все знаю "},
    };
    for (const auto& c : cases) {
        settings->languageModelEnabled.set(true);
        settings->autocorrectRestoresYoByContext.set(true);
        model->available = true;
        model->table = c.scores;
        c.setUp();
        settle();
        click();
        field = {};
        typeKeys(u"я все знаю ", "ru");
        EXPECT_EQ(field.text(), c.expected) << c.name;
    }
    controller.reset();
}

// The comma before a conjunction is the model's as well: the session gives it to every rule that asks.
TEST_F(TypingSessionTest, ACommaBeforeAConjunctionGoesInWhereTheModelPrefersIt) {
    checker->known["ru"].insert({u"я", u"думаю", u"что"});
    model->available = model->loaded = true;
    model->table = {{u", что", -2.0}, {u" что", -4.0}};
    settings->autocorrectAddsCommas.set(true);
    switchLayout("ru");
    for (const bool modelOn : {true, false}) {
        settings->languageModelEnabled.set(modelOn);
        settle();
        click();
        field = {};
        typeKeys(u"я думаю что ", "ru");
        EXPECT_EQ(field.text(), modelOn ? u"я думаю, что " : u"я думаю что ") << modelOn;
    }
}

TEST_F(TypingSessionTest, TheLayoutFixReachesBackOverAnEarlierWordTheModelPrefersConverted) {
    model->available = model->loaded = true;
    model->table = {{u" еру привет", -2.0}, {u" the привет", -9.0}};
    const struct {
        const char* name;
        std::function<void()> setUp;
        std::u16string expected;
    } cases[] = {
        {"the model on", [] {}, u"еру привет "},
        {"its use by the layout fix switched off", [this] { settings->layoutSwitchUsesLanguageModel.set(false); },
         u"the привет "},
        {"the model switched off", [this] { settings->languageModelEnabled.set(false); }, u"the привет "},
        {"the model not loaded yet", [this] { model->loaded = false; }, u"the привет "},
        {"a margin under 4", [this] { model->table[u" the привет"] = -5.5; }, u"the привет "},
    };
    for (const auto& c : cases) {
        settings->languageModelEnabled.set(true);
        settings->layoutSwitchUsesLanguageModel.set(true);
        model->loaded = true;
        model->table[u" the привет"] = -9.0;
        model->warmUps = 0;
        c.setUp();
        settle();
        switchLayout("us");
        click();
        field = {};
        typeKeys(u"the ghbdtn ");
        EXPECT_EQ(field.text(), c.expected) << c.name;
    }
    // A word end never waits for a load: it asks for one.
    settings->autocorrectEnabled.set(false);
    settle();
    model->loaded = false;
    model->warmUps = 0;
    switchLayout("us");
    click();
    typeKeys(u"the ghbdtn ");
    EXPECT_GT(model->warmUps, 0);
}

TEST_F(TypingSessionTest, CapsLockAndClicksForgetThePendingUndo) {
    switchLayout("ru");
    for (const bool byClick : {false, true}) {
        typeKeys(u"вообщем ", "ru");
        ASSERT_TRUE(controller->pendingUndo());
        if (byClick) {
            click();
        } else {
            InputEvent event;
            event.type = InputEventType::flagsChanged;
            event.keyCode = capsLockKey;
            taps->send(event);
            settle();
        }
        EXPECT_FALSE(controller->pendingUndo());
        EXPECT_TRUE(controller->tracker().finishedWords.empty());
        EXPECT_EQ(press(backspaceKey), TapDecision::pass);
    }
}

TEST_F(TypingSessionTest, PairsWhileTyping) {
    settings->autoPairsEnabled.set(true);
    settle();
    struct Case {
        const char* name;
        std::u16string typed;  // "<" stands for Backspace
        std::u16string expected;
    };
    const Case cases[] = {
        {"an opener gets its closer, the caret between", u"(", u"(|)"},
        {"the closer typed steps over the pending one", u"(x)", u"(x)|"},
        {"Backspace in the empty pair deletes both", u"a(<", u"a|"},
        {"Backspace after a character inside deletes only that", u"(x<", u"(|)"},
        {"nested pairs close in order", u"([x])", u"([x])|"},
        {"a quote opens after a space", u"a \"", u"a \"|\""},
        {"a quote right after a letter stays single", u"a\"", u"a\"|"},
        // The third backtick: a fence above and below an empty line, the caret on it.
        {"the third backtick types a code fence", u"```", u"```\n|\n```"},
    };
    for (const auto& c : cases) {
        switchLayout("us");
        click();
        field = {};
        for (char16_t ch : c.typed) {
            if (ch == u'<') {
                press(backspaceKey);
                continue;
            }
            const auto key = layoutOf("us").keysByCharacter().at(std::u16string(1, ch));
            press(key.keyCode, key.shift);
        }
        EXPECT_EQ(field.withCaret(), c.expected) << c.name;
    }
}

// The closer or the Backspace the tap held for a pair, let through undecided while the main thread was busy:
// the key did what it does without the program, and the closer the program typed goes, so the text reads as
// typed by hand.
TEST_F(TypingSessionTest, AHeldCloserOrBackspaceLetThroughLeavesNoStrayCloser) {
    settings->autoPairsEnabled.set(true);
    settle();
    struct Case {
        const char* name;
        std::u16string before;  // typed as usual; "<" stands for Backspace
        std::u16string late;    // its key let through while the main thread is busy
        std::u16string expected;
    };
    const Case cases[] = {
        {"a closer", u"(x", u")", u"(x)|"},
        {"Backspace in the empty pair", u"a(", u"<", u"a|"},
        {"a closer of the inner pair", u"([x", u"]", u"([x]|)"},
    };
    const auto pressCharacter = [&](char16_t ch, bool settleAfter) {
        if (ch == u'<') return press(backspaceKey, false, 0, settleAfter);
        const auto key = layoutOf("us").keysByCharacter().at(std::u16string(1, ch));
        return press(key.keyCode, key.shift, 0, settleAfter);
    };
    for (const auto& c : cases) {
        switchLayout("us");
        click();
        field = {};
        for (char16_t ch : c.before) pressCharacter(ch, true);
        wait->mainIsBusy = true;
        EXPECT_EQ(pressCharacter(c.late[0], false), TapDecision::pass) << c.name;
        wait->mainIsBusy = false;
        settle();
        EXPECT_EQ(field.withCaret(), c.expected) << c.name;
    }
}

// The user's closer, held to step over ours, went on as typed (the next key came first), and while that key is
// held the keyboard cannot be held to delete our closer: it goes once it can, after the last key, never before a
// key typed meanwhile, or with the next held key's retype.
TEST_F(TypingSessionTest, AStrayCloserTheKeyboardCouldNotBeHeldForGoesOnceItCan) {
    settings->autoPairsEnabled.set(true);
    settle();
    struct Case {
        const char* name;
        std::u16string next;  // typed while the keyboard cannot be held
        std::u16string then;  // typed once it can
        std::u16string expected;
        bool nextLeftOut = false;  // the next held key's retype is left out, no key after it
        double heldUp = 0;         // seconds the keyboard cannot be held before the next key
    };
    const Case cases[] = {
        {"the key that kept the keyboard went on", u" ", u"", u"(x) |"},
        {"keys typed after it", u" ", u"y", u"(x) y|"},
        {"the next held key's retype", u"(", u"", u"(x)(|)"},
        {"the next held key's retype, then a closer", u"(", u"y)", u"(x)(y)|"},
        {"the next held key's retype left out", u"(", u"", u"(x)(|", true},
        // The tries spent waiting for the keyboard before are no reason to give up after the retype left out.
        {"the next held key's retype left out after a long wait", u"(", u"", u"(x)(|", true, 2},
    };
    auto& tap = *taps->taps.front();
    const auto pressCharacter = [&](char16_t ch) {
        if (ch == u' ') return press(spaceKey);
        const auto key = layoutOf("us").keysByCharacter().at(std::u16string(1, ch));
        return press(key.keyCode, key.shift);
    };
    for (const auto& c : cases) {
        switchLayout("us");
        click();
        field = {};
        for (char16_t ch : std::u16string_view(u"(x")) pressCharacter(ch);
        ASSERT_EQ(field.withCaret(), u"(x|)") << c.name;
        // The next key comes while the closer's retype goes out, and is held itself.
        tap.holdsKeyboard = false;
        wait->meanwhile = [&] { tap.lastKeyPressTime = clock->uptime() + 0.01; };
        const auto closer = layoutOf("us").keysByCharacter().at(u")");
        EXPECT_EQ(press(closer.keyCode, closer.shift, 0, false), TapDecision::pass) << c.name;
        wait->meanwhile = {};
        main->advance(0.01 + c.heldUp);
        // Its presses are not heard in time for the last look.
        tap.hearsPressesInTime = !c.nextLeftOut;
        for (char16_t ch : c.next) pressCharacter(ch);
        tap.hearsPressesInTime = true;
        tap.holdsKeyboard = true;
        settle();
        for (char16_t ch : c.then) pressCharacter(ch);
        EXPECT_EQ(field.withCaret(), c.expected) << c.name;
    }
}

// The user's closer, held to step over ours, went on as typed at the tap's bound, which stopped the tap for a moment,
// and the keyboard could not be held to delete our closer then. Where the tap heard every other key, the closer goes
// once it can; where keys went by unheard, they may have moved the caret away from it, and it stays. A refresh (the
// permissions poll) that finds the tap off before its thread has taken in the report leaves it to that report.
TEST_F(TypingSessionTest, AStrayCloserOutlivesTheTapsStopOnlyWhereNoKeyWentByUnheard) {
    settings->autoPairsEnabled.set(true);
    settle();
    const struct {
        const char* name;
        bool missedNothing;
        std::u16string expected;
        bool refreshedMeanwhile = false;
    } cases[] = {
        {"only the held key went on", true, u"(x)|"},
        {"keys went by unheard", false, u"(x)|)"},
        {"a refresh before the report", true, u"(x)|", true},
    };
    auto& tap = *taps->taps.front();
    const auto closer = layoutOf("us").keysByCharacter().at(u")");
    for (const auto& c : cases) {
        switchLayout("us");
        click();
        field = {};
        typeKeys(u"(x");
        ASSERT_EQ(field.withCaret(), u"(x|)") << c.name;
        tap.holdsKeyboard = false;
        // The closer's presses are not heard in time for its retype's last look.
        wait->meanwhile = [&] { tap.hearsPressesInTime = false; };
        EXPECT_EQ(press(closer.keyCode, closer.shift, 0, false), TapDecision::pass) << c.name;
        wait->meanwhile = {};
        tap.hearsPressesInTime = true;
        if (c.refreshedMeanwhile) {
            tap.enabled = false;
            tap.reportDue = true;
            controller->refresh();
            EXPECT_EQ(taps->taps.size(), 1u) << "made anew";
            EXPECT_TRUE(controller->isTapRunning());
        }
        taps->disableByTimeout(0, c.missedNothing);
        main->runUntilIdle();
        tap.holdsKeyboard = true;
        settle();
        EXPECT_EQ(field.withCaret(), c.expected) << c.name;
    }
}

// A held key whose retype is left out because the next key came went on as typed: the word it stood in goes on
// with letters the program never saw begin, so no later fix may take them for a word of their own.
TEST_F(TypingSessionTest, AKeyLeftOutMidWordLeavesThatWordAsTyped) {
    settings->autoPairsEnabled.set(true);
    settle();
    struct Case {
        const char* name;
        std::u16string before;  // typed as usual, in the US layout
        char16_t leftOut;       // its key held and let through as typed: the next key came
        std::u16string after;
        std::u16string expected;
    };
    const Case cases[] = {
        // "тихо светит" on the US keys: the fix of "светит" would also take the "j" after the bracket for "о".
        {"an opener inside a word", u"nb", u'[', u"j cdtnbn ", u"nb[j светит "},
        {"a word end", u"ghbdtn", u' ', u"vbh ", u"ghbdtn мир "},
    };
    for (const auto& c : cases) {
        switchLayout("us");
        click();
        field = {};
        typeKeys(c.before);
        wait->meanwhile = [this] { taps->taps.front()->lastKeyPressTime = clock->uptime() + 0.01; };
        const auto key = c.leftOut == u' ' ? TypedKey{spaceKey, false}
                                           : layoutOf("us").keysByCharacter().at(std::u16string(1, c.leftOut));
        EXPECT_EQ(press(key.keyCode, key.shift), TapDecision::pass) << c.name;
        wait->meanwhile = {};
        settle();
        typeKeys(c.after);
        EXPECT_EQ(field.text(), c.expected) << c.name;
    }
}

TEST_F(TypingSessionTest, PairsStayOutWhereTheyAreOff) {
    const auto typeParenthesis = [&] {
        click();
        field = {};
        const auto key = layoutOf("us").keysByCharacter().at(u"(");
        return press(key.keyCode, key.shift);
    };
    // Off by default.
    EXPECT_EQ(typeParenthesis(), TapDecision::pass);
    EXPECT_EQ(field.withCaret(), u"(|");
    settings->autoPairsEnabled.set(true);
    settle();
    EXPECT_EQ(typeParenthesis(), TapDecision::swallow);
    EXPECT_EQ(field.withCaret(), u"(|)");
    // A terminal, one known only by its window, the program's own window.
    const RunningApplication unlisted{terminalPID, "", u"Some Terminal", "", true};
    for (const auto& application : {terminal, unlisted, ownWindow}) {
        workspace->setFrontmost(application);
        settle();
        EXPECT_EQ(typeParenthesis(), TapDecision::pass) << utf8(application.localizedName);
        EXPECT_EQ(field.withCaret(), u"(|") << utf8(application.localizedName);
    }
}

// Tab and Alt+1 to Alt+3 while suggestions show: the rest of the chosen one is typed instead of the key.
TEST_F(TypingSessionTest, ShownSuggestionsAreAcceptedByTabAndAltDigits) {
    constexpr std::uint64_t alt = KeyEventFlags::alt;
    constexpr std::uint16_t one = 18, two = 19, three = 20;
    settings->suggestionsEnabled.set(true);
    switchLayout("ru");
    const std::vector<Suggestion> shown{{u"приве", u"т", SuggestionSource::dictionary},
                                        {u"приве", u"тствую", SuggestionSource::dictionary}};
    struct Case {
        const char* name;
        std::uint16_t key;
        std::uint64_t flags;
        std::u16string expected;  // with the caret
    };
    const Case cases[] = {
        {"Tab takes the first", tabKey, 0, u"привет|"},
        {"Alt+1 the same as Tab", one, alt, u"привет|"},
        {"Alt+2 the second", two, alt, u"приветствую|"},
    };
    for (const auto& c : cases) {
        click();
        field = {};
        typeKeys(u"приве", "ru");
        suggestions->show(shown);
        EXPECT_EQ(press(c.key, false, c.flags), TapDecision::swallow) << c.name;
        EXPECT_EQ(field.withCaret(), c.expected) << c.name;
        // The bar went with the acceptance: nothing is held for it any more.
        EXPECT_TRUE(suggestions->shown.empty());
        EXPECT_EQ(press(tabKey), TapDecision::pass) << c.name;
    }

    // Alt+3 with two shown, Shift+Tab and Alt+Tab are not held; nothing is accepted.
    for (const auto& [key, flags] : std::vector<std::pair<std::uint16_t, std::uint64_t>>{
             {three, alt}, {tabKey, KeyEventFlags::shift}, {tabKey, alt}, {one, KeyEventFlags::ctrl}}) {
        suggestions->show(shown);
        EXPECT_EQ(press(key, false, flags), TapDecision::pass) << key << " " << flags;
        EXPECT_EQ(suggestions->shown.size(), 2u);
    }
    suggestions->hide();
    EXPECT_EQ(suggestions->acceptances, 3);
}

TEST_F(TypingSessionTest, AnAcceptedWordIsLearnedAtItsWordEndAndNotCorrected) {
    settings->suggestionsEnabled.set(true);
    switchLayout("ru");
    // "вообщем" is autocorrected when typed by hand; completed by a suggestion it stays as accepted.
    for (const std::uint16_t end : {spaceKey, returnKey}) {
        click();
        field = {};
        suggestions->learned.clear();
        typeKeys(u"кот вообщ", "ru");
        suggestions->show({{u"вообщ", u"ем", SuggestionSource::learned}});
        press(tabKey);
        ASSERT_TRUE(controller->handler<SuggestionHandler>()->acceptedWord());
        press(end);
        EXPECT_EQ(field.text(), end == spaceKey ? u"кот вообщем " : u"кот вообщем\n");
        EXPECT_FALSE(controller->handler<SuggestionHandler>()->acceptedWord());
        // The word continues the run "кот" began.
        EXPECT_EQ(suggestions->learned,
                  (std::vector<std::pair<std::u16string, bool>>{{u"кот", false}, {u"вообщем", true}}));
    }
    // The next word is the user's own again: corrected as ever.
    typeKeys(u"вообщем ", "ru");
    EXPECT_EQ(field.text(), u"кот вообщем\nв общем ");
}

TEST_F(TypingSessionTest, TheSuggestionsFollowEveryKeyAndLearnTheWordsTypedByHand) {
    settings->suggestionsEnabled.set(true);
    switchLayout("ru");
    typeKeys(u"кот ест", "ru");
    ASSERT_EQ(suggestions->updates.size(), 7u);
    const auto& last = suggestions->updates.back();
    EXPECT_EQ(last.context, (SuggestionContext{{u"кот"}, u"ест", LayoutLanguage::russian}));
    EXPECT_TRUE(last.isCurrent());
    EXPECT_FALSE(suggestions->updates.front().isCurrent()) << "later keys came";
    press(spaceKey);
    EXPECT_EQ(suggestions->learned, (std::vector<std::pair<std::u16string, bool>>{{u"кот", false}, {u"ест", true}}));
    EXPECT_EQ(suggestions->typedByHand, 8);

    // In a password field nothing is followed, learned or counted.
    secure->enabled = true;
    suggestions->updates.clear();
    suggestions->learned.clear();
    typeKeys(u"пароль ", "ru");
    for (const auto& update : suggestions->updates) EXPECT_FALSE(update.context);
    EXPECT_TRUE(suggestions->learned.empty());
    EXPECT_EQ(suggestions->typedByHand, 8);
}

// Suggestion work never holds a key behind it, however long it takes: a word's keys that came faster than the main
// thread followed them get one update, for the newest key, made after the held Space that ended the word was
// decided, at once.
TEST_F(TypingSessionTest, SuggestionWorkNeverHoldsAKey) {
    settings->suggestionsEnabled.set(true);
    suggestions->onUpdate = [&] { clock->advance(0.03); };
    std::optional<double> decidedAt;
    onLookUp = [&] {
        if (!decidedAt) decidedAt = clock->uptime();
    };
    const double typedAt = clock->uptime();
    const auto us = layoutOf("us");
    for (char16_t c : std::u16string_view(u"ghbdtn")) {
        const auto key = us.keysByCharacter().at(std::u16string(1, c));
        press(key.keyCode, key.shift, 0, false);
    }
    press(spaceKey);
    EXPECT_EQ(field.text(), u"привет ");
    ASSERT_TRUE(decidedAt);
    EXPECT_EQ(*decidedAt, typedAt) << "the Space waited for suggestion work";
    ASSERT_EQ(suggestions->updates.size(), 1u);
    const auto& context = suggestions->updates.front().context;
    EXPECT_TRUE(!context || context->fragment.empty()) << "made for a key before the word end";
}

TEST_F(TypingSessionTest, AWordRetypedInTheOtherLayoutIsLearnedAsItNowReads) {
    // The layout switches only as the retype goes out, after the word end has decided; the word is
    // learned as the user sees it, never as the letters of the layout it was typed in.
    settings->suggestionsEnabled.set(true);
    using Learned = std::vector<std::pair<std::u16string, bool>>;
    typeKeys(u"ghbdtn ");
    ASSERT_EQ(field.text(), u"привет ");
    EXPECT_EQ(suggestions->learned, (Learned{{u"привет", false}}));
    typeKeys(u"как ", "ru");
    EXPECT_EQ(suggestions->learned, (Learned{{u"привет", false}, {u"как", true}}));

    // The word before a line break is learned as well: as typed or as retyped.
    for (const auto& [keys, layout, text] : std::vector<std::tuple<std::u16string, std::string, std::u16string>>{
             {u"дела", "ru", u"дела"},
             {u"ghbdtn", "us", u"привет"},
         }) {
        SCOPED_TRACE(utf8(text));
        switchLayout(layout);
        click();
        field = {};
        suggestions->learned.clear();
        typeKeys(keys, layout);
        press(returnKey);
        EXPECT_EQ(field.text(), text + u"\n");
        EXPECT_EQ(suggestions->learned, (Learned{{text, false}}));
    }
}

TEST_F(TypingSessionTest, TheTrackerFollowsWhatAnAcceptedSuggestionTyped) {
    settings->suggestionsEnabled.set(true);
    switchLayout("ru");
    typeKeys(u"кот ", "ru");
    suggestions->show({{u"", u"и мир", SuggestionSource::learnedPhrase}});
    const int emptied = suggestions->runsEmptied;
    press(tabKey);
    EXPECT_EQ(field.withCaret(), u"кот и мир|");
    // The phrase's words are finished words now, "мир" the word being typed.
    const auto ru = layoutOf("ru");
    EXPECT_EQ(ru.text(controller->tracker().word), u"мир");
    ASSERT_EQ(controller->tracker().finishedWords.size(), 2u);
    EXPECT_EQ(ru.text(controller->tracker().finishedWords.back()), u"и");
    EXPECT_GT(suggestions->runsEmptied, emptied);
    EXPECT_EQ(suggestions->suppressed, (std::vector<std::u16string>{u"кот", u"и"}));
    ASSERT_TRUE(suggestions->lastContext);
    EXPECT_EQ(suggestions->lastContext->fragment, u"мир");

    // A line break in a remainder goes as Shift+Return and starts the tracking afresh.
    suggestions->show({{u"мир", u"\nпока", SuggestionSource::phrase}});
    press(tabKey);
    EXPECT_EQ(field.withCaret(), u"кот и мир\nпока|");
    EXPECT_EQ(ru.text(controller->tracker().word), u"пока");
    EXPECT_TRUE(controller->tracker().finishedWords.empty());
    const auto& posted = keys->posted();
    ASSERT_FALSE(posted.empty());
    EXPECT_TRUE(std::any_of(posted.back().begin(), posted.back().end(), [](const SyntheticKeyEvent& e) {
        return e.keyCode == returnKey && (e.flags & KeyEventFlags::shift);
    }));

    // A character the layout has no key for: what follows it is not tracked.
    suggestions->show({{u"пока", u"…", SuggestionSource::phrase}});
    press(tabKey);
    EXPECT_TRUE(controller->tracker().isWordUntracked);
}

TEST_F(TypingSessionTest, AClickOnTheBarAcceptsAndKeepsTheTyping) {
    switchLayout("ru");
    typeKeys(u"приве", "ru");
    suggestions->show({{u"приве", u"т", SuggestionSource::dictionary}});
    suggestions->mouseOverBar = true;
    click();
    EXPECT_EQ(suggestions->shown.size(), 1u) << "a click on the bar resets nothing";
    suggestions->onAcceptByClick(0);
    settle();
    EXPECT_EQ(field.withCaret(), u"привет|");
    EXPECT_EQ(layoutOf("ru").text(controller->tracker().word), u"привет");
    // A click elsewhere forgets the word and hides the bar.
    suggestions->show({{u"привет", u"ствую", SuggestionSource::dictionary}});
    suggestions->mouseOverBar = false;
    click();
    EXPECT_TRUE(suggestions->shown.empty());
    EXPECT_TRUE(controller->tracker().word.empty());
    // Nothing shown: a click's index accepts nothing and types nothing.
    const auto before = keys->posted().size();
    suggestions->onAcceptByClick(0);
    settle();
    EXPECT_EQ(keys->posted().size(), before);
}

// A handler that says what it is asked and told, and decides as the test says.
class ScriptedHandler final : public TypingHandler {
public:
    ScriptedHandler(std::string name, std::vector<std::string>& calls, TypingSession& session)
        : name_(std::move(name)), calls_(calls), session_(session) {}

    std::optional<Retype> decideKey(const TypingEvent&) override {
        calls_.push_back(name_ + " key");
        return atKey;
    }
    bool decideWordEnd(WordEnd& end) override {
        calls_.push_back(name_ + " word end");
        if (!atWordEnd) return false;
        if (end.atSpace)
            session_.retype(*atWordEnd);
        else
            end.retype = atWordEnd;
        return true;
    }
    void wordEnded(const WordEnd&) override { calls_.push_back(name_ + " ended"); }
    void retyped(bool wentOut) override { calls_.push_back(name_ + (wentOut ? " went out" : " left out")); }

    std::optional<Retype> atKey, atWordEnd;

private:
    std::string name_;
    std::vector<std::string>& calls_;
    TypingSession& session_;
};

class TypingHandlerListTest : public TypingSessionTest {
public:
    void SetUp() override {
        controller = makeSession([this](TypingSession& session) {
            TypingSession::Handlers list;
            for (const char* name : {"first", "second", "third"}) {
                auto handler = std::make_unique<ScriptedHandler>(name, calls, session);
                scripted.push_back(handler.get());
                list.push_back(std::move(handler));
            }
            return list;
        });
        TypingSessionTest::SetUp();
        // The tap holds "(" for the handlers to decide, as it does for the pairs' openers.
        controller->setPairOpeners({u"("});
    }

    std::vector<std::string> calls;
    std::vector<ScriptedHandler*> scripted;
};

TEST_F(TypingHandlerListTest, TheFirstHandlerToDecideIsTheOneTypedAndToldWhatCameOfIt) {
    const KeyStroke a{0, true, u"A"}, b{11, true, u"B"}, bracket{33, false, u"["};
    const std::uint16_t parenthesisKey = 25;  // "(" with Shift
    struct Case {
        const char* name;
        std::uint16_t key;
        int decider;  // -1: none
        bool keyCameFirst;
        std::vector<std::string> calls;
        std::u16string expected;
    };
    const Case cases[] = {
        {"a held key: the first retype wins",
         parenthesisKey,
         1,
         false,
         {"first key", "second key", "second went out"},
         u"ab["},
        {"a held key nobody decides goes on",
         parenthesisKey,
         -1,
         false,
         {"first key", "second key", "third key"},
         u"ab("},
        {"a held key whose retype a key overtook",
         parenthesisKey,
         1,
         true,
         {"first key", "second key", "second left out"},
         u"ab("},
        {"a Space: the first to take it stops the rest, all hear it ended",
         spaceKey,
         0,
         false,
         {"first word end", "first ended", "second ended", "third ended", "first went out"},
         u"AB "},
        {"a Space nobody takes",
         spaceKey,
         -1,
         false,
         {"first word end", "second word end", "third word end", "first ended", "second ended", "third ended"},
         u"ab "},
        {"a line break",
         returnKey,
         2,
         false,
         {"first word end", "second word end", "third word end", "first ended", "second ended", "third ended",
          "third went out"},
         u"AB\n"},
        {"a Space whose retype a key overtook",
         spaceKey,
         1,
         true,
         {"first word end", "second word end", "first ended", "second ended", "third ended", "second left out"},
         u"ab "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        click();
        field = {};
        for (auto* handler : scripted) handler->atKey = handler->atWordEnd = std::nullopt;
        if (c.decider >= 0) {
            scripted[c.decider]->atKey = Retype{0, {bracket}, 0, 0, true};
            // The word end deletes and retypes the Space after the word.
            scripted[c.decider]->atWordEnd =
                c.key == spaceKey ? Retype{3, {a, b, spaceStroke}, 0, 0, true} : Retype{2, {a, b}, 0, 0, true};
        }
        typeKeys(u"ab");
        calls.clear();
        if (c.keyCameFirst) wait->meanwhile = [this] { taps->taps.front()->lastKeyPressTime = clock->uptime() + 0.01; };
        press(c.key, c.key == parenthesisKey);
        wait->meanwhile = {};
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(field.text(), c.expected);
    }
}

}  // namespace
}  // namespace tekstush
