#pragma once
// The composition root of the running program on an X11 desktop. Its makers are defined by feature:
// Services.cpp (permissions, hot keys, trackpad, updates, the desktop calls), Clipboard.cpp,
// Selection.cpp, Typing.cpp and Windows.cpp. Each maker builds its controller from the parameters the
// delegate passes and the one LinuxServices.

#include "App/ControllerFactory.h"
#include "App/Linux/LinuxServices.h"
#include "Platform/MemoryPressure.h"

#include <memory>

namespace tekstush {

class HistoryWindowing;
class SnippetPaster;
struct StatusItemAssembly;
class ActivationHandBack;
class LanguageModelStore;
class QueuedLanguageModelService;
class TypingSuggestionsController;

class LinuxControllerFactory final : public ControllerFactory, private DesktopServices {
public:
    explicit LinuxControllerFactory(LinuxEnvironment environment);
    ~LinuxControllerFactory() override;

    DesktopServices& desktop() override { return *this; }

    // Services.cpp
    std::shared_ptr<PermissionsControl> makePermissions() override;
    std::shared_ptr<HotKeyCenter> makeHotKeyCenter() override;
    std::shared_ptr<HotKeysControl> makeHotKeys(std::shared_ptr<HotKeyCenter> center) override;
    std::shared_ptr<TrackpadControl> makeTrackpad() override;
    std::shared_ptr<UpdatesControl> makeUpdates() override;

    // Clipboard.cpp
    std::shared_ptr<ClipboardHistory> makeClipboardHistory() override;
    Made<ClipboardControl, ClipboardController> makeClipboard(std::shared_ptr<ClipboardHistory> history,
                                                              std::shared_ptr<HotKeyCenter> hotKeys) override;
    std::shared_ptr<TapControl> makeMiddleClick(std::shared_ptr<ClipboardController> clipboard) override;
    std::shared_ptr<HistoryWindowing> makeHistoryPanel();
    // Pastes templates and snippets through the clipboard's paste service; one for the program, made at the first
    // call.
    std::shared_ptr<SnippetPaster> makeSnippetPaster(std::shared_ptr<ClipboardController> clipboard);

    // Selection.cpp
    Made<CoordinatorControl, SelectionCoordinator> makeCoordinator(
        std::shared_ptr<ClipboardController> clipboard) override;
    std::shared_ptr<ScreenTextControl> makeScreenText() override;

    // Typing.cpp
    Made<VocabularyControl, VocabularyStore> makeVocabulary() override;
    Made<TypingSuggestionsControl, TypingSuggestions> makeTypingSuggestions(
        std::shared_ptr<VocabularyStore> vocabulary) override;
    std::shared_ptr<TypingControl> makeTyping(std::shared_ptr<ClipboardController> clipboard,
                                              std::shared_ptr<SelectionCoordinator> coordinator,
                                              std::shared_ptr<TypingSuggestions> suggestions) override;
    std::shared_ptr<ExceptionHintControl> makeExceptionHint() override;
    std::shared_ptr<LanguageModelControl> makeLanguageModel() override;

    // Windows.cpp
    std::shared_ptr<WindowControl> makeBugReportWindow() override;
    std::shared_ptr<SuggestionBarControl> makeSuggestionBar() override;
    std::shared_ptr<SettingsWindowControl> makeSettingsWindow(SettingsActions actions) override;
    std::shared_ptr<WindowControl> makeAboutWindow(std::function<void()> checkForUpdates) override;
    std::shared_ptr<WindowControl> makeWelcomeWindow(
        std::function<void(const SettingsLocation&)> openSettings) override;
    void makeStatusBar(StatusBarCallbacks callbacks) override;

private:
    // DesktopServices (Services.cpp).
    void beep() override;
    void requestAccessibility() override;
    void relaunch() override;
    void postCut(std::uint16_t keyCode) override;

    // Made on first need, so that a quit before the launch opens no connection.
    LinuxServices& services();
    // Shared by the windows that give the keyboard back as they close (Windows.cpp).
    std::shared_ptr<ActivationHandBack> activationHandBack();
    // The one owner of the language model, made on first need (Typing.cpp).
    std::shared_ptr<QueuedLanguageModelService> languageModelService();

    LinuxEnvironment environment_;
    std::unique_ptr<LinuxServices> services_;
    std::shared_ptr<StatusItemAssembly> statusItem_;
    std::weak_ptr<ClipboardHistory> history_;
    std::weak_ptr<VocabularyStore> vocabulary_;
    std::weak_ptr<LanguageModelStore> languageModelStore_;
    std::shared_ptr<ActivationHandBack> handBack_;
    std::unique_ptr<MemoryPressure> memoryPressure_;  // watched by the language model's service
    std::shared_ptr<QueuedLanguageModelService> languageModel_;
    std::weak_ptr<TypingSuggestionsController> suggestions_;
    // The clipboard's and the typing's: one, so that one snippet form is up at a time.
    std::weak_ptr<SnippetPaster> snippetPaster_;
};

}  // namespace tekstush
