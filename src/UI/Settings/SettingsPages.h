#pragma once
// The page of each place of the settings window, made anew on every change of place.

#include "Core/App/AppState.h"
#include "Core/App/Controls/SettingsActions.h"
#include "Core/App/SettingsLocation.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/WebAddress.h"
#include "Core/Settings/Preference.h"
#include "Core/SettingsUI/HotKeyRecorder.h"
#include "Core/Trackpad/Values/TrackpadZone.h"
#include "Core/Welcome/WelcomeSteps.h"
#include "UI/Settings/HotKeyRecorderView.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tekstush {

class AppSettings;
class ApplicationDirectory;
class ClipboardHistory;
class CustomActionRunner;
class InputSourceNotifications;
class LanguageModelStore;
class TranslationService;
class KeyboardLayout;
class LoginItem;
struct PermissionHelpCard;
class SettingsForm;
class VocabularyStore;
class Workspace;
class WindowSystem;

struct SettingsPageContext {
    std::shared_ptr<AppSettings> settings;
    std::shared_ptr<AppState> state;
    SettingsActions actions;
    std::function<void(SettingsSubpage)> open;
    std::function<void()> openPermissions;
    std::shared_ptr<LoginItem> loginItem;
    std::shared_ptr<KeyboardLayout> keyboardLayout;
    KeyCodeOfEvent keyCode;
    // Who has the keyboard beyond what Qt tells: a hot-key field records only while its window has it.
    std::shared_ptr<WindowSystem> windows;
    std::shared_ptr<TaskQueue> mainQueue;
    std::string version, build;
    std::optional<std::string> updateFeedHost;           // where the updater looks, when it looks anywhere
    AddressFault updateFeedFault = AddressFault::unset;  // why it looks nowhere
    std::shared_ptr<HotKeyRecorderSlot> recorderSlot = std::make_shared<HotKeyRecorderSlot>();
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<ApplicationDirectory> applications;
    std::shared_ptr<ClipboardHistory> history;
    // Runs the trackpad page's test of a command line; none: the page cannot test it.
    std::shared_ptr<const CustomActionRunner> commands;
    // What the user typed was learned from; none leaves out the suggestions page's learned section.
    std::shared_ptr<VocabularyStore> vocabulary;
    // The zone where the system puts the trackpad's secondary click, read when the trackpad page is made.
    std::function<std::optional<TrackpadZone>()> secondaryClickCorner;
    // Tells the typing pages when the enabled keyboard layouts change; none: read once per showing.
    std::shared_ptr<InputSourceNotifications> inputSources;
    // Which language pairs this computer translates; none translates none.
    std::shared_ptr<TranslationService> translation;
    // The language model's store; none: it is not in this build.
    std::shared_ptr<LanguageModelStore> languageModel;
    // The state of the language model where there is no store to ask.
    std::function<LanguageModelStatus()> languageModelStatus;
};

// Keeps `kept` alive as long as `owner`.
void keepAlive(QObject* owner, std::shared_ptr<void> kept);
// Re-runs `react` on the main queue after changes of what `track` reads, while `owner` lives.
void follow(QObject* owner, const std::shared_ptr<TaskQueue>& queue, std::function<void()> track,
            std::function<void()> react);

// A switch row over a preference: it writes only what the user flips and follows the store otherwise; the
// switch is named `name`.
class SettingsRow;
SettingsRow* preferenceToggleRow(const QString& title, std::optional<QString> subtitle,
                                 Preference<bool> AppSettings::*preference, const SettingsPageContext& context,
                                 const char* name);

// A symbol of the icon set in `color`, `size` points square.
QLabel* symbolImage(std::string_view symbol, const QColor& color, int size, QWidget* parent);

// The inside of the card above the permission rows while Accessibility is missing.
QWidget* permissionHelpCardContent(const PermissionHelpCard& card, const SettingsActions& actions, QWidget* parent);
// The pages that live in files of their own.
void addExclusionsPage(SettingsForm& form, const SettingsPageContext& context);
void addClipboardPage(SettingsForm& form, const SettingsPageContext& context);
void addHistoryPage(SettingsForm& form, const SettingsPageContext& context);
void addScreenTextPage(SettingsForm& form, const SettingsPageContext& context);
void addPanelPage(SettingsForm& form, const SettingsPageContext& context);
void addPanelButtonsPage(SettingsForm& form, const SettingsPageContext& context);
void addPanelAppsPage(SettingsForm& form, const SettingsPageContext& context);
void addTrackpadPage(SettingsForm& form, const SettingsPageContext& context);
void addSuggestionsPage(SettingsForm& form, const SettingsPageContext& context);
void addAutoPairsPage(SettingsForm& form, const SettingsPageContext& context);
void addTypingPage(SettingsForm& form, const SettingsPageContext& context);
void addLayoutSwitchPage(SettingsForm& form, const SettingsPageContext& context);
void addAutocorrectPage(SettingsForm& form, const SettingsPageContext& context);
void addCannedTextsPage(SettingsForm& form, const SettingsPageContext& context);

// The form of a place: the header and the page of a tab, or a subpage alone.
QWidget* makeSettingsPage(const SettingsLocation& location, const SettingsPageContext& context);

}  // namespace tekstush
