#include "App/LinuxControllers.h"

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/Control/ClipboardController.h"
#include "Core/Clipboard/Control/MiddleClickPasteController.h"
#include "Core/Clipboard/ImageText.h"
#include "Core/Panel/Control/RichClipboardCapture.h"
#include "Core/Panel/WordDefinition.h"
#include "Core/Panel/CustomActionRunner.h"
#include "Core/Popup/Control/BasicPopupFlows.h"
#include "Core/Popup/Control/PopupController.h"
#include "Core/Selection/Control/SelectionClipboard.h"
#include "Core/Selection/Control/SelectionCoordinator.h"
#include "Core/Selection/SelectionDeletionWatcher.h"
#include "Core/Selection/SelectionReader.h"
#include "Core/System/PasteboardService.h"
#include "Core/Foundation/Log.h"
#include "Core/HotKeys/Control/HotKeyController.h"
#include "Core/HotKeys/HotKeyCenter.h"
#include "Core/Settings/AppSettings.h"
#include "Core/StatusItem/StatusBarController.h"
#include "Core/Suggestions/VocabularyStore.h"
#include "Core/Updates/FeedUpdater.h"
#include "Core/Updates/UpdateController.h"
#include "Core/System/Permissions.h"
#include "Platform/Linux/AccessibilityBusFlags.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/CurlHttpClient.h"
#include "Platform/Linux/DBusNotifier.h"
#include "Platform/Linux/InstalledData.h"
#include "Platform/Linux/DesktopUrlOpener.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/EwmhWorkspace.h"
#include "Platform/Linux/LinuxSystemPermissions.h"
#include "Platform/Linux/QtImageCodec.h"
#include "Platform/Linux/QtOwnWindows.h"
#include "Platform/Linux/QtScreens.h"
#include "Platform/Linux/TesseractTextRecognizer.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XFixesCursorSource.h"
#include "Platform/Linux/XRecordEventTaps.h"
#include "Platform/Linux/XSecureInput.h"
#include "Platform/Linux/XTestKeyPoster.h"
#include "Platform/Linux/XTestMousePoster.h"
#include "Platform/Linux/XcbHotKeyRegistrar.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "Platform/Linux/XkbInputSourceNotifications.h"
#include "Platform/Linux/XkbKeyboardLayout.h"
#include "UI/Popup/PopupWindow.h"
#include "UI/StatusItem/TrayStatusItem.h"
#include "UI/Updates/UpdateWindow.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <chrono>
#include <thread>

