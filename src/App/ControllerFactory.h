#pragma once
// What the application delegate creates, in its launch order. Each maker gets the earlier products it
// needs as parameters, so the order follows from the data. The running program makes the real
// controllers (src/App/Linux); tests make recording fakes. Main thread only.

#include "Core/App/Controls/ClipboardControl.h"
#include "Core/App/Controls/CoordinatorControl.h"
#include "Core/App/Controls/HotKeysControl.h"
#include "Core/App/Controls/LanguageModelControl.h"
#include "Core/App/Controls/PermissionsControl.h"
#include "Core/App/Controls/ScreenTextControl.h"
#include "Core/App/Controls/SettingsActions.h"
#include "Core/App/Controls/SuggestionControls.h"
#include "Core/App/Controls/TapControl.h"
#include "Core/App/Controls/TrackpadControl.h"
#include "Core/App/Controls/TypingControl.h"
#include "Core/App/Controls/UpdatesControl.h"
#include "Core/App/Controls/VocabularyControl.h"
#include "Core/App/Controls/WindowControls.h"
#include "Core/StatusItem/StatusBarCallbacks.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tekstush {

// Passed from maker to maker; the delegate itself never calls them.
class ClipboardController;
class ClipboardHistory;
class HotKeyCenter;
class SelectionCoordinator;
class TypingSuggestions;
class VocabularyStore;

// A product that later makers take as a collaborator: the interface the delegate drives, and the
// object itself for those makers (a recording fake leaves it empty).
template <class Control, class Object>
struct Made {
    std::shared_ptr<Control> control;
    std::shared_ptr<Object> object;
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

class ControllerFactory {
public:
    virtual ~ControllerFactory() = default;
    virtual DesktopServices& desktop() = 0;
    virtual std::shared_ptr<WindowControl> makeBugReportWindow() = 0;

    virtual std::shared_ptr<PermissionsControl> makePermissions() = 0;
    // Also the process-wide image cache.
    virtual std::shared_ptr<ClipboardHistory> makeClipboardHistory() = 0;
    virtual std::shared_ptr<HotKeyCenter> makeHotKeyCenter() = 0;
    // The cycler's keys go to the same centre as the program's own hot keys.
    virtual Made<ClipboardControl, ClipboardController> makeClipboard(std::shared_ptr<ClipboardHistory> history,
                                                                      std::shared_ptr<HotKeyCenter> hotKeys) = 0;
    virtual Made<CoordinatorControl, SelectionCoordinator> makeCoordinator(
        std::shared_ptr<ClipboardController> clipboard) = 0;
    virtual std::shared_ptr<ScreenTextControl> makeScreenText() = 0;
    // Reads its file in the background.
    virtual Made<VocabularyControl, VocabularyStore> makeVocabulary() = 0;
    // The bar's side and the typing pipeline's side of the one suggestions controller.
    virtual Made<TypingSuggestionsControl, TypingSuggestions> makeTypingSuggestions(
        std::shared_ptr<VocabularyStore> vocabulary) = 0;
    virtual std::shared_ptr<SuggestionBarControl> makeSuggestionBar() = 0;
    virtual std::shared_ptr<TypingControl> makeTyping(std::shared_ptr<ClipboardController> clipboard,
                                                      std::shared_ptr<SelectionCoordinator> coordinator,
                                                      std::shared_ptr<TypingSuggestions> suggestions) = 0;
    virtual std::shared_ptr<TrackpadControl> makeTrackpad() = 0;
    virtual std::shared_ptr<TapControl> makeMiddleClick(std::shared_ptr<ClipboardController> clipboard) = 0;
    virtual std::shared_ptr<ExceptionHintControl> makeExceptionHint() = 0;
    virtual std::shared_ptr<HotKeysControl> makeHotKeys(std::shared_ptr<HotKeyCenter> center) = 0;
    virtual std::shared_ptr<UpdatesControl> makeUpdates() = 0;
    virtual std::shared_ptr<LanguageModelControl> makeLanguageModel() = 0;
    virtual std::shared_ptr<SettingsWindowControl> makeSettingsWindow(SettingsActions actions) = 0;
    virtual std::shared_ptr<WindowControl> makeAboutWindow(std::function<void()> checkForUpdates) = 0;
    virtual std::shared_ptr<WindowControl> makeWelcomeWindow(
        std::function<void(const SettingsLocation&)> openSettings) = 0;
    // The status item lives as long as the factory; the delegate only hands it its callbacks.
    virtual void makeStatusBar(StatusBarCallbacks callbacks) = 0;
};

}  // namespace tekstush
