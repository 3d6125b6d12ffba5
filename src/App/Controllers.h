#pragma once
// The long-lived controllers as the application delegate sees them: only what it creates, wires, starts,
// dispatches to and stops. The running program adapts the real controllers to these; tests record calls.
// Everything here is called on the main thread.

#include "Core/Autocorrect/WordExceptions.h"
#include "Core/App/AppCommand.h"
#include "Core/App/SettingsLocation.h"
#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Geometry.h"
#include "Core/HotKeys/Values/HotKey.h"
#include "Core/Panel/Values/TranslationPair.h"
#include "Core/StatusItem/StatusBarCallbacks.h"
#include "Core/Suggestions/SuggestionText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

// A part of the program whose controller may be a stand-in: a feature that is not built yet takes no hot
// key, shows no menu entry and is never claimed to have run.
enum class Feature {
    historyWindow,
    pasteCycler,
    screenText,
    typing,  // the typing tap: wrong-layout correction, autocorrection, the manual conversion
    typingSuggestions,
    trackpadGestures,
    exceptionHint,
    languageModel,
    settingsWindow,
    welcomeWindow,
    aboutWindow,
    bugReport,
};

// As the log and the README name it.
std::string_view featureName(Feature feature);

// The callbacks through which the settings pages reach the rest of the program.
struct SettingsActions {
    std::function<void()> requestAccessibility;
    std::function<void()> resetAccessibility;
    std::function<void()> restartEventTap;
    std::function<void()> relaunch;
    std::function<void()> previewPopup;
    std::function<void(bool)> setHotKeysPaused;
    std::function<void()> showHistory;
    std::function<void(bool)> previewTrackpad;
    std::function<void()> checkForUpdates;
    std::function<void(bool)> setAutomaticUpdateChecks;
};

// Text recognised in a region of the screen, with the application that was in front.
struct RecognizedScreenText {
    std::u16string text;
    std::optional<ClipboardSource> source;
    Rect region;  // global, top-left origin
};


class PermissionsControl {
public:
    virtual ~PermissionsControl() = default;
    virtual void setOnRefresh(std::function<void()> onRefresh) = 0;
    virtual void refresh() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;  // the timer ends for good
    virtual void resetAccessibility() = 0;
};

class HotKeysControl {
public:
    struct Handlers {
        std::function<void()> paste;
        std::function<void(const HotKey&)> cycler;
        std::function<void()> history;
        std::function<void()> screenText;
        std::function<void()> layoutSwitch;
        std::function<void()> willUnregister;
    };
    virtual ~HotKeysControl() = default;
    virtual void setHandlers(Handlers handlers) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;  // not started any more, nothing registered
    virtual bool isPaused() const = 0;
    virtual void setPaused(bool paused) = 0;
};

class ClipboardControl {
public:
    virtual ~ClipboardControl() = default;
    virtual void setOpenSettings(std::function<void()> openSettings) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;  // ends the cycler, stops the timers, saves the history at once
    virtual void saveNow() = 0;  // saves the history at once and goes on
    virtual void pasteImmediately(bool fromHotKey) = 0;
    virtual void cycle(const HotKey& hotKey) = 0;
    virtual bool isCyclerActive() const = 0;
    virtual void endCycler() = 0;
    virtual void beginTrackpadCycler() = 0;
    virtual void placeCycler(int source, int row) = 0;
    virtual void commitCycler() = 0;
    virtual bool isHistoryVisible() const = 0;
    virtual void showHistory() = 0;
    virtual void hideHistory() = 0;
};

class CoordinatorControl {
public:
    virtual ~CoordinatorControl() = default;
    virtual void setOnDownloadTranslation(std::function<void(const TranslationPair&)> onDownload) = 0;
    // Keeps the mouse tap running exactly while accessibility is trusted.
    virtual void refresh(bool restart) = 0;
    virtual void stop() = 0;
    // A new generation (mirrored to the reader), the deletion watch stopped, the popup hidden.
    virtual void cancelSelection() = 0;
    // The key that cuts in the current layout.
    virtual std::uint16_t cutKeyCode() const = 0;
    virtual void copyRecognizedText(const RecognizedScreenText& text, std::function<void()> onPanelHidden) = 0;
    virtual void previewPopup() = 0;
};

class ScreenTextControl {
public:
    struct Callbacks {
        std::function<void(const RecognizedScreenText&, std::function<void()> done)> onText;
        std::function<void()> onNothingFound;
        std::function<void()> onPermissionMissing;
    };
    virtual ~ScreenTextControl() = default;
    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual void start() = 0;
};

class VocabularyControl {
public:
    virtual ~VocabularyControl() = default;
    // Keyed by the lower-cased word.
    virtual bool containsWord(const std::u16string& lowercasedWord) const = 0;
    virtual void saveNow() = 0;
};

class TypingSuggestionsControl {
public:
    struct Callbacks {
        std::function<void(const std::vector<Suggestion>&, const Rect& anchor)> onShow;
        std::function<void()> onHide;
        std::function<bool()> isMouseOverBar;
        std::function<void()> onOpenSettings;
    };
    virtual ~TypingSuggestionsControl() = default;
    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual std::vector<Suggestion> shown() const = 0;
    virtual void acceptByClick(std::size_t index) = 0;  // nothing when no one listens
    virtual void block(const Suggestion& suggestion) = 0;
    virtual void forget(const Suggestion& suggestion) = 0;
    virtual void openSettings() = 0;  // nothing when no one listens
};

