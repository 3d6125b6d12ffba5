// The application delegate against a recording fake of every controller: what is created, wired, started
// and stopped in which order, which window greets the user, the permission tick, the commands and the
// hot-key handlers.

#include "App/AppDelegate.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tekstush {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

using Calls = std::vector<std::string>;

// The log shared by the fakes of a test. They hold it by reference, so calls to different
// controllers land in one list and their order across controllers can be checked.
struct Recorder {
    Calls calls;
    void operator()(std::string call) { calls.push_back(std::move(call)); }
    // Hands over the list and leaves an empty one, so each check sees the calls made since the
    // last take().
    Calls take() { return std::exchange(calls, {}); }
};

// Stands for the permission monitor. A test calls refresh() to play one tick, which records itself
// and then runs the callback the delegate registered.
struct FakePermissions : PermissionsControl {
    Recorder& log;
    std::function<void()> onRefresh;
    explicit FakePermissions(Recorder& r) : log(r) {}
    // The comma operator records the call before the callback is stored; the other setters below
    // follow the same pattern.
    void setOnRefresh(std::function<void()> f) override { log("permissions.setOnRefresh"), onRefresh = std::move(f); }
    void refresh() override {
        log("permissions.refresh");
        // During launch the first refresh comes before setOnRefresh, so the callback is still
        // empty then and calling it would throw.
        if (onRefresh) onRefresh();
    }
    void start() override { log("permissions.start"); }
    void stop() override { log("permissions.stop"); }
    void resetAccessibility() override { log("permissions.resetAccessibility"); }
};

// Keeps the handlers so that a test can press a hot key by calling one. isPaused() answers from
// the last setPaused(), and setPaused() records a repeat as well, so a needless second pause would
// show up in the log.
struct FakeHotKeys : HotKeysControl {
    Recorder& log;
    HotKeyHandlers handlers;
    bool paused = false;
    explicit FakeHotKeys(Recorder& r) : log(r) {}
    void setHandlers(HotKeyHandlers h) override { log("hotKeys.setHandlers"), handlers = std::move(h); }
    void start() override { log("hotKeys.start"); }
    void stop() override { log("hotKeys.stop"); }
    bool isPaused() const override { return paused; }
    void setPaused(bool p) override { log(p ? "hotKeys.pause" : "hotKeys.resume"), paused = p; }
};

// Records clipboard commands and keeps two flags, cyclerActive and historyVisible, that the
// delegate's handlers can ask about. Tests may also set the flags directly.
struct FakeClipboard : ClipboardControl {
    Recorder& log;
    std::function<void()> openSettings;
    bool cyclerActive = false;
    bool historyVisible = false;
    explicit FakeClipboard(Recorder& r) : log(r) {}
    void setOpenSettings(std::function<void()> f) override {
        log("clipboard.setOpenSettings"), openSettings = std::move(f);
    }
    void start() override { log("clipboard.start"); }
    void stop() override { log("clipboard.stop"); }
    void saveNow() override { log("clipboard.saveNow"); }
    // The two entries differ so that a test can tell a paste by hot key from a paste by command.
    void pasteImmediately(bool fromHotKey) override { log(fromHotKey ? "clipboard.paste(hotKey)" : "clipboard.paste"); }
    void cycle(const HotKey& hotKey) override { log("clipboard.cycle " + std::to_string(hotKey.keyCode)); }
    bool isCyclerActive() const override { return cyclerActive; }
    // Records the call even when no cycler is active, which is why the expected lists contain
    // clipboard.endCycler before a plain showHistory.
    void endCycler() override { log("clipboard.endCycler"), cyclerActive = false; }
    void beginTrackpadCycler() override { log("clipboard.beginTrackpadCycler"); }
    void placeCycler(int source, int row) override {
        log("clipboard.placeCycler " + std::to_string(source) + " " + std::to_string(row));
    }
    void commitCycler() override { log("clipboard.commitCycler"); }
    bool isHistoryVisible() const override { return historyVisible; }
    // The flag changes with the call, so a second press of the history key finds the window
    // visible and takes the other branch.
    void showHistory() override { log("clipboard.showHistory"), historyVisible = true; }
    void hideHistory() override { log("clipboard.hideHistory"), historyVisible = false; }
};

// Stands for the selection coordinator and keeps the callbacks it is given, so that a test can run
// them at a moment of its choice.
struct FakeCoordinator : CoordinatorControl {
    Recorder& log;
    std::function<void(const TranslationPair&)> onDownload;
    std::function<void()> pendingPanelHidden;
    // Tests change this to see that the cut command asks for the key each time; the starting value
    // gives the entry "postCut 7".
    std::uint16_t cutKey = 7;
    explicit FakeCoordinator(Recorder& r) : log(r) {}
    void setOnDownloadTranslation(std::function<void(const TranslationPair&)> f) override {
        log("coordinator.setOnDownloadTranslation"), onDownload = std::move(f);
    }
    void refresh(bool restart) override { log(restart ? "coordinator.refresh(restart)" : "coordinator.refresh"); }
    void stop() override { log("coordinator.stop"); }
    void invalidateSelection() override { log("coordinator.invalidateSelection"); }
    std::uint16_t cutKeyCode() const override { return cutKey; }
    // The completion is stored, not run, so the test itself decides when the panel counts as
    // hidden. The recognized text is not recorded.
    void copyRecognizedText(const RecognizedScreenText&, std::function<void()> done) override {
        log("coordinator.copyRecognizedText"), pendingPanelHidden = std::move(done);
    }
    void previewPopup() override { log("coordinator.previewPopup"); }
};

