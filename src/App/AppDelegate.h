#pragma once
// The spine of the program: creates every long-lived controller at launch in one fixed order, wires their
// callbacks, starts them in a second fixed order, greets the user with the right window, keeps the
// features in step with the permissions and stops everything in a fixed order at quit. It also carries
// out the application commands and answers the global hot keys. Main thread only.

#include "App/ControllerFactory.h"
#include "Core/App/AppState.h"

#include <memory>

namespace tekstush {

class AppSettings;

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    static std::shared_ptr<AppDelegate> make(std::shared_ptr<AppSettings> settings, std::shared_ptr<AppState> state,
                                             std::shared_ptr<ControllerFactory> factory);

    void didFinishLaunching();
    void willTerminate();
    // What must not be lost, written now, with everything left running: the session is ending or the
    // process is about to end without a quit.
    void saveNow();
    // The program was launched again while running.
    void reopen();

    void perform(AppCommand command);
    HotKeyHandlers hotKeyHandlers();

    bool hasLaunched() const { return static_cast<bool>(permissions_); }

    // Permission ticks after launch during which a missing Accessibility is asked for again before the
    // settings open on it.
    static constexpr int launchAccessTicks = 3;

private:
    AppDelegate() = default;

    std::shared_ptr<TypingSuggestionsControl> create();
    void wire(const std::shared_ptr<TypingSuggestionsControl>& suggestions);
    void start();
    void showLaunchWindows();
    void awaitLaunchAccess();
    void refreshFeatures();
    void openSettings(const SettingsLocation& location);
    SettingsActions settingsActions();
    void checkForUpdates();

    std::shared_ptr<AppSettings> settings_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<ControllerFactory> factory_;

    std::shared_ptr<PermissionsControl> permissions_;
    std::shared_ptr<HotKeysControl> hotKeys_;
    std::shared_ptr<CoordinatorControl> coordinator_;
    std::shared_ptr<ClipboardControl> clipboard_;
    std::shared_ptr<ScreenTextControl> screenText_;
    std::shared_ptr<TypingControl> typing_;
    std::shared_ptr<TrackpadControl> trackpad_;
    std::shared_ptr<TapControl> middleClick_;
    std::shared_ptr<ExceptionHintControl> exceptionHint_;
    std::shared_ptr<SuggestionBarControl> suggestionBar_;
    std::shared_ptr<VocabularyControl> vocabulary_;
    std::shared_ptr<LanguageModelControl> languageModel_;
    std::shared_ptr<UpdatesControl> updates_;
    std::shared_ptr<SettingsWindowControl> settingsWindow_;
    std::shared_ptr<WindowControl> welcomeWindow_;
    std::shared_ptr<WindowControl> aboutWindow_;
    std::shared_ptr<WindowControl> bugReportWindow_;
    int launchRequestsLeft_ = 0;
};

}  // namespace tekstush
