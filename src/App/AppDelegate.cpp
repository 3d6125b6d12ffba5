/*
 * Builds the program out of controllers made by a factory, then routes events between them.
 * didFinishLaunching() runs create(), wire() and start() in that order: a callback captures the
 * controllers that exist when it is built, and those set by wire() are in place before start()
 * runs. Callbacks made with weakly() own nothing and go quiet once their target is gone. Later,
 * commands and hot keys arrive through perform() and hotKeyHandlers(), while permission ticks run
 * refreshFeatures(), which also counts down the launch requests. willTerminate() ends the ticks
 * before it stops the other controllers.
 */
#include "App/AppDelegate.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"

namespace tekstush {

namespace {

// The key that cuts on a US layout, for when no coordinator knows the current one.
constexpr std::uint16_t defaultCutKeyCode = 7;

// Calls `action` with the target while it lives; does nothing after.
template <class T, class F>
auto weakly(const std::shared_ptr<T>& target, F action) {
    // The pointer is captured now, not looked up later: a member still null at this point gives a
    // callback that does nothing for good, even after the member is set.
    return [weak = std::weak_ptr<T>(target), action](auto&&... args) {
        // The locked pointer keeps the target alive until `action` returns, even if the action
        // drops its last other owner. Nothing is returned, so callbacks that must answer a
        // question lock their weak pointer by hand instead.
        if (auto strong = weak.lock()) action(*strong, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

// The one way to get a delegate: the constructor is private, and shared_from_this() needs an
// owning shared_ptr from the start. `factory` must not be null, since it is used at once.
std::shared_ptr<AppDelegate> AppDelegate::make(std::shared_ptr<AppSettings> settings, std::shared_ptr<AppState> state,
                                               std::shared_ptr<ControllerFactory> factory) {
    std::shared_ptr<AppDelegate> delegate(new AppDelegate);
    delegate->settings_ = std::move(settings);
    delegate->state_ = std::move(state);
    delegate->factory_ = std::move(factory);
    // Made before launch, apart from the other windows, so create() has no line for it.
    delegate->bugReportWindow_ = delegate->factory_->makeBugReportWindow();
    return delegate;
}

// A second call does nothing, since hasLaunched() tests permissions_, the first member create()
// sets.
void AppDelegate::didFinishLaunching() {
    if (hasLaunched()) return;
    // The suggestions control is not a member: it is passed on to wire(), whose suggestion bar
    // callbacks take shared ownership of it.
    auto suggestions = create();
    wire(suggestions);
    start();
}

// The order table: a new controller gets its line here, after the products it takes.
std::shared_ptr<TypingSuggestionsControl> AppDelegate::create() {
    ControllerFactory& factory = *factory_;
    permissions_ = factory.makePermissions();
    // The history and the hot-key centre stay local. The delegate hands them to the makers that
    // need them and keeps no pointer of its own.
    auto history = factory.makeClipboardHistory();
    auto hotKeyCenter = factory.makeHotKeyCenter();
    auto clipboard = factory.makeClipboard(history, hotKeyCenter);
    // Of a two-sided product the delegate keeps `control`, which it drives; `object` is only
    // passed to later makers and may be empty.
    clipboard_ = clipboard.control;
    auto coordinator = factory.makeCoordinator(clipboard.object);
    coordinator_ = coordinator.control;
    screenText_ = factory.makeScreenText();
    auto vocabulary = factory.makeVocabulary();
    vocabulary_ = vocabulary.control;
    auto suggestions = factory.makeTypingSuggestions(vocabulary.object);
    suggestionBar_ = factory.makeSuggestionBar();
    typing_ = factory.makeTyping(clipboard.object, coordinator.object, suggestions.object);
    trackpad_ = factory.makeTrackpad();
    middleClick_ = factory.makeMiddleClick(clipboard.object);
    exceptionHint_ = factory.makeExceptionHint();
    // Takes the same centre the clipboard maker got above, so both register their keys in one
    // place.
    hotKeys_ = factory.makeHotKeys(hotKeyCenter);
    updates_ = factory.makeUpdates();
    languageModel_ = factory.makeLanguageModel();
    // settingsActions() captures permissions_, coordinator_, hotKeys_, clipboard_, trackpad_ and
    // updates_ as they are now, so this line must stay below all six.
    settingsWindow_ = factory.makeSettingsWindow(settingsActions());
    aboutWindow_ =
        factory.makeAboutWindow(weakly(updates_, [](UpdatesControl& updates) { updates.checkForUpdates(); }));
    welcomeWindow_ = factory.makeWelcomeWindow(weakly(
        shared_from_this(), [](AppDelegate& self, const SettingsLocation& location) { self.openSettings(location); }));

    // Callbacks through `self` look members up when they run; those bound straight to
    // welcomeWindow_ or updates_ need that member set already, which is why the status bar comes
    // last.
    auto self = shared_from_this();
    StatusBarCallbacks callbacks{
        .onOpenSettings = weakly(self,
                                 [](AppDelegate& d, SettingsTab tab) {
                                     d.openSettings({tab, std::nullopt});
                                 }),
        .perform = weakly(self, [](AppDelegate& d, AppCommand command) { d.perform(command); }),
        .onShowWelcome = weakly(welcomeWindow_, [](WindowControl& window) { window.show(); }),
        .onShowAbout = weakly(self,
                              [](AppDelegate& d) {
                                  if (d.aboutWindow_) d.aboutWindow_->show();
                              }),
        .onReportBug = weakly(self,
                              [](AppDelegate& d) {
                                  if (d.bugReportWindow_) d.bugReportWindow_->show();
                              }),
        .onCheckForUpdates = weakly(updates_, [](UpdatesControl& updates) { updates.checkForUpdates(); }),
    };
    factory.makeStatusBar(std::move(callbacks));
    return suggestions.control;
}

SettingsActions AppDelegate::settingsActions() {
    // Held weakly, so the actions do not prolong the factory's life. Each action locks it for the
    // length of its call, which also keeps the desktop() reference valid.
    std::weak_ptr<ControllerFactory> factory = factory_;
    return {
        .requestAccessibility =
            [factory] {
                if (auto f = factory.lock()) f->desktop().requestAccessibility();
            },
        .resetAccessibility = weakly(permissions_, [](PermissionsControl& p) { p.resetAccessibility(); }),
        .restartEventTap = weakly(coordinator_, [](CoordinatorControl& c) { c.refresh(true); }),
        .relaunch =
            [factory] {
                if (auto f = factory.lock()) f->desktop().relaunch();
            },
        .previewPopup = weakly(coordinator_, [](CoordinatorControl& c) { c.previewPopup(); }),
        .setHotKeysPaused = weakly(hotKeys_,
                                   [](HotKeysControl& hotKeys, bool paused) {
                                       // Acts on a change only: asking for a pause while already
                                       // paused does not reach setPaused() again.
                                       if (hotKeys.isPaused() != paused) hotKeys.setPaused(paused);
                                   }),
        .showHistory = weakly(clipboard_,
                              [](ClipboardControl& clipboard) {
                                  clipboard.endCycler();
                                  clipboard.showHistory();
                              }),
        .previewTrackpad = weakly(trackpad_,
                                  [](TrackpadControl& trackpad, bool on) {
                                      // The same filter for the preview, so a repeated "on" does
                                      // not set it a second time.
                                      if (trackpad.isPreviewing() != on) trackpad.setPreviewing(on);
                                  }),
        .checkForUpdates = weakly(updates_, [](UpdatesControl& updates) { updates.checkForUpdates(); }),
        .setAutomaticUpdateChecks =
            weakly(updates_,
                   [state = state_](UpdatesControl& updates, bool on) {
                       // The state takes the value read back from the updater, not `on`, so it
                       // shows what the updater really holds if it did not accept the change.
                       updates.setAutomaticallyChecksForUpdates(on);
                       state->automaticallyChecksForUpdates.set(updates.automaticallyChecksForUpdates());
                   }),
    };
}

// Needs every controller from create(): the members are dereferenced here without null checks.
void AppDelegate::wire(const std::shared_ptr<TypingSuggestionsControl>& suggestions) {
    auto self = shared_from_this();
    hotKeys_->setHandlers(hotKeyHandlers());
    trackpad_->setPerformCommand(weakly(self, [](AppDelegate& d, AppCommand command) { d.perform(command); }));
    trackpad_->setCycler({
        .begin = weakly(clipboard_, [](ClipboardControl& c) { c.beginTrackpadCycler(); }),
        .place = weakly(clipboard_, [](ClipboardControl& c, int source, int row) { c.placeCycler(source, row); }),
        .commit = weakly(clipboard_, [](ClipboardControl& c) { c.commitCycler(); }),
        .cancel = weakly(clipboard_, [](ClipboardControl& c) { c.endCycler(); }),
    });
    clipboard_->setOpenSettings(weakly(self, [](AppDelegate& d) {
        d.openSettings({SettingsTab::general, std::nullopt});
    }));
    // The argument order changes on the way: the typing side reports the exception first, while
    // the hint takes the word first.
    typing_->setOnRepeatedUndo(
        weakly(exceptionHint_, [](ExceptionHintControl& hint, WordException exception, const std::u16string& word,
                                  std::optional<Rect> anchor) { hint.show(word, exception, anchor); }));

    // A plain weak pointer, because isMouseOverBar must return a bool. A bar that is gone counts
    // as not under the mouse.
    std::weak_ptr<SuggestionBarControl> bar = suggestionBar_;
    suggestions->setCallbacks({
        .onShow = weakly(suggestionBar_, [](SuggestionBarControl& b, const std::vector<Suggestion>& shown,
                                            const Rect& anchor) { b.show(shown, anchor); }),
        .onHide = weakly(suggestionBar_, [](SuggestionBarControl& b) { b.hide(); }),
        .isMouseOverBar =
            [bar] {
                auto b = bar.lock();
                return b && b->containsMouse();
            },
        .onOpenSettings = weakly(self,
                                 [](AppDelegate& d) {
                                     d.openSettings({SettingsTab::layout, SettingsSubpage::suggestions});
                                 }),
    });

    std::weak_ptr<VocabularyControl> vocabulary = vocabulary_;
    // The bar's callbacks own `suggestions`, while the callbacks going the other way hold the bar
    // weakly. Making both sides strong would tie the two in a cycle that never frees either.
    suggestionBar_->setCallbacks({
        .onAccept = [suggestions](std::size_t index) { suggestions->acceptByClick(index); },
        .canForget =
            [vocabulary](const Suggestion& suggestion) {
                // The two phrase kinds are settled by their source alone: a learned phrase can be
                // forgotten, a plain phrase cannot. The rest depends on the vocabulary.
                if (suggestion.source == SuggestionSource::learnedPhrase) return true;
                if (suggestion.source == SuggestionSource::phrase) return false;
                // The typed part and the remainder are joined before the lookup, and lower-cased
                // because the store is keyed that way: "Hel" with "lo" asks for "hello". Without a
                // store the answer is no.
                auto store = vocabulary.lock();
                return store && store->containsWord(lowercased(suggestion.typed + suggestion.remainder));
            },
        .onBlock =
            [suggestions](std::size_t index) {
                // The bar sends a position, and the list may have changed since it was drawn. One
                // copy serves both the check and the access; with three suggestions shown, index 3
                // is ignored.
                const auto shown = suggestions->shown();
                if (index < shown.size()) suggestions->block(shown[index]);
            },
        .onForget =
            [suggestions](std::size_t index) {
                const auto shown = suggestions->shown();
                if (index < shown.size()) suggestions->forget(shown[index]);
            },
        .onOpenSettings = [suggestions] { suggestions->openSettings(); },
    });

    std::weak_ptr<ControllerFactory> factory = factory_;
    screenText_->setCallbacks({
        .onText = weakly(coordinator_, [](CoordinatorControl& c, const RecognizedScreenText& text,
                                          std::function<void()> done) { c.copyRecognizedText(text, std::move(done)); }),
        .onNothingFound =
            [factory] {
                if (auto f = factory.lock()) f->desktop().beep();
            },
        .onPermissionMissing = weakly(self,
                                      [](AppDelegate& d) {
                                          d.openSettings({SettingsTab::general, std::nullopt});
                                      }),
    });
    coordinator_->setOnDownloadTranslation(weakly(self, [](AppDelegate& d, const TranslationPair& pair) {
        // The request is stored before the window opens, so it is already in the state when the
        // panel page appears.
        d.state_->translationDownloadRequest.set(pair);
        d.openSettings({SettingsTab::panel, std::nullopt});
    }));
}

void AppDelegate::start() {
    // Reads the permissions before the features start and before showLaunchWindows() decides on
    // them.
    permissions_->refresh();
    clipboard_->start();
    hotKeys_->start();
    coordinator_->refresh(false);
    typing_->start();
    trackpad_->start();
    middleClick_->start();
    updates_->startUpdater();
    // Copied after startUpdater(), so the state begins with the started updater's own value.
    state_->automaticallyChecksForUpdates.set(updates_->automaticallyChecksForUpdates());
    languageModel_->start();
    // Runs before the refresh handler is installed and the ticks begin, so a countdown set here is
    // complete when the first tick arrives.
    showLaunchWindows();
    // Installed only now: the read above must not re-apply the features; the first tick does.
    permissions_->setOnRefresh(weakly(shared_from_this(), [](AppDelegate& d) { d.refreshFeatures(); }));
    permissions_->start();
}

// Picks at most one window. With accessibility trusted it is the welcome window or none; without
// it, the welcome window if still due, otherwise the general settings, at once or after the
// countdown.
void AppDelegate::showLaunchWindows() {
    const bool welcomes = welcomeWindow_ && !settings_->welcomeShown.peek();
    if (state_->isAccessibilityTrusted.peek()) {
        if (welcomes) welcomeWindow_->show();
        return;
    }
    // A stale permission is not requested again: there is no prompt and no countdown, and a window
    // opens right away.
    if (state_->isPermissionLikelyStale.peek()) {
        Log::app.notice("Accessibility permission belongs to a previous signature");
    } else {
        Log::app.notice("Accessibility permission is missing, prompting");
        factory_->desktop().requestAccessibility();
        // Here the request itself turns accessibility on: the permissions page would ask for what is there.
        permissions_->refresh();
        // Looks again after the refresh, because the request may have taken effect at once; the
        // launch then ends as if the permission had been there from the start.
        if (state_->isAccessibilityTrusted.peek()) {
            if (welcomes) welcomeWindow_->show();
            return;
        }
        if (!welcomes) {
            // Started with the desktop, the session's accessibility bus may not be up yet: the next permission
            // ticks ask again, and the settings open only if it stays off.
            launchRequestsLeft_ = launchAccessTicks;
            return;
        }
    }
    if (welcomes)
        welcomeWindow_->show();
    else
        openSettings({SettingsTab::general, std::nullopt});
}

// One step of the countdown, run on a permission tick while launchRequestsLeft_ is above zero.
// Trust gained in the meantime ends it without opening a window.
void AppDelegate::awaitLaunchAccess() {
    if (state_->isAccessibilityTrusted.peek()) {
        launchRequestsLeft_ = 0;
        return;
    }
    // Starting from 3, the first tick leaves 2 and asks again, the second leaves 1 and asks again,
    // and the third leaves 0 and opens the settings. At 0 refreshFeatures() stops calling, so they
    // open once.
    if (--launchRequestsLeft_ > 0)
        factory_->desktop().requestAccessibility();
    else
        openSettings({SettingsTab::general, std::nullopt});
}

// Runs on each permission refresh once start() has installed it, so the features follow a
// permission granted or withdrawn while the program runs.
void AppDelegate::refreshFeatures() {
    if (coordinator_) coordinator_->refresh(false);
    if (typing_) typing_->refresh();
    if (trackpad_) trackpad_->refresh();
    if (middleClick_) middleClick_->refresh();
    if (launchRequestsLeft_ > 0) awaitLaunchAccess();
}

void AppDelegate::reopen() {
    openSettings({SettingsTab::general, std::nullopt});
}

void AppDelegate::willTerminate() {
    // Permissions go first: a later tick would refresh controllers that have just been stopped.
    // Dropping the pointer also makes hasLaunched() false.
    if (permissions_) {
        permissions_->stop();
        permissions_.reset();
    }
    if (coordinator_) coordinator_->stop();
    if (hotKeys_) hotKeys_->stop();
    if (clipboard_) clipboard_->stop();
    if (typing_) typing_->stop();
    if (trackpad_) trackpad_->stop();
    if (middleClick_) middleClick_->stop();
    // The vocabulary gets no stop() here, so it is saved explicitly, after typing_ has stopped.
    if (vocabulary_) vocabulary_->saveNow();
}

void AppDelegate::saveNow() {
    if (clipboard_) clipboard_->saveNow();
    if (vocabulary_) vocabulary_->saveNow();
}

// Does nothing until create() has made the window, so reopen() before launch has no effect.
void AppDelegate::openSettings(const SettingsLocation& location) {
    if (settingsWindow_) settingsWindow_->show(location);
}

// Carries out commands from the status bar and the trackpad. Before launch the controllers are
// null and their commands are skipped, though cut still posts its key and screen text can still
// beep.
void AppDelegate::perform(AppCommand command) {
    switch (command) {
        case AppCommand::cut:
            factory_->desktop().postCut(coordinator_ ? coordinator_->cutKeyCode() : defaultCutKeyCode);
            break;
        case AppCommand::pasteLatest:
            // `false` says that no hot key started this paste; the paste handler in
            // hotKeyHandlers() passes `true`.
            if (clipboard_) clipboard_->pasteImmediately(false);
            break;
        case AppCommand::showHistory:
            if (clipboard_) {
                // The cycler is ended first so that it does not stay active beside the history.
                // Unlike the hot key, this command never hides a history that is already open.
                clipboard_->endCycler();
                clipboard_->showHistory();
            }
            break;
        case AppCommand::recognizeScreenText:
            // With the feature turned off in the settings, the user hears a beep instead of
            // getting no response.
            if (!settings_->screenTextEnabled.peek())
                factory_->desktop().beep();
            else if (screenText_)
                screenText_->start();
            break;
        case AppCommand::convertLayout:
            if (typing_) typing_->convertManually();
            break;
    }
}

// Call after create(): the handlers bound to clipboard_ capture it here. The two that go through
// the delegate check their controllers when the key is pressed.
HotKeyHandlers AppDelegate::hotKeyHandlers() {
    auto self = shared_from_this();
    return {
        .paste = weakly(clipboard_, [](ClipboardControl& c) { c.pasteImmediately(true); }),
        .cycler = weakly(clipboard_, [](ClipboardControl& c, const HotKey& hotKey) { c.cycle(hotKey); }),
        .history = weakly(clipboard_,
                          [](ClipboardControl& c) {
                              c.endCycler();
                              if (c.isHistoryVisible())
                                  c.hideHistory();
                              else
                                  c.showHistory();
                          }),
        .screenText = weakly(self,
                             [](AppDelegate& d) {
                                 // Cycler and history are put away before recognition starts, so
                                 // the program's own windows do not cover the text to be read.
                                 if (d.clipboard_) {
                                     d.clipboard_->endCycler();
                                     d.clipboard_->hideHistory();
                                 }
                                 if (d.coordinator_) d.coordinator_->invalidateSelection();
                                 if (d.screenText_) d.screenText_->start();
                             }),
        .layoutSwitch = weakly(self,
                               [](AppDelegate& d) {
                                   // While the cycler is active the layout key is swallowed, so no
                                   // conversion runs in the middle of choosing what to paste.
                                   if (d.clipboard_ && d.clipboard_->isCyclerActive()) return;
                                   if (d.typing_) d.typing_->convertManually();
                               }),
        .willUnregister = weakly(clipboard_, [](ClipboardControl& c) { c.endCycler(); }),
    };
}

}  // namespace tekstush