// Keeps the callbacks so that a test can deliver a recognition result, an empty result or a
// missing permission without any screen capture.
struct FakeScreenText : ScreenTextControl {
    Recorder& log;
    Callbacks callbacks;
    explicit FakeScreenText(Recorder& r) : log(r) {}
    void setCallbacks(Callbacks c) override { log("screenText.setCallbacks"), callbacks = std::move(c); }
    void start() override { log("screenText.start"); }
};

// Answers from a plain list that the test fills.
struct FakeVocabulary : VocabularyControl {
    Recorder& log;
    std::vector<std::u16string> words;
    explicit FakeVocabulary(Recorder& r) : log(r) {}
    // An exact comparison, case included, and not recorded in the log. A caller that wants "При" +
    // "вет" to match "привет" has to change the case before asking.
    bool containsWord(const std::u16string& word) const override {
        return std::find(words.begin(), words.end(), word) != words.end();
    }
    void saveNow() override { log("vocabulary.saveNow"); }
};

// The test puts the visible suggestions into current, and the delegate reads them back through
// shown(). Block and forget record the remainder, so the log tells which suggestion an index was
// turned into.
struct FakeSuggestions : TypingSuggestionsControl {
    Recorder& log;
    Callbacks callbacks;
    std::vector<Suggestion> current;
    explicit FakeSuggestions(Recorder& r) : log(r) {}
    void setCallbacks(Callbacks c) override { log("suggestions.setCallbacks"), callbacks = std::move(c); }
    std::vector<Suggestion> shown() const override { return current; }
    void acceptByClick(std::size_t index) override { log("suggestions.accept " + std::to_string(index)); }
    void block(const Suggestion& s) override { log("suggestions.block " + utf8(s.remainder)); }
    void forget(const Suggestion& s) override { log("suggestions.forget " + utf8(s.remainder)); }
    void openSettings() override { log("suggestions.openSettings"); }
};

// Keeps the bar's callbacks, through which a test plays the user's clicks, and lets mouseInside
// stand for the pointer's place.
struct FakeSuggestionBar : SuggestionBarControl {
    Recorder& log;
    Callbacks callbacks;
    bool mouseInside = false;
    explicit FakeSuggestionBar(Recorder& r) : log(r) {}
    void setCallbacks(Callbacks c) override { log("suggestionBar.setCallbacks"), callbacks = std::move(c); }
    // The number of suggestions is enough for the log; the rectangle is ignored.
    void show(const std::vector<Suggestion>& s, const Rect&) override {
        log("suggestionBar.show " + std::to_string(s.size()));
    }
    void hide() override { log("suggestionBar.hide"); }
    bool containsMouse() const override { return mouseInside; }
};

// Records the typing controller's calls and keeps the repeated undo callback for the test to fire.
struct FakeTyping : TypingControl {
    Recorder& log;
    RepeatedUndo onRepeatedUndo;
    explicit FakeTyping(Recorder& r) : log(r) {}
    void setOnRepeatedUndo(RepeatedUndo f) override { log("typing.setOnRepeatedUndo"), onRepeatedUndo = std::move(f); }
    void start() override { log("typing.start"); }
    void refresh() override { log("typing.refresh"); }
    void stop() override { log("typing.stop"); }
    void convertManually() override { log("typing.convertManually"); }
};

// Keeps both ways in which the trackpad reaches the application: the command callback and the
// cycler's actions.
struct FakeTrackpad : TrackpadControl {
    Recorder& log;
    std::function<void(AppCommand)> perform;
    TrackpadCyclerActions cycler;
    bool previewing = false;
    explicit FakeTrackpad(Recorder& r) : log(r) {}
    void setPerformCommand(std::function<void(AppCommand)> f) override {
        log("trackpad.setPerformCommand"), perform = std::move(f);
    }
    void setCycler(TrackpadCyclerActions c) override { log("trackpad.setCycler"), cycler = std::move(c); }
    void start() override { log("trackpad.start"); }
    void refresh() override { log("trackpad.refresh"); }
    void stop() override { log("trackpad.stop"); }
    bool isPreviewing() const override { return previewing; }
    // Records every call, a repeated one too, so the settings test can see whether a second
    // request for the same state was passed on.
    void setPreviewing(bool on) override { log(on ? "trackpad.preview" : "trackpad.endPreview"), previewing = on; }
};

// One fake for any controller with just start, refresh and stop. The name given at creation
// becomes the prefix of its entries, such as "middleClick.start".
struct FakeTap : TapControl {
    Recorder& log;
    std::string name;
    FakeTap(Recorder& r, std::string n) : log(r), name(std::move(n)) {}
    void start() override { log(name + ".start"); }
    void refresh() override { log(name + ".refresh"); }
    void stop() override { log(name + ".stop"); }
};

// Writes the word and the kind of exception into one entry. Any kind other than layout is recorded
// as autocorrect, and the place on the screen is ignored.
struct FakeExceptionHint : ExceptionHintControl {
    Recorder& log;
    explicit FakeExceptionHint(Recorder& r) : log(r) {}
    void show(const std::u16string& word, WordException exception, std::optional<Rect>) override {
        log("exceptionHint.show " + utf8(word) + (exception == WordException::layout ? " layout" : " autocorrect"));
    }
};

// Holds the automatic check flag like the real updater would, so it can be read at launch and
// changed from the settings.
struct FakeUpdates : UpdatesControl {
    Recorder& log;
    // On by default; the factory overwrites it right after creation from makeUpdatesOff.
    bool automatic = true;
    explicit FakeUpdates(Recorder& r) : log(r) {}
    void startUpdater() override { log("updates.startUpdater"); }
    bool automaticallyChecksForUpdates() override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override {
        log(on ? "updates.automatic on" : "updates.automatic off"), automatic = on;
    }
    void checkForUpdates() override { log("updates.check"); }
};