namespace tekstush {

namespace {

// Answers desktop requests with Qt, the permissions object and an X key poster of its own. system_
// is held by reference, so whoever owns a Desktop has to keep that object alive for longer.
class Desktop final : public DesktopServices {
public:
    Desktop(SystemPermissions& system, std::shared_ptr<XConnection> x, std::function<void()> quit)
        : system_(system), x_(std::move(x)), quit_(std::move(quit)) {}
    void beep() override { QApplication::beep(); }
    void requestAccessibility() override { system_.requestAccessibility(); }
    // Permissions here is the Core one, because the adapter of the same name is declared further
    // down. Moving that adapter above Desktop would make this name find the adapter instead.
    void relaunch() override { Permissions::relaunch(system_, quit_); }
    void postCut(std::uint16_t keyCode) override {
        // Made at the first cut and kept for later ones. It is separate from the factory's shared
        // key poster, though both use the same X connection.
        if (!poster_) poster_ = std::make_unique<XTestKeyPoster>(x_);
        // Ctrl alone, whatever the user holds; no own-event marker, so the typing tap sees it as typing.
        constexpr std::uint64_t flags = KeyEventFlags::command;
        // The press stands before the release in the list and both carry the same flags, so the
        // pair describes one complete stroke.
        poster_->post({{.keyCode = keyCode, .down = true, .flags = flags}, {.keyCode = keyCode, .down = false, .flags = flags}});
    }

private:
    SystemPermissions& system_;
    std::shared_ptr<XConnection> x_;
    std::function<void()> quit_;
    std::unique_ptr<XTestKeyPoster> poster_;
};

// Passes calls on to a PermissionMonitor and shares its ownership. setOnRefresh assigns the
// monitor's single callback, so a second call replaces the first handler.
class Permissions final : public PermissionsControl {
public:
    explicit Permissions(std::shared_ptr<PermissionMonitor> monitor) : monitor_(std::move(monitor)) {}
    void setOnRefresh(std::function<void()> onRefresh) override { monitor_->onRefresh = std::move(onRefresh); }
    void refresh() override { monitor_->refresh(); }
    void start() override { monitor_->start(); }
    void stop() override { monitor_->stop(); }
    void resetAccessibility() override { monitor_->resetAccessibility(); }

private:
    std::shared_ptr<PermissionMonitor> monitor_;
};

class HotKeys final : public HotKeysControl {
public:
    explicit HotKeys(std::shared_ptr<HotKeyController> controller) : controller_(std::move(controller)) {}
    void setHandlers(Handlers h) override {
        // Handlers are matched by position, not by name, so this order must follow the field order
        // in HotKeyController. Two entries of the same function type could be swapped without a
        // compile error. The whole set is assigned at once, so a handler left empty in h also
        // overwrites an earlier one.
        controller_->handlers = {std::move(h.paste),        std::move(h.cycler),       std::move(h.history),
                                 std::move(h.screenText),   std::move(h.layoutSwitch), std::move(h.willUnregister)};
    }
    void start() override { controller_->start(); }
    void stop() override { controller_->stop(); }
    bool isPaused() const override { return controller_->isPaused(); }
    void setPaused(bool paused) override { controller_->setPaused(paused); }

private:
    std::shared_ptr<HotKeyController> controller_;
};

class Vocabulary final : public VocabularyControl {
public:
    explicit Vocabulary(std::shared_ptr<VocabularyStore> store) : store_(std::move(store)) {}
    bool containsWord(const std::u16string& word) const override {
        // wordEntry gives a pointer, and null stands for a word the vocabulary does not hold. The
        // entry itself is not handed out.
        return store_->vocabulary.peek().wordEntry(word) != nullptr;
    }
    void saveNow() override { store_->saveNow(); }

private:
    std::shared_ptr<VocabularyStore> store_;
};

// Partly an adapter, partly a placeholder: starting, stopping, saving and immediate pasting reach
// the ClipboardController, while cycler and history-window calls end here. The two state queries
// answer false, so callers see neither as open.
class Clipboard final : public ClipboardControl {
public:
    explicit Clipboard(std::shared_ptr<ClipboardController> controller) : controller_(std::move(controller)) {}
    void setOpenSettings(std::function<void()> openSettings) override { controller_->openSettings = std::move(openSettings); }
    void start() override { controller_->start(); }
    void stop() override { controller_->stop(); }
    // Saving goes through the controller to its history, so the adapter needs no history pointer
    // that could differ from the controller's.
    void saveNow() override { controller_->history().saveNow(); }
    void pasteImmediately(bool fromHotKey) override { controller_->pasteImmediately(fromHotKey); }
    // STAND-IN until the paste cycler lands: its key is not registered.
    void cycle(const HotKey&) override {}
    // STAND-IN until the paste cycler and the history window land.
    bool isCyclerActive() const override { return false; }
    void endCycler() override {}
    void beginTrackpadCycler() override {}
    void placeCycler(int, int) override {}
    void commitCycler() override {}
    bool isHistoryVisible() const override { return false; }
    void showHistory() override { Log::app.info("The history window is not built yet"); }
    void hideHistory() override {}

private:
    std::shared_ptr<ClipboardController> controller_;
};

// Maps the app's calls onto a SelectionCoordinator, under other names in places: cancelSelection
// becomes invalidateSelection, and cutKeyCode picks one field out of keyCodes(). The code is asked
// for at each call and not stored here.
class Coordinator final : public CoordinatorControl {
public:
    explicit Coordinator(std::shared_ptr<SelectionCoordinator> coordinator) : coordinator_(std::move(coordinator)) {}
    void setOnDownloadTranslation(std::function<void(const TranslationPair&)> f) override {
        coordinator_->onDownloadTranslation = std::move(f);
    }
    void refresh(bool restart) override { coordinator_->refresh(restart); }
    void stop() override { coordinator_->stop(); }
    void cancelSelection() override { coordinator_->invalidateSelection(); }
    std::uint16_t cutKeyCode() const override { return coordinator_->keyCodes().cut; }
    void copyRecognizedText(const RecognizedScreenText& text, std::function<void()> done) override {
        // The struct is taken apart here, so the coordinator receives text, source and region as
        // separate arguments. done is moved along, which leaves calling it to the coordinator.
        coordinator_->copyRecognizedText(text.text, text.source, text.region, std::move(done));
    }
    void previewPopup() override { coordinator_->previewPopup(); }

private:
    std::shared_ptr<SelectionCoordinator> coordinator_;
};

// STAND-IN until screen-text recognition lands: it looked at nothing, so it reports nothing.
class StandInScreenText final : public ScreenTextControl {
public:
    void setCallbacks(Callbacks) override {}
    void start() override {}
};

// STAND-IN until typing suggestions land.
class StandInSuggestions final : public TypingSuggestionsControl {
public:
    void setCallbacks(Callbacks) override {}
    // An empty list means a caller that walks the suggestions does nothing, and there is no valid
    // index to give to acceptByClick.
    std::vector<Suggestion> shown() const override { return {}; }
    void acceptByClick(std::size_t) override {}
    void block(const Suggestion&) override {}
    void forget(const Suggestion&) override {}
    void openSettings() override {}
};

// STAND-IN until the suggestion bar lands.
class StandInSuggestionBar final : public SuggestionBarControl {
public:
    void setCallbacks(Callbacks) override {}
    void show(const std::vector<Suggestion>&, const Rect&) override {}
    void hide() override {}
    bool containsMouse() const override { return false; }
};

// STAND-IN until the layout switch lands.
class StandInLayoutSwitch final : public LayoutSwitchControl {
public:
    void setOnRepeatedUndo(RepeatedUndo) override {}
    void start() override {}
    void refresh() override {}
    void stop() override {}
    void convertManually() override {}
};

// STAND-IN until the trackpad gestures land.
class StandInTrackpad final : public TrackpadControl {
public:
    void setPerformCommand(std::function<void(AppCommand)>) override {}
    void setCycler(TrackpadCyclerActions) override {}
    void start() override {}
    void refresh() override {}
    void stop() override {}
    bool isPreviewing() const override { return previewing_; }
    void setPreviewing(bool on) override { previewing_ = on; }

private:
    // Kept although no gesture acts on it, so that a caller which turns previewing on reads back
    // true from isPreviewing.
    bool previewing_ = false;
};

// Gives the middle-click controller the general start, refresh and stop interface of a tap. It
// holds no clipboard pointer, because the controller reaches the clipboard through callbacks wired
// in makeMiddleClick.
class MiddleClick final : public TapControl {
public:
    explicit MiddleClick(std::shared_ptr<MiddleClickPasteController> controller) : controller_(std::move(controller)) {}
    void start() override { controller_->start(); }
    void refresh() override { controller_->refresh(); }
    void stop() override { controller_->stop(); }

private:
    std::shared_ptr<MiddleClickPasteController> controller_;
};

// STAND-IN until the exception hint lands.
class StandInExceptionHint final : public ExceptionHintControl {
public:
    void show(const std::u16string&, WordException, std::optional<Rect>) override {}
};

// Forwards to an UpdateController. The updater behind it is not made here: the controller is given
// a function that builds one, see makeUpdates.
class Updates final : public UpdatesControl {
public:
    explicit Updates(std::shared_ptr<UpdateController> controller) : controller_(std::move(controller)) {}
    void startUpdater() override { controller_->startUpdater(); }
    bool automaticallyChecks() override { return controller_->automaticallyChecksForUpdates(); }
    void setAutomaticallyChecks(bool on) override { controller_->setAutomaticallyChecksForUpdates(on); }
    // The updater's window comes to the front by itself.
    void checkForUpdates() override { controller_->checkForUpdates(); }

private:
    std::shared_ptr<UpdateController> controller_;
};

// STAND-IN until the language-model store lands.
class StandInLanguageModel final : public LanguageModelControl {
public:
    void start() override {}
};

// STAND-IN until the settings window lands: a second launch or a missing permission only leaves a trace.
class StandInSettingsWindow final : public SettingsWindowControl {
public:
    void show(const SettingsLocation& location) override {
        // The log carries the tab's enum number, not its name.
        Log::app.notice("Settings requested (tab {})", static_cast<int>(location.tab));
    }
};

// STAND-IN until the welcome, About and bug-report windows land. Nothing records that it was shown.
class StandInWindow final : public WindowControl {
public:
    void show() override {}
};

// Has no calls to forward. Its job is to hold a share of the StatusBarController, so the
// controller lives at least as long as the handle given to the caller.
class StatusBar final : public StatusBarControl {
public:
    explicit StatusBar(std::shared_ptr<StatusBarController> controller) : controller_(std::move(controller)) {}

private:
    std::shared_ptr<StatusBarController> controller_;
};

// Owns the platform objects and hands out the control interfaces. The null checks that fill the
// shared services take no lock, so the make methods and accessors belong on one thread.
class LinuxControllerFactory final : public ControllerFactory {
public:
    // Members are initialized in declaration order: env_, then x_ and the others with default
    // initializers, later system_, then desktop_. By then environment has been moved from, so the
    // quit callback must be read from env_.
    explicit LinuxControllerFactory(LinuxEnvironment environment)
        : env_(std::move(environment)), system_(x_), desktop_(system_, x_, env_.quit) {}