class SuggestionBarControl {
public:
    struct Callbacks {
        std::function<void(std::size_t)> onAccept;
        std::function<bool(const Suggestion&)> canForget;
        std::function<void(std::size_t)> onBlock;
        std::function<void(std::size_t)> onForget;
        std::function<void()> onOpenSettings;
    };
    virtual ~SuggestionBarControl() = default;
    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual void show(const std::vector<Suggestion>& suggestions, const Rect& anchor) = 0;
    virtual void hide() = 0;
    virtual bool containsMouse() const = 0;  // false while hidden
};

class LayoutSwitchControl {
public:
    using RepeatedUndo = std::function<void(WordException, const std::u16string& word, std::optional<Rect> anchor)>;
    virtual ~LayoutSwitchControl() = default;
    virtual void setOnRepeatedUndo(RepeatedUndo onRepeatedUndo) = 0;
    virtual void start() = 0;
    virtual void refresh() = 0;
    virtual void stop() = 0;  // not started any more, then refreshed: the typing tap goes off
    virtual void convertManually() = 0;
};

// What a trackpad gesture does to the paste cycler.
struct TrackpadCyclerActions {
    std::function<void()> begin;
    std::function<void(int source, int row)> place;
    std::function<void()> commit;
    std::function<void()> cancel;
};

class TrackpadControl {
public:
    virtual ~TrackpadControl() = default;
    virtual void setPerformCommand(std::function<void(AppCommand)> perform) = 0;
    virtual void setCycler(TrackpadCyclerActions cycler) = 0;
    virtual void start() = 0;
    virtual void refresh() = 0;
    virtual void stop() = 0;
    virtual bool isPreviewing() const = 0;
    virtual void setPreviewing(bool previewing) = 0;  // refreshes
};

// Also the shape of the middle-click paste controller.
class TapControl {
public:
    virtual ~TapControl() = default;
    virtual void start() = 0;
    virtual void refresh() = 0;
    virtual void stop() = 0;
};

class ExceptionHintControl {
public:
    virtual ~ExceptionHintControl() = default;
    virtual void show(const std::u16string& word, WordException exception, std::optional<Rect> anchor) = 0;
};

class UpdatesControl {
public:
    virtual ~UpdatesControl() = default;
    virtual void startUpdater() = 0;
    virtual bool automaticallyChecks() = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual void checkForUpdates() = 0;  // brings the program forward first
};

class LanguageModelControl {
public:
    virtual ~LanguageModelControl() = default;
    virtual void start() = 0;
};

class SettingsWindowControl {
public:
    virtual ~SettingsWindowControl() = default;
    virtual void show(const SettingsLocation& location) = 0;
};

// The About, welcome and bug-report windows.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual void show() = 0;
};

class StatusBarControl {
public:
    virtual ~StatusBarControl() = default;
};

// The few direct calls into the desktop.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    virtual void beep() = 0;
    virtual void requestAccessibility() = 0;  // asks the system to turn accessibility on
    virtual void relaunch() = 0;
    // Ctrl held alone over the key, down then up; nothing when an event cannot be made.
    virtual void postCut(std::uint16_t keyCode) = 0;
};

// Creates the controllers. The delegate calls each maker once, in its launch order; a maker may use what
// earlier makers created (the clipboard controller needs the history and the hot-key centre).
class ControllerFactory {
public:
    virtual ~ControllerFactory() = default;
    virtual DesktopServices& desktop() = 0;
    // The features whose controllers made so far are stand-ins.
    virtual std::set<Feature> absentFeatures() const = 0;
    virtual std::shared_ptr<WindowControl> makeBugReportWindow() = 0;

    virtual std::shared_ptr<PermissionsControl> makePermissions() = 0;
    virtual void makeClipboardHistory() = 0;  // also becomes the process-wide image cache
    virtual void makeHotKeyCenter() = 0;
    virtual std::shared_ptr<ClipboardControl> makeClipboard() = 0;
    virtual std::shared_ptr<CoordinatorControl> makeCoordinator() = 0;
    virtual std::shared_ptr<ScreenTextControl> makeScreenText() = 0;
    virtual std::shared_ptr<VocabularyControl> makeVocabulary() = 0;  // reads its file in the background
    virtual void takeLanguageModelService() = 0;
    virtual std::shared_ptr<TypingSuggestionsControl> makeTypingSuggestions() = 0;
    virtual std::shared_ptr<SuggestionBarControl> makeSuggestionBar() = 0;
    virtual std::shared_ptr<LayoutSwitchControl> makeLayoutSwitch() = 0;
    virtual std::shared_ptr<TrackpadControl> makeTrackpad() = 0;
    virtual std::shared_ptr<TapControl> makeMiddleClick() = 0;
    virtual std::shared_ptr<ExceptionHintControl> makeExceptionHint() = 0;
    virtual std::shared_ptr<HotKeysControl> makeHotKeys() = 0;
    virtual std::shared_ptr<UpdatesControl> makeUpdates() = 0;
    virtual std::shared_ptr<LanguageModelControl> makeLanguageModel() = 0;
    virtual std::shared_ptr<SettingsWindowControl> makeSettingsWindow(SettingsActions actions) = 0;
    virtual std::shared_ptr<WindowControl> makeAboutWindow(std::function<void()> checkForUpdates) = 0;
    virtual std::shared_ptr<WindowControl> makeWelcomeWindow(std::function<void(const SettingsLocation&)> openSettings) = 0;
    virtual std::shared_ptr<StatusBarControl> makeStatusBar(StatusBarCallbacks callbacks) = 0;
};

}  // namespace tekstush