struct FakeLanguageModel : LanguageModelControl {
    Recorder& log;
    explicit FakeLanguageModel(Recorder& r) : log(r) {}
    void start() override { log("languageModel.start"); }
};

// Turns a settings location into the text used in expected lists: the layout tab with the
// suggestions subpage becomes "layout/suggestions".
std::string describe(const SettingsLocation& location) {
    // Indexed by the numeric value of the tab, so the names must stay in the order of SettingsTab
    // and cover each of its values. A new tab needs its name here, or the read goes past the end
    // or gives the wrong name.
    static const char* tabs[] = {"general", "clipboard", "screenText", "panel", "layout", "trackpad", "exclusions"};
    std::string text = tabs[static_cast<int>(location.tab)];
    // Other subpages add nothing to the text, so a test cannot tell them from the bare tab.
    if (location.subpage == SettingsSubpage::suggestions) text += "/suggestions";
    return text;
}

// Keeps the actions the delegate supplies, so that a test can call them as the settings pages
// would.
struct FakeSettingsWindow : SettingsWindowControl {
    Recorder& log;
    SettingsActions actions;
    FakeSettingsWindow(Recorder& r, SettingsActions a) : log(r), actions(std::move(a)) {}
    void show(const SettingsLocation& location) override { log("settingsWindow.show " + describe(location)); }
};

// Serves for the about, welcome and bug report windows, told apart by name. The optional onShow
// adds what a particular window does when it appears.
struct FakeWindow : WindowControl {
    Recorder& log;
    std::string name;
    std::function<void()> onShow;
    FakeWindow(Recorder& r, std::string n) : log(r), name(std::move(n)) {}
    void show() override {
        log(name + ".show");
        if (onShow) onShow();
    }
};

// Takes the place of the system services, so beeping, relaunching and posting a cut leave entries
// in the log and touch nothing outside the test.
struct FakeDesktop : DesktopServices {
    Recorder& log;
    explicit FakeDesktop(Recorder& r) : log(r) {}
    void beep() override { log("beep"); }
    std::function<void()> onRequest;  // what the system makes of the request
    // onRequest runs inside the call, so access can already be on when the request returns to the
    // delegate.
    void requestAccessibility() override {
        log("requestAccessibility");
        if (onRequest) onRequest();
    }
    void relaunch() override { log("relaunch"); }
    void postCut(std::uint16_t keyCode) override { log("postCut " + std::to_string(keyCode)); }
};

// Records each creation and keeps every fake it made.
struct RecordingFactory : ControllerFactory {
    // Must stay declared above desktopServices: members are initialized in the order of
    // declaration, and desktopServices takes this reference.
    Recorder& log;
    // Needed for the welcome window, whose fake marks the welcome as shown in these settings.
    AppSettings& settings;
    FakeDesktop desktopServices{log};
    // These fields share ownership with the delegate. A fake therefore outlives the delegate until
    // its field is reset too, which the test of vanished targets depends on.
    std::shared_ptr<FakePermissions> permissions;
    std::shared_ptr<FakeClipboard> clipboard;
    std::shared_ptr<FakeCoordinator> coordinator;
    std::shared_ptr<FakeScreenText> screenText;
    std::shared_ptr<FakeVocabulary> vocabulary;
    std::shared_ptr<FakeSuggestions> suggestions;
    std::shared_ptr<FakeSuggestionBar> suggestionBar;
    std::shared_ptr<FakeTyping> typing;
    std::shared_ptr<FakeTrackpad> trackpad;
    std::shared_ptr<FakeTap> middleClick;
    std::shared_ptr<FakeExceptionHint> exceptionHint;
    std::shared_ptr<FakeHotKeys> hotKeys;
    std::shared_ptr<FakeUpdates> updates;
    std::shared_ptr<FakeLanguageModel> languageModel;
    std::shared_ptr<FakeSettingsWindow> settingsWindow;
    std::shared_ptr<FakeWindow> aboutWindow, welcomeWindow, bugReportWindow;
    // The callbacks handed over at creation are kept here, because the fake windows have no place
    // for them.
    std::function<void()> aboutCheckForUpdates;
    std::function<void(const SettingsLocation&)> welcomeOpenSettings;
    StatusBarCallbacks statusBar;

    RecordingFactory(Recorder& r, AppSettings& s) : log(r), settings(s) {}

    // Common path for the fakes: records "create" with the name, builds the fake with the shared
    // log as its first argument, stores it in the field and returns it. The field keeps the
    // concrete type for the tests, while the caller gets it as the interface.
    template <class T, class... A>
    std::shared_ptr<T> made(std::string name, std::shared_ptr<T>& field, A&&... args) {
        log("create " + name);
        // A second call for the same field replaces the earlier fake, so the field refers to the
        // latest one.
        field = std::make_shared<T>(log, std::forward<A>(args)...);
        return field;
    }