    DesktopServices& desktop() override { return desktop_; }
    // Returns a copy of the set as it stands now. Entries are added while the make methods run, so
    // a call before them gives an empty set and a call halfway a partial one.
    std::set<Feature> absentFeatures() const override { return absent_; }
    std::shared_ptr<WindowControl> makeBugReportWindow() override { return standIn<StandInWindow>(Feature::bugReport); }

    std::shared_ptr<PermissionsControl> makePermissions() override {
        auto monitor = std::make_shared<PermissionMonitor>(*env_.state, system_,
                                                           TrustedSignatureStore::inDefaults(*env_.defaults), env_.mainQueue);
        return std::make_shared<Permissions>(std::move(monitor));
    }
    void makeClipboardHistory() override {
        // Stored in history_, which makeClipboard copies into the controller. Without this step
        // the controller would receive a null history.
        history_ = ClipboardHistory::create({
            .storagePath = ClipboardHistory::defaultStoragePath(),
            .mainQueue = env_.mainQueue,
            .fileQueue = std::make_shared<SerialQueue>("ru.tekstush.history-files"),
            .imageCodec = std::make_shared<QtImageCodec>(),
        });
        // The recognizer is attached after creation, so it is in place before makeClipboard hands
        // the history to a controller.
        history_->textRecognizer = ImageText::recognizer(std::make_shared<TesseractTextRecognizer>());
    }
    void makeHotKeyCenter() override {
        // Kept in a member because makeHotKeys, a separate call, passes it to the controller.
        hotKeyCenter_ = HotKeyCenter::make(std::make_shared<XcbHotKeyRegistrar>(x_, env_.mainQueue));
    }
    std::shared_ptr<ClipboardControl> makeClipboard() override {
        // Factory and adapter share this controller, so dropping the adapter alone does not
        // destroy it. The secureInput function owns a share of the XSecureInput object and asks it
        // at each call. The primary selection gets a PasteboardService of its own beside the
        // clipboard one, but both pasteboards are given the same converter_.
        clipboardController_ = ClipboardController::create({
            .settings = env_.settings,
            .state = env_.state,
            .history = history_,
            .pasteboard = pasteboardService(),
            .keys = keyPoster(),
            .accessibility = accessibility(),
            .workspace = workspace(),
            .main = env_.mainQueue,
            .secureInput = [secure = secureInput()] { return secure->isEnabled(); },
            .beep = [] { QApplication::beep(); },
            .importImage =
                [](ClipboardHistory& history, ClipboardItem::Origin origin, const std::optional<ClipboardSource>& source,
                   std::function<std::optional<std::string>()> readData) {
                    // The history comes in as an argument, so the function captures nothing and
                    // adds no owner. readData is moved on without being called here.
                    history.importImage(origin, source, std::move(readData));
                },
            .readQueue = std::make_shared<SerialQueue>("ru.tekstush.clipboard-read"),
            .primary = std::make_shared<PasteboardService>(std::make_shared<XcbPasteboard>(
                x_, XcbPasteboard::Selection::primary, XcbPasteboard::Limits{}, converter_)),
        });
        markAbsent(Feature::pasteCycler);
        markAbsent(Feature::historyWindow);
        return std::make_shared<Clipboard>(clipboardController_);
    }
    std::shared_ptr<CoordinatorControl> makeCoordinator() override {
        // The same object that pasteboardService() wraps, so the reader's direct access and its
        // access through the service end at one XcbPasteboard.
        auto clipboard = clipboardPasteboard();
        // The sleep function blocks the thread that calls it, with 0.05 meaning 50 ms, so reader
        // work that waits has to stay off the main queue.
        auto reader = std::make_shared<SelectionReader>(SelectionReader::Dependencies{
            .accessibility = accessibility(),
            .clipboard = clipboard,
            .pasteboardService = pasteboardService(),
            .primary = std::make_shared<XcbPasteboard>(x_, XcbPasteboard::Selection::primary, XcbPasteboard::Limits{}, converter_),
            .keys = keyPoster(),
            .clock = clock_,
            .secureInputEnabled = [secure = secureInput()] { return secure->isEnabled(); },
            .sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
            .wakeWebContents = [] { AccessibilityBusFlags::switchOn(); },
        });
        // Reading, accessibility wake-ups and deletion watching each get a serial queue, so a job
        // on one is not queued behind jobs of another. doubleClickInterval asks Qt at each call
        // and turns milliseconds into seconds: 400 becomes 0.4, and dividing by 1000.0 keeps the
        // fraction that integer division would drop. clipboardController_ must be set by now, or a
        // null pointer goes in.
        auto coordinator = SelectionCoordinator::make({
            .settings = env_.settings,
            .state = env_.state,
            .clipboard = clipboardController_,
            .popup = makePopup(),
            .mainQueue = env_.mainQueue,
            .readerQueue = std::make_shared<SerialQueue>("ru.tekstush.selection-reader"),
            .accessibilityQueue = std::make_shared<SerialQueue>("ru.tekstush.accessibility-wake"),
            .reader = reader,
            .deletionWatcher = SelectionDeletionWatcher::make(
                accessibility(), std::make_shared<SerialQueue>("ru.tekstush.deletion-watch"), env_.mainQueue, clock_),
            .eventTaps = eventTaps(),
            .workspace = workspace(),
            .cursor = cursorSource(),
            .keyboardLayout = keyboardLayout(),
            .inputSources = std::make_shared<XkbInputSourceNotifications>(x_, env_.mainQueue),
            .pasteboard = pasteboardService(),
            .screens = std::make_shared<QtScreens>(),
            .doubleClickInterval = [] { return QApplication::doubleClickInterval() / 1000.0; },
            .inputMonitoringGranted = [state = env_.state] { return state->isInputMonitoringGranted.peek(); },
        });
        return std::make_shared<Coordinator>(std::move(coordinator));
    }
    std::shared_ptr<ScreenTextControl> makeScreenText() override {
        return standIn<StandInScreenText>(Feature::screenText);
    }
    std::shared_ptr<VocabularyControl> makeVocabulary() override {
        return std::make_shared<Vocabulary>(VocabularyStore::create({
            .storage = VocabularyStore::defaultStoragePath(),
            .loadSynchronously = false,
            .mainQueue = env_.mainQueue,
        }));
    }
    void takeLanguageModelService() override {}
    std::shared_ptr<TypingSuggestionsControl> makeTypingSuggestions() override {
        return standIn<StandInSuggestions>(Feature::typingSuggestions);
    }
    std::shared_ptr<SuggestionBarControl> makeSuggestionBar() override {
        return standIn<StandInSuggestionBar>(Feature::typingSuggestions);
    }
    // Recorded under Feature::typing, not Feature::typingSuggestions, so this gap has an entry of
    // its own.
    std::shared_ptr<LayoutSwitchControl> makeLayoutSwitch() override { return standIn<StandInLayoutSwitch>(Feature::typing); }
    std::shared_ptr<TrackpadControl> makeTrackpad() override { return standIn<StandInTrackpad>(Feature::trackpadGestures); }
    std::shared_ptr<TapControl> makeMiddleClick() override {
        // The clipboard callbacks hold the clipboard controller weakly, so middle-click paste does
        // not keep it alive. The weak pointers are taken from clipboardController_ now: if it is
        // still null they stay empty, even when makeClipboard runs later.
        return std::make_shared<MiddleClick>(MiddleClickPasteController::create({
            .settings = env_.settings,
            .state = env_.state,
            .pasteNewest =
                [clipboard = std::weak_ptr(clipboardController_)](double delay) {
                    // Once the controller is gone, the request does nothing.
                    if (auto c = clipboard.lock()) c->pasteNewest(delay);
                },
            .offerNewestOnPrimary =
                [clipboard = std::weak_ptr(clipboardController_)] {
                    auto c = clipboard.lock();
                    // False covers both a controller that is gone and an offer that itself
                    // returned false. The locked pointer c keeps the controller alive until the
                    // call returns.
                    return c && c->offerNewestOnPrimary();
                },
            .taps = eventTaps(),
            .mouse = std::make_shared<XTestMousePoster>(x_),
            .cursor = cursorSource(),
            .workspace = workspace(),
            .screens = std::make_shared<QtScreens>(),
            .windows = std::make_shared<QtOwnWindows>(),
            .secureInput = [secure = secureInput()] { return secure->isEnabled(); },
            .main = env_.mainQueue,
        }));
    }
    std::shared_ptr<ExceptionHintControl> makeExceptionHint() override {
        return standIn<StandInExceptionHint>(Feature::exceptionHint);
    }
    std::shared_ptr<HotKeysControl> makeHotKeys() override {
        // The function reads the layout-switch key from the settings it is handed, so the key is
        // looked up at each call and not fixed here.
        auto controller = HotKeyController::make(env_.settings, env_.state, hotKeyCenter_, env_.mainQueue,
                                                 [](const AppSettings& settings) { return settings.layoutSwitchHotKey.get(); });
        return std::make_shared<HotKeys>(std::move(controller));
    }
    std::shared_ptr<UpdatesControl> makeUpdates() override {
        // No updater is built yet: UpdateController receives this function, and the delegate is
        // supplied when it is called. env_ is captured by copy, so the function does not need the
        // factory to be alive.
        auto makeUpdater = [env = env_](UpdaterUserDriverDelegate& delegate) {
            // showWindow captures this string too, so the update window is given the same version
            // as the updater.
            const std::string version = TEKSTUSH_VERSION;
            // isInImmediateFocus is true while a window of this program is the active one.
            // QApplication::activeWindow() returns null when the focus is elsewhere.
            return FeedUpdater::make(
                {
                    .feedURL = FeedUpdater::feedURL(*env.defaults),
                    .currentVersion = version,
                    .http = std::make_shared<CurlHttpClient>(),
                    .defaults = env.defaults,
                    .mainQueue = env.mainQueue,
                    .workQueue = std::make_shared<SerialQueue>("ru.tekstush.updates"),
                    .isInImmediateFocus = [] { return QApplication::activeWindow() != nullptr; },
                    .showWindow =
                        [version](const UpdateCheckOutcome& outcome, std::function<void()> closed) {
                            showUpdateWindow(outcome, version, std::move(closed));
                        },
                },
                delegate);
        };
        return std::make_shared<Updates>(std::make_shared<UpdateController>(env_.state, std::move(makeUpdater)));
    }
    std::shared_ptr<LanguageModelControl> makeLanguageModel() override {
        return standIn<StandInLanguageModel>(Feature::languageModel);
    }
    std::shared_ptr<SettingsWindowControl> makeSettingsWindow(SettingsActions actions) override {
        settingsActions_ = std::move(actions);
        return standIn<StandInSettingsWindow>(Feature::settingsWindow);
    }
    std::shared_ptr<WindowControl> makeAboutWindow(std::function<void()>) override {
        return standIn<StandInWindow>(Feature::aboutWindow);
    }
    std::shared_ptr<WindowControl> makeWelcomeWindow(std::function<void(const SettingsLocation&)>) override {
        return standIn<StandInWindow>(Feature::welcomeWindow);
    }
    std::shared_ptr<StatusBarControl> makeStatusBar(StatusBarCallbacks callbacks) override {
        auto controller = StatusBarController::make(env_.settings, env_.state, std::move(callbacks),
                                                    std::make_shared<TrayStatusItem>(), keyboardLayout(), env_.mainQueue);
        // The controller is already made at this point and is returned either way, so a missing
        // tray host does not fail the start.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) Log::app.notice("No system tray host; running without a status item");
        return std::make_shared<StatusBar>(std::move(controller));
    }

private:
    // Every stand-in is made through here, so the log says at start what the program lacks, once each.
    void markAbsent(Feature feature) {
        // insert tells through .second whether the feature was new. If typingSuggestions comes in
        // twice, the first insert gives true and logs, the second gives false and stays silent.
        if (absent_.insert(feature).second) Log::app.notice("Not built yet: {}", featureName(feature));
    }
    // StandIn must be default-constructible. The returned pointer converts to the control
    // interface in the calling make method.
    template <class StandIn>
    std::shared_ptr<StandIn> standIn(Feature feature) {
        markAbsent(feature);
        return std::make_shared<StandIn>();
    }

