#pragma once
// Every user preference, observable, written through to the defaults at each assignment. The defaults
// are read once, when the store is made; from then on the store is the truth. Main thread only.

#include "Core/Clipboard/SensitiveContentPreset.h"
#include "Core/HotKeys/HotKey.h"
#include "Core/Panel/CustomAction.h"
#include "Core/Panel/TextAction.h"
#include "Core/Settings/Preference.h"
#include "Core/Trackpad/TrackpadAction.h"
#include "Core/Trackpad/TrackpadZone.h"
#include "Core/Typography/TypographyGroup.h"
#include "Platform/Defaults.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class AppSettings {
    std::shared_ptr<Defaults> defaults_;  // first: the preferences below are read from it

public:
    explicit AppSettings(std::shared_ptr<Defaults> defaults);
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // Capture, clipboard, history, hot keys and trackpad.
    Preference<bool> isEnabled;
    Preference<bool> copyOnDragSelection;
    Preference<bool> copyOnDoubleClick;
    Preference<bool> autoCopyToSystemClipboard;
    Preference<bool> markAsTransient;
    Preference<std::optional<HotKey>> pasteHotKey;
    Preference<std::optional<HotKey>> cyclerHotKey;
    Preference<int> cyclerLimit;
    Preference<std::optional<HotKey>> historyHotKey;
    Preference<bool> screenTextEnabled;
    Preference<std::optional<HotKey>> screenTextHotKey;
    Preference<bool> trackpadEnabled;
    Preference<TrackpadAction> threeFingerClickAction;
    Preference<std::map<TrackpadZone, TrackpadAction>> trackpadZoneActions;  // stored as trackpadCornerActions
    Preference<int> trackpadCornerSize;        // mm, read clamped to 8...15
    Preference<int> trackpadEdgeZoneWidth;     // mm, read clamped to 10...70
    Preference<int> trackpadEdgeZoneHeight;    // mm, read clamped to 3...10
    Preference<int> trackpadCyclerRowStep;     // mm, read clamped to 3...8
    Preference<int> trackpadCyclerSourceStep;  // mm, read clamped to 8...20
    Preference<bool> middleClickPaste;
    Preference<bool> forgetDeletedSelection;
    Preference<bool> recordSystemClipboard;
    Preference<int> historyLimit;          // items; the history keeps at least one
    Preference<int> historyRetentionDays;  // 0: no age limit
    Preference<std::vector<SensitiveContentPreset>> ignoredContentPresets;

    // The selection panel and text actions.
    Preference<bool> showPopup;
    Preference<double> popupIconSize;  // points; the panel shows it clamped to 18...40
    Preference<double> popupExpansionDuration;
    Preference<double> popupAutoHideDelay;  // seconds; 0 or less: never hides by itself
    Preference<double> popupAnimationDuration;
    Preference<std::vector<std::string>> popupExcludedBundleIDs;
    Preference<std::vector<CustomAction>> customActions;
    // Loaded after the custom actions it refers to; assigning `customActions` leaves it alone.
    Preference<std::vector<PopupActionID>> enabledActions;
    Preference<std::u16string> searchURLTemplate;  // "{query}" stands for the selected text
    Preference<std::string> translateTargetLanguage;
    Preference<std::vector<TypographyGroup>> typographyDisabledGroups;
    Preference<bool> typographyRestoresYo;

    // The choices the settings offer; the store takes any integer.
    static constexpr std::array<int, 5> cyclerLimits{5, 10, 20, 30, 50};
    static constexpr std::array<int, 7> historyLimits{50, 100, 200, 300, 400, 500, 1000};
    static constexpr std::array<int, 7> historyRetentionOptions{1, 3, 5, 7, 30, 90, 0};
    // The panel actions taken as known when the layout was saved before the known names were.
    static constexpr std::array<std::string_view, 7> legacyKnownActions{"copy",   "cut",    "paste",    "search",
                                                                         "openLink", "lookUp", "translate"};

private:
    // The panel layout as stored, with entries that no longer read or refer to nothing dropped and
    // built-in actions added since the layout was saved put in; writes back what it changed.
    static std::vector<PopupActionID> loadEnabledActions(Defaults& defaults,
                                                         const std::vector<CustomAction>& customActions);
};

}  // namespace tekstush