    DesktopServices& desktop() override { return desktopServices; }
    std::shared_ptr<WindowControl> makeBugReportWindow() override {
        // The name appears twice for a purpose: the first is for the "create" entry, the second
        // goes to the fake as the prefix of its own calls.
        return made("bugReportWindow", bugReportWindow, "bugReportWindow");
    }
    std::shared_ptr<PermissionsControl> makePermissions() override { return made("permissions", permissions); }
    // The creation is recorded for the order check, but no object is needed: makeClipboard() below
    // ignores this argument. The same holds for the hot key center.
    std::shared_ptr<ClipboardHistory> makeClipboardHistory() override {
        log("create clipboardHistory");
        return nullptr;
    }
    std::shared_ptr<HotKeyCenter> makeHotKeyCenter() override {
        log("create hotKeyCenter");
        return nullptr;
    }
    Made<ClipboardControl, ClipboardController> makeClipboard(std::shared_ptr<ClipboardHistory>,
                                                              std::shared_ptr<HotKeyCenter>) override {
        // The first half is the interface the delegate drives, the second the concrete class
        // handed to other controllers. The fakes have no concrete class to offer, so the second
        // half stays null here and in the similar methods below.
        return {made("clipboard", clipboard), nullptr};
    }
    Made<CoordinatorControl, SelectionCoordinator> makeCoordinator(std::shared_ptr<ClipboardController>) override {
        return {made("coordinator", coordinator), nullptr};
    }
    std::shared_ptr<ScreenTextControl> makeScreenText() override { return made("screenText", screenText); }
    Made<VocabularyControl, VocabularyStore> makeVocabulary() override {
        return {made("vocabulary", vocabulary), nullptr};
    }
    Made<TypingSuggestionsControl, TypingSuggestions> makeTypingSuggestions(std::shared_ptr<VocabularyStore>) override {
        return {made("suggestions", suggestions), nullptr};
    }
    std::shared_ptr<SuggestionBarControl> makeSuggestionBar() override { return made("suggestionBar", suggestionBar); }
    std::shared_ptr<TypingControl> makeTyping(std::shared_ptr<ClipboardController>,
                                              std::shared_ptr<SelectionCoordinator>,
                                              std::shared_ptr<TypingSuggestions>) override {
        return made("typing", typing);
    }
    std::shared_ptr<TrackpadControl> makeTrackpad() override { return made("trackpad", trackpad); }
    std::shared_ptr<TapControl> makeMiddleClick(std::shared_ptr<ClipboardController>) override {
        return made("middleClick", middleClick, "middleClick");
    }
    std::shared_ptr<ExceptionHintControl> makeExceptionHint() override { return made("exceptionHint", exceptionHint); }
    std::shared_ptr<HotKeysControl> makeHotKeys(std::shared_ptr<HotKeyCenter>) override {
        return made("hotKeys", hotKeys);
    }
    // Set by a test before launch, since the updater fake does not exist until then.
    bool makeUpdatesOff = false;
    std::shared_ptr<UpdatesControl> makeUpdates() override {
        made("updates", updates);
        // Applied before the fake is returned, so the delegate's very first read already sees the
        // chosen value.
        updates->automatic = !makeUpdatesOff;
        return updates;
    }
    std::shared_ptr<LanguageModelControl> makeLanguageModel() override { return made("languageModel", languageModel); }
    // The actions move into the fake, and tests reach them through settingsWindow->actions.
    std::shared_ptr<SettingsWindowControl> makeSettingsWindow(SettingsActions actions) override {
        return made("settingsWindow", settingsWindow, std::move(actions));
    }
    std::shared_ptr<WindowControl> makeAboutWindow(std::function<void()> check) override {
        aboutCheckForUpdates = std::move(check);
        return made("aboutWindow", aboutWindow, "aboutWindow");
    }
    // Keeps the callback that opens the settings, and gives the fake window the one side effect
    // the launch tests look at. The lambda holds a plain pointer to the factory, so the factory
    // has to outlive any show() of this window.
    std::shared_ptr<WindowControl> makeWelcomeWindow(std::function<void(const SettingsLocation&)> open) override {
        welcomeOpenSettings = std::move(open);
        made("welcomeWindow", welcomeWindow, "welcomeWindow");
        // The real window marks itself as shown.
        welcomeWindow->onShow = [this] { settings.welcomeShown.set(true); };
        return welcomeWindow;
    }
    // The status bar has no control object to return, so its callbacks are all that a test can
    // use.
    void makeStatusBar(StatusBarCallbacks callbacks) override {
        log("create statusBar");
        statusBar = std::move(callbacks);
    }
};

// Gives each test its own settings, state, log, factory and delegate. The delegate exists but has
// not launched, so a test can still arrange trust, flags and factory options before calling
// didFinishLaunching().
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override { setLogSink(logs); }
    // The sink is global to the process and would otherwise stay set for the next test. This also
    // clears a sink that a test installed itself.
    void TearDown() override { setLogSink(nullptr); }

    // Trusted and already welcomed: launching opens no window.
    void launchQuietly() {
        // Both values are set before launch, because launch decides from them which windows to
        // open and whether to ask for access.
        settings->welcomeShown.set(true);
        state->isAccessibilityTrusted.set(true);
        delegate->didFinishLaunching();
        // Drops the entries of construction and launch, so the test that follows compares just the
        // calls it causes.
        log.take();
    }

    std::shared_ptr<CapturingLogSink> logs = std::make_shared<CapturingLogSink>();
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(defaults);
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    // Declared before the factory, which keeps a reference to it, and so destroyed after it.
    Recorder log;
    std::shared_ptr<RecordingFactory> factory = std::make_shared<RecordingFactory>(log, *settings);
    // Comes last because it is built from the members above. Making it already records the
    // creation of the bug report window.
    std::shared_ptr<AppDelegate> delegate = AppDelegate::make(settings, state, factory);
};

// Construction must not start the rest: every other controller waits for didFinishLaunching(), and
// hasLaunched() stays false until then.
TEST_F(AppDelegateTest, ConstructionMakesOnlyTheBugReportWindow) {
    EXPECT_THAT(log.take(), ElementsAre("create bugReportWindow"));
    EXPECT_FALSE(delegate->hasLaunched());
}