    // Joins a window, its drawing parts and the services into one controller. Several services go
    // in as raw pointers to objects that factory members own, so the factory has to outlive the
    // popup.
    std::shared_ptr<SelectionPopup> makePopup() {
        auto window = std::make_shared<PopupWindow>();
        // The window supplies its own parts. Screens, main queue and clock come from the factory
        // and must be set before the struct goes to the controller.
        auto parts = window->parts();
        parts.screens = &screens_;
        parts.mainQueue = env_.mainQueue;
        parts.clock = clock_.get();
        PopupActions::Services services;
        // keyPoster() returns a temporary shared_ptr, yet the raw pointer stays valid because
        // keyPoster_ keeps a share. The workspace pointer below relies on the same.
        services.keys = keyPoster().get();
        services.opener = &urlOpener_;
        services.notifier = &notifier_;
        services.workspace = workspace().get();
        services.mainQueue = env_.mainQueue;
        services.captureQueue = std::make_shared<SerialQueue>("ru.tekstush.popup-formatting");
        services.openFailed = [] { QApplication::beep(); };
        // The function owns the capture object, with a primary pasteboard made for it, while
        // clipboard, service and keys are the shared ones. It is mutable because a call changes
        // the capture.
        services.captureSelection = [capture = RichClipboardCapture{
                                         .primary = std::make_shared<XcbPasteboard>(x_, XcbPasteboard::Selection::primary, XcbPasteboard::Limits{}, converter_),
                                         .clipboard = clipboardPasteboard(),
                                         .service = pasteboardService().get(),
                                         .keys = keyPoster().get(),
                                         .frontmostIsTerminal = {},
                                     }](std::uint16_t copyKeyCode, bool isTerminal) mutable {
            // Set anew before each copy: the field starts out empty, and the answer can differ
            // from one call to the next. The capture takes a function, so the flag is wrapped in
            // one.
            capture.frontmostIsTerminal = [isTerminal] { return isTerminal; };
            return capture.copySelection(copyKeyCode);
        };
        // The popup's slower work has its own queue and its own HTTP client, apart from the
        // updater's. Custom commands run through the factory-wide processes_, not a runner made
        // for the popup.
        services.flows = std::make_shared<BasicPopupFlows>(BasicPopupFlows::Services{
            .mainQueue = env_.mainQueue,
            .workQueue = std::make_shared<SerialQueue>("ru.tekstush.popup-work"),
            .http = std::make_shared<CurlHttpClient>(),
            .dictionaries = std::make_shared<const WordDefinition>(WordDefinition::installed(dictdDatabases)),
            .commands = std::make_shared<const CustomActionRunner>(processes_, LinuxProcessRunner::zsh),
        });
        // A plain new, since the shared_ptr below needs a custom deleter. That deleter captures
        // window, so the PopupWindow still exists while the controller's destructor runs.
        auto* controller = new PopupController(*env_.settings, parts, std::move(services));
        // The controller goes first; the windows it draws into after it.
        return std::shared_ptr<PopupController>(controller, [window](PopupController* c) { delete c; });
    }