// Compares the complete sequence, so an added, missing or moved call fails the test. A new
// controller needs its place in each of the three groups it takes part in.
TEST_F(AppDelegateTest, LaunchCreatesWiresAndStartsInOrder) {
    // Removes the "create bugReportWindow" entry left by construction, which is not part of the
    // launch.
    log.take();
    settings->welcomeShown.set(true);
    state->isAccessibilityTrusted.set(true);
    delegate->didFinishLaunching();
    EXPECT_THAT(log.take(),
                ElementsAre(
                    // creation
                    "create permissions", "create clipboardHistory", "create hotKeyCenter", "create clipboard",
                    "create coordinator", "create screenText", "create vocabulary", "create suggestions",
                    "create suggestionBar", "create typing", "create trackpad", "create middleClick",
                    "create exceptionHint", "create hotKeys", "create updates", "create languageModel",
                    "create settingsWindow", "create aboutWindow", "create welcomeWindow", "create statusBar",
                    // wiring
                    "hotKeys.setHandlers", "trackpad.setPerformCommand", "trackpad.setCycler",
                    "clipboard.setOpenSettings", "typing.setOnRepeatedUndo", "suggestions.setCallbacks",
                    "suggestionBar.setCallbacks", "screenText.setCallbacks", "coordinator.setOnDownloadTranslation",
                    // start: the first permission read does not refresh the features
                    "permissions.refresh", "clipboard.start", "hotKeys.start", "coordinator.refresh", "typing.start",
                    "trackpad.start", "middleClick.start", "updates.startUpdater", "languageModel.start",
                    "permissions.setOnRefresh", "permissions.start"));
    EXPECT_TRUE(delegate->hasLaunched());
}

// The updater is the source of the flag at launch. It is switched off here, so a state value left
// at on would mean that the delegate did not copy it.
TEST_F(AppDelegateTest, LaunchMirrorsTheUpdaterFlag) {
    settings->welcomeShown.set(true);
    state->isAccessibilityTrusted.set(true);
    factory->makeUpdatesOff = true;
    delegate->didFinishLaunching();
    EXPECT_FALSE(state->automaticallyChecksForUpdates.peek());
}

// Uses the callback registered at the end of launch. The clipboard and the hot keys are missing
// from the list on purpose: a tick must not restart or refresh them.
TEST_F(AppDelegateTest, PermissionTickRefreshesTheTapsOnly) {
    launchQuietly();
    factory->permissions->refresh();
    EXPECT_THAT(log.take(), ElementsAre("permissions.refresh", "coordinator.refresh", "typing.refresh",
                                        "trackpad.refresh", "middleClick.refresh"));
}

TEST_F(AppDelegateTest, TerminationStopsInOrderAndSaves) {
    launchQuietly();
    // The monitor stops first, so no tick can refresh a controller that has just been stopped, and
    // the vocabulary is saved last, after typing has ended.
    delegate->willTerminate();
    EXPECT_THAT(log.take(), ElementsAre("permissions.stop", "coordinator.stop", "hotKeys.stop", "clipboard.stop",
                                        "typing.stop", "trackpad.stop", "middleClick.stop", "vocabulary.saveNow"));
    // The monitor is forgotten: its callback finds no refresh target any more.
    delegate->willTerminate();
    // Compared with the first list, permissions.stop is gone while the other stops repeat. The
    // controllers are thus asked to stop again, and the delegate has to allow a second
    // termination.
    EXPECT_THAT(log.take(), ElementsAre("coordinator.stop", "hotKeys.stop", "clipboard.stop", "typing.stop",
                                        "trackpad.stop", "middleClick.stop", "vocabulary.saveNow"));
}