    // Shared by the controllers that need them, made on first need.
    std::shared_ptr<XcbPasteboard> clipboardPasteboard() {
        // One object serves the clipboard selection. Pasteboards for the primary selection are
        // made where they are used, with the same converter_.
        if (!clipboard_) clipboard_ = std::make_shared<XcbPasteboard>(x_, XcbPasteboard::Selection::clipboard, XcbPasteboard::Limits{},
                                                                        converter_);
        return clipboard_;
    }
    std::shared_ptr<PasteboardService> pasteboardService() {
        // Asking for the service first also creates the clipboard pasteboard under it, so the two
        // accessors can be called in either order.
        if (!pasteboardService_) pasteboardService_ = std::make_shared<PasteboardService>(clipboardPasteboard());
        return pasteboardService_;
    }
    std::shared_ptr<AtSpiAccessibility> accessibility() {
        if (!accessibility_) {
            accessibility_ = std::make_shared<AtSpiAccessibility>(env_.mainQueue);
            // Read once, when the object is made. Later calls return the cached object without
            // asking for the origin again.
            accessibility_->setPrimaryScreenOrigin(QtScreens::primaryOrigin());
        }
        return accessibility_;
    }
    std::shared_ptr<XSecureInput> secureInput() {
        // Depends on accessibility(), so the first request for secure input can also bring the
        // AT-SPI object into being.
        if (!secureInput_) secureInput_ = std::make_shared<XSecureInput>(x_, accessibility());
        return secureInput_;
    }
    std::shared_ptr<XTestKeyPoster> keyPoster() {
        if (!keyPoster_) keyPoster_ = std::make_shared<XTestKeyPoster>(x_);
        return keyPoster_;
    }
    std::shared_ptr<XRecordEventTaps> eventTaps() {
        if (!eventTaps_) {
            XRecordEventTaps::Config config;
            // Qt's value is in milliseconds and is taken once, when the taps are first needed. The
            // coordinator's own interval function asks Qt again at each call and answers in
            // seconds.
            config.doubleClickInterval = std::chrono::milliseconds(QApplication::doubleClickInterval());
            eventTaps_ = std::make_shared<XRecordEventTaps>(x_, env_.mainQueue, config);
        }
        return eventTaps_;
    }
    std::shared_ptr<XkbKeyboardLayout> keyboardLayout() {
        if (!keyboardLayout_) keyboardLayout_ = std::make_shared<XkbKeyboardLayout>(x_);
        return keyboardLayout_;
    }
    std::shared_ptr<XFixesCursorSource> cursorSource() {
        if (!cursorSource_) cursorSource_ = std::make_shared<XFixesCursorSource>(x_);
        return cursorSource_;
    }
    std::shared_ptr<EwmhWorkspace> workspace() {
        if (!workspace_) workspace_ = std::make_shared<EwmhWorkspace>(x_, env_.mainQueue);
        return workspace_;
    }