// A request that turns accessibility on, at once or only once the session's bus is up, opens no permissions page;
// one that never does opens it after the last tick that asked again.
TEST_F(AppDelegateTest, LaunchWithoutAccessAsksAgainBeforeOpeningThePermissions) {
    struct Case {
        const char* name;
        // Counts the requests from 1, the first being the one made during launch. With 2 the
        // access arrives at the first tick, with 3 at the second.
        int grantedAtRequest;  // 0: never
        Calls expected;
    };
    // In the "never" row there is one request at launch and one at each of two ticks, and then the
    // general settings open. The other rows end with the request that succeeded.
    const Case cases[] = {
        {"granted by the request", 1, {"requestAccessibility"}},
        {"bus up at the first tick", 2, {"requestAccessibility", "requestAccessibility"}},
        {"bus up at the second tick", 3, {"requestAccessibility", "requestAccessibility", "requestAccessibility"}},
        {"never",
         0,
         {"requestAccessibility", "requestAccessibility", "requestAccessibility", "settingsWindow.show general"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own log, settings, state and delegate, since the launch and the count
        // of ticks belong to one delegate and cannot be replayed.
        Recorder caseLog;
        auto caseSettings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
        auto caseState = std::make_shared<AppState>();
        auto caseFactory = std::make_shared<RecordingFactory>(caseLog, *caseSettings);
        auto caseDelegate = AppDelegate::make(caseSettings, caseState, caseFactory);
        // With the welcome marked as shown, the welcome window stays out of the way and the
        // settings are the window to wait for.
        caseSettings->welcomeShown.set(true);
        caseState->isAccessibilityTrusted.set(false);
        int requests = 0;
        caseFactory->desktopServices.onRequest = [&] {
            // The counter rises before the comparison, so it is at least 1 here and a
            // grantedAtRequest of 0 never matches.
            if (++requests == c.grantedAtRequest) caseState->isAccessibilityTrusted.set(true);
        };
        caseDelegate->didFinishLaunching();
        // Runs two ticks more than launchAccessTicks, so a request made too late or settings
        // opened a second time would appear in the list.
        for (int tick = 0; tick < AppDelegate::launchAccessTicks + 2; ++tick) caseFactory->permissions->refresh();

        // Keeps the requests and the settings window; the refresh entries of each tick would
        // otherwise fill the list.
        Calls seen;
        for (const auto& call : caseLog.calls)
            if (call.starts_with("settingsWindow.show") || call == "requestAccessibility") seen.push_back(call);
        EXPECT_EQ(seen, c.expected);
    }
}

// Which window greets the user, by trust, staleness and whether the welcome was shown.
TEST_F(AppDelegateTest, LaunchWindows) {
    struct Case {
        const char* name;
        // The three inputs of the decision. In the rows below, a stale permission leads to no
        // request, while a missing one that is not stale does; a first launch shows the welcome in
        // either case.
        bool trusted, stale, welcomed;
        Calls expected;
        // Null means that the launch must log nothing at all, not just that no text is checked.
        const char* logged;
    };
    const Case cases[] = {
        {"trusted and welcomed", true, false, true, {}, nullptr},
        {"trusted, first launch", true, false, false, {"welcomeWindow.show"}, nullptr},
        {"first launch without access",
         false,
         false,
         false,
         {"requestAccessibility", "welcomeWindow.show"},
         "Accessibility permission is missing, prompting"},
        // The settings wait for the next permission ticks.
        {"later launch without access",
         false,
         false,
         true,
         {"requestAccessibility"},
         "Accessibility permission is missing, prompting"},
        {"earlier signature",
         false,
         true,
         true,
         {"settingsWindow.show general"},
         "Accessibility permission belongs to a previous signature"},
        {"earlier signature, first launch",
         false,
         true,
         false,
         {"welcomeWindow.show"},
         "Accessibility permission belongs to a previous signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder caseLog;
        auto caseDefaults = std::make_shared<FakeDefaults>();
        auto caseSettings = std::make_shared<AppSettings>(caseDefaults);
        auto caseState = std::make_shared<AppState>();
        auto caseFactory = std::make_shared<RecordingFactory>(caseLog, *caseSettings);
        auto caseDelegate = AppDelegate::make(caseSettings, caseState, caseFactory);
        // Set after the delegate is made and before it launches, so the rows also rely on the
        // delegate reading these values at launch and not in its construction.
        caseSettings->welcomeShown.set(c.welcomed);
        caseState->isAccessibilityTrusted.set(c.trusted);
        caseState->isPermissionLikelyStale.set(c.stale);
        auto caseLogs = std::make_shared<CapturingLogSink>();
        // Replaces the fixture's sink, so that messages from an earlier row cannot satisfy or
        // spoil the check of this one.
        setLogSink(caseLogs);
        caseDelegate->didFinishLaunching();

        // Collects what the user would notice. The entry of the settings window ends with its tab,
        // as in "settingsWindow.show general", so the test for the ending ".show" misses it and it
        // is matched by its beginning.
        Calls windows;
        for (const auto& call : caseLog.calls)
            if (call.ends_with(".show") || call.starts_with("settingsWindow.show") || call == "requestAccessibility")
                windows.push_back(call);
        EXPECT_EQ(windows, c.expected);
        // Holds in every row: either the flag was set before launch, or the welcome window
        // appeared and its fake set it.
        EXPECT_TRUE(caseSettings->welcomeShown.peek());
        if (c.logged)
            EXPECT_TRUE(caseLogs->contains(c.logged));
        else
            EXPECT_TRUE(caseLogs->entries().empty());
    }
}

// Opening the running application again shows the settings even when access is granted and the
// welcome was seen.
TEST_F(AppDelegateTest, ReopenOpensTheGeneralTab) {
    launchQuietly();
    delegate->reopen();
    EXPECT_THAT(log.take(), ElementsAre("settingsWindow.show general"));
}

// Calls each action as a settings page would and checks which controller it reaches. The history
// action ends a running cycler first, as the command for it does.
TEST_F(AppDelegateTest, SettingsActions) {
    launchQuietly();
    // A reference into the fake window, which the factory keeps alive for the whole test.
    SettingsActions& actions = factory->settingsWindow->actions;
    actions.requestAccessibility();
    actions.resetAccessibility();
    actions.restartEventTap();
    actions.relaunch();
    actions.previewPopup();
    actions.showHistory();
    actions.checkForUpdates();
    EXPECT_THAT(log.take(), ElementsAre("requestAccessibility", "permissions.resetAccessibility",
                                        "coordinator.refresh(restart)", "relaunch", "coordinator.previewPopup",
                                        "clipboard.endCycler", "clipboard.showHistory", "updates.check"));

    // Pausing twice unregisters once; resuming registers again.
    actions.setHotKeysPaused(true);
    actions.setHotKeysPaused(true);
    actions.setHotKeysPaused(false);
    // No preview is running yet, so switching it off must record nothing. Of the two calls that
    // switch it on, just the first reaches the trackpad.
    actions.previewTrackpad(false);
    actions.previewTrackpad(true);
    actions.previewTrackpad(true);
    EXPECT_THAT(log.take(), ElementsAre("hotKeys.pause", "hotKeys.resume", "trackpad.preview"));

    // The change has to reach both the updater and the state, since the state holds a copy that
    // launch filled.
    actions.setAutomaticUpdateChecks(false);
    EXPECT_FALSE(state->automaticallyChecksForUpdates.peek());
    EXPECT_THAT(log.take(), ElementsAre("updates.automatic off"));
}

// The pair is left in the state before the test looks at the window, so the panel tab can find out
// which translation was asked for.
TEST_F(AppDelegateTest, TranslationDownloadOpensThePanelTabAndKeepsTheRequest) {
    launchQuietly();
    const TranslationPair pair{"en", "ru"};
    factory->coordinator->onDownload(pair);
    EXPECT_EQ(state->translationDownloadRequest.peek(), pair);
    EXPECT_THAT(log.take(), ElementsAre("settingsWindow.show panel"));
}

TEST_F(AppDelegateTest, Commands) {
    launchQuietly();
    struct Case {
        // One row for each command and preference. Screen text is the command that depends on the
        // preference: with it off the user hears a beep and nothing starts.
        AppCommand command;
        bool screenTextOn;
        Calls expected;
    };
    const Case cases[] = {
        {AppCommand::cut, true, {"postCut 7"}},
        {AppCommand::pasteLatest, true, {"clipboard.paste"}},
        {AppCommand::showHistory, true, {"clipboard.endCycler", "clipboard.showHistory"}},
        {AppCommand::recognizeScreenText, true, {"screenText.start"}},
        {AppCommand::recognizeScreenText, false, {"beep"}},
        {AppCommand::convertLayout, true, {"typing.convertManually"}},
    };
    for (const Case& c : cases) {
        // Names the command in a failure message, since the loop has one expectation for all rows.
        SCOPED_TRACE(std::string(rawValue(c.command)));
        settings->screenTextEnabled.set(c.screenTextOn);
        delegate->perform(c.command);
        // take() also empties the log, so the next row starts clean.
        EXPECT_EQ(log.take(), c.expected);
    }
    // The cut key follows the coordinator's layout.
    factory->coordinator->cutKey = 45;
    delegate->perform(AppCommand::cut);
    EXPECT_THAT(log.take(), ElementsAre("postCut 45"));
}

// The trackpad takes the same route as the other commands, so its paste is recorded without the
// hot key mark.
TEST_F(AppDelegateTest, TrackpadReachesTheCommandsAndTheCycler) {
    launchQuietly();
    factory->trackpad->perform(AppCommand::pasteLatest);
    auto& cycler = factory->trackpad->cycler;
    cycler.begin();
    // The negative source must arrive unchanged, giving "clipboard.placeCycler -1 3".
    cycler.place(-1, 3);
    cycler.commit();
    // Cancelling ends the cycler without a commit; the commit in the list comes from the line
    // before.
    cycler.cancel();
    EXPECT_THAT(log.take(), ElementsAre("clipboard.paste", "clipboard.beginTrackpadCycler",
                                        "clipboard.placeCycler -1 3", "clipboard.commitCycler", "clipboard.endCycler"));
}

// Runs the handlers as the hot key controller would. The state of the clipboard fake carries over
// from one group of calls to the next, so the order of the groups matters.
TEST_F(AppDelegateTest, HotKeyHandlers) {
    launchQuietly();
    auto& handlers = factory->hotKeys->handlers;
    handlers.paste();
    // parse() returns an optional, and the 9 before the colon becomes the key code in
    // "clipboard.cycle 9".
    handlers.cycler(*HotKey::parse("9:3"));
    // A cycler must not stay open once the keys that drive it are unregistered.
    handlers.willUnregister();
    EXPECT_THAT(log.take(), ElementsAre("clipboard.paste(hotKey)", "clipboard.cycle 9", "clipboard.endCycler"));

    // Pressed twice, the history key shows and then hides the window.
    handlers.history();
    // The first press set historyVisible in the fake, so this one hides the window. The cycler is
    // ended before both.
    handlers.history();
    EXPECT_THAT(log.take(), ElementsAre("clipboard.endCycler", "clipboard.showHistory", "clipboard.endCycler",
                                        "clipboard.hideHistory"));

    // Screen text cancels what is under way first, whatever the preference says.
    settings->screenTextEnabled.set(false);
    // Unlike the command, which beeps when the preference is off, the handler starts recognition.
    // The history is told to hide although the second press above has already closed it.
    handlers.screenText();
    EXPECT_THAT(log.take(), ElementsAre("clipboard.endCycler", "clipboard.hideHistory",
                                        "coordinator.invalidateSelection", "screenText.start"));

    // With no cycler active the press converts the text. The second press comes while one is
    // active and must add nothing, which leaves a single entry in the list below.
    handlers.layoutSwitch();
    factory->clipboard->cyclerActive = true;
    handlers.layoutSwitch();
    EXPECT_THAT(log.take(), ElementsAre("typing.convertManually"));
}

TEST_F(AppDelegateTest, HandlersDoNothingOnceTheirTargetsAreGone) {
    // Taken from a delegate that has not launched, so the handlers have no controllers to reach
    // and must simply return.
    auto handlers = delegate->hotKeyHandlers();  // before launch: no clipboard
    handlers.paste();
    handlers.history();
    handlers.screenText();
    handlers.layoutSwitch();
    // Clears the log before the second half, which checks the handlers that launch passed out.
    log.take();

    launchQuietly();
    // Copies, so the calls below do not depend on the fakes that received the originals.
    auto launched = factory->hotKeys->handlers;
    auto cycler = factory->trackpad->cycler;
    delegate.reset();
    // The delegate and the factory both own the clipboard fake, so both have to let go before it
    // is gone.
    factory->clipboard.reset();
    launched.paste();
    // The factory still holds the coordinator and the screen text fake. An empty log therefore
    // shows that the handler stops at once and does not go on to the controllers that are left.
    launched.screenText();
    cycler.begin();
    EXPECT_THAT(log.take(), IsEmpty());
}

// Follows the wiring between suggestions and bar in both directions: the suggestions show and hide
// the bar, and clicks in the bar come back as calls on the suggestions.
TEST_F(AppDelegateTest, SuggestionBarAndHints) {
    launchQuietly();
    auto& suggestions = *factory->suggestions;
    auto& bar = *factory->suggestionBar;
    // The first text is what has been typed and the second what is still to be added, so "при" and
    // "вет" together make "привет".
    suggestions.current = {{u"при", u"вет", SuggestionSource::learned}, {u"", u"мир", SuggestionSource::phrase}};

    suggestions.callbacks.onShow(suggestions.current, Rect{});
    suggestions.callbacks.onHide();
    EXPECT_FALSE(suggestions.callbacks.isMouseOverBar());
    // Changed after the callback was wired, which shows that the answer is read from the bar at
    // each question.
    bar.mouseInside = true;
    EXPECT_TRUE(suggestions.callbacks.isMouseOverBar());
    // From the suggestions this opens the settings window at their subpage. The callback of the
    // same name on the bar, further down, goes to the suggestions controller instead.
    suggestions.callbacks.onOpenSettings();
    EXPECT_THAT(log.take(),
                ElementsAre("suggestionBar.show 2", "suggestionBar.hide", "settingsWindow.show layout/suggestions"));

    // The bar reports positions, not suggestions. Accept passes the position on, while block and
    // forget look it up in shown(): 0 gives "вет" and 1 gives "мир".
    bar.callbacks.onAccept(1);
    bar.callbacks.onBlock(0);
    bar.callbacks.onBlock(2);  // outside the shown list
    bar.callbacks.onForget(1);
    // The list has two entries, so 5 is out of range like the 2 above, and neither leaves an entry
    // in the log.
    bar.callbacks.onForget(5);
    bar.callbacks.onOpenSettings();
    EXPECT_THAT(log.take(), ElementsAre("suggestions.accept 1", "suggestions.block вет", "suggestions.forget мир",
                                        "suggestions.openSettings"));

    factory->vocabulary->words = {u"привет"};
    // The parts join to "Привет", which matches the stored "привет" in spite of the capital
    // letter. The source is the language model, so it is the vocabulary that decides.
    EXPECT_TRUE(bar.callbacks.canForget({u"При", u"вет", SuggestionSource::languageModel}));
    // "Пока" is not among the stored words, so there is nothing to forget.
    EXPECT_FALSE(bar.callbacks.canForget({u"По", u"ка", SuggestionSource::dictionary}));
    // A learned phrase can be forgotten without being in the vocabulary.
    EXPECT_TRUE(bar.callbacks.canForget({u"", u"что угодно", SuggestionSource::learnedPhrase}));
    // The text is in the vocabulary, but a phrase that was not learned cannot be forgotten, so
    // here the source outweighs the word list.
    EXPECT_FALSE(bar.callbacks.canForget({u"", u"привет", SuggestionSource::phrase}));

    // Undoing the same correction repeatedly leads from typing to the hint. No rectangle is given,
    // and the hint must still be shown.
    factory->typing->onRepeatedUndo(WordException::layout, u"ghbdtn", std::nullopt);
    EXPECT_THAT(log.take(), ElementsAre("exceptionHint.show ghbdtn layout"));
}

// Plays the results that screen recognition can report: found text goes to the coordinator, an
// empty result beeps and a missing permission opens the general settings.
TEST_F(AppDelegateTest, ScreenTextCallbacks) {
    launchQuietly();
    auto& callbacks = factory->screenText->callbacks;
    bool hidden = false;
    // The second argument is to run when the result panel is gone. It refers to a local variable,
    // so it may be called only within this test.
    callbacks.onText({u"текст", std::nullopt, Rect{1, 2, 3, 4}}, [&] { hidden = true; });
    callbacks.onNothingFound();
    callbacks.onPermissionMissing();
    EXPECT_THAT(log.take(), ElementsAre("coordinator.copyRecognizedText", "beep", "settingsWindow.show general"));
    // Runs the completion that the fake coordinator kept, which proves that the delegate passed on
    // the one given to onText.
    factory->coordinator->pendingPanelHidden();
    EXPECT_TRUE(hidden);
}

// Calls what the status bar, the about window, the welcome window and the clipboard were given at
// launch, and checks in one list that each reaches its window or controller.
TEST_F(AppDelegateTest, StatusBarAndWindowCallbacks) {
    launchQuietly();
    auto& bar = factory->statusBar;
    bar.onOpenSettings(SettingsTab::clipboard);
    // Goes through the same command path as elsewhere, hence the ended cycler before the history.
    bar.perform(AppCommand::showHistory);
    bar.onShowWelcome();
    bar.onShowAbout();
    bar.onReportBug();
    bar.onCheckForUpdates();
    // The check from the about window and the one from the status bar above lead to the same call,
    // so updates.check appears twice in a row.
    factory->aboutCheckForUpdates();
    // Both the tab and the subpage have to survive the way from the welcome window to the
    // settings.
    factory->welcomeOpenSettings({SettingsTab::layout, SettingsSubpage::suggestions});
    // The clipboard's callback names no tab, and the general one opens.
    factory->clipboard->openSettings();
    EXPECT_THAT(log.take(),
                ElementsAre("settingsWindow.show clipboard", "clipboard.endCycler", "clipboard.showHistory",
                            "welcomeWindow.show", "aboutWindow.show", "bugReportWindow.show", "updates.check",
                            "updates.check", "settingsWindow.show layout/suggestions", "settingsWindow.show general"));
}

}  // namespace
}  // namespace tekstush