    // The order of these fields matters. desktop_ needs env_, converter_ needs x_, and destruction
    // runs backwards, so env_ is destroyed last, after the factory has released its shares in the
    // services.
    LinuxEnvironment env_;
    // The X layer's one connection (besides the recording's data and Qt's own).
    std::shared_ptr<XConnection> x_ = XConnection::open();
    // Reads of other owners' selections take turns.
    std::shared_ptr<XcbSelectionConverter> converter_ = std::make_shared<XcbSelectionConverter>(x_);
    // Shared with the selection reader and the deletion watcher, and lent to the popup as a raw
    // pointer.
    std::shared_ptr<Clock> clock_ = std::make_shared<SystemClock>();
    // Held by value, as are the opener and the notifier, and the popup is given their addresses.
    // Those stay fixed because the factory is created in place behind a shared_ptr.
    QtScreens screens_;
    DesktopUrlOpener urlOpener_;
    DBusNotifier notifier_;
    // The user's commands and everything they start end with the program.
    std::shared_ptr<LinuxProcessRunner> processes_ = std::make_shared<LinuxProcessRunner>();
    // From here to cursorSource_ the pointers are null until their accessor first runs, so go
    // through the accessor instead of reading the field.
    std::shared_ptr<XcbPasteboard> clipboard_;
    std::shared_ptr<PasteboardService> pasteboardService_;
    std::shared_ptr<AtSpiAccessibility> accessibility_;
    std::shared_ptr<XTestKeyPoster> keyPoster_;
    std::shared_ptr<XSecureInput> secureInput_;
    std::shared_ptr<XRecordEventTaps> eventTaps_;
    std::shared_ptr<EwmhWorkspace> workspace_;
    std::shared_ptr<XkbKeyboardLayout> keyboardLayout_;
    std::shared_ptr<XFixesCursorSource> cursorSource_;
    // Built from x_ and referred to by desktop_, so it has to stand between them.
    LinuxSystemPermissions system_;
    Desktop desktop_;
    // This and the next two carry a product from one make method to a later one, and are null
    // until the first has run.
    std::shared_ptr<ClipboardHistory> history_;
    std::shared_ptr<ClipboardController> clipboardController_;
    std::shared_ptr<HotKeyCenter> hotKeyCenter_;
    SettingsActions settingsActions_;
    // Nothing takes an entry out again, so a feature once recorded stays listed for the factory's
    // lifetime.
    std::set<Feature> absent_;
};

}  // namespace

// The X connection is opened during this call, by the initializer of x_, while the services behind
// the accessors wait until a make method asks for them.
std::shared_ptr<ControllerFactory> makeLinuxControllerFactory(LinuxEnvironment environment) {
    return std::make_shared<LinuxControllerFactory>(std::move(environment));
}

}  // namespace tekstush
