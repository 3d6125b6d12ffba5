#pragma once
// The features the tour switches, each read from and written to the preferences: whether it counts as on,
// how it is switched (writing only what differs) and the hot keys shown beside its switch. Main thread.

#include "Core/Panel/Values/TextAction.h"
#include "Core/Welcome/WelcomeSteps.h"

#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class AppSettings;
class KeyboardLayout;

struct WelcomeShortcut {
    std::u16string keys;    // "Super+Alt+V"
    std::u16string action;  // in lower case: "вставить последнее"
    bool operator==(const WelcomeShortcut&) const = default;
};

namespace WelcomeFeatures {

inline constexpr std::array<WelcomeFeature, 9> all{
    WelcomeFeature::autoCopy,     WelcomeFeature::panel,       WelcomeFeature::translation,
    WelcomeFeature::history,      WelcomeFeature::paste,       WelcomeFeature::screenText,
    WelcomeFeature::layoutSwitch, WelcomeFeature::autocorrect, WelcomeFeature::trackpad};

std::string_view rawValue(WelcomeFeature feature);
std::optional<WelcomeFeature> fromRawValue(std::string_view rawValue);

// The switch's title.
std::u16string_view title(WelcomeFeature feature);
// Why the switch cannot be used now: only translation, while the action panel is off.
std::optional<std::u16string_view> note(WelcomeFeature feature, const AppSettings& settings);

// Observed reads: a caller that tracks them hears of every preference the rule reads.
bool isOn(WelcomeFeature feature, const AppSettings& settings);
void setOn(WelcomeFeature feature, bool on, AppSettings& settings);
std::vector<WelcomeShortcut> shortcuts(WelcomeFeature feature, const AppSettings& settings, KeyboardLayout& layout);

// The panel's list with the translate, spellcheck and typography buttons put in (in front of "more", else
// at the end, the present ones left where they are) or taken out.
std::vector<PopupActionID> actions(const std::vector<PopupActionID>& list, bool withTranslation);

// Whether a feature step's picture is in colour: one of its features is in use (translation only while
// the panel shows); on the language-model step, while the model is being fetched or is there.
bool isHeroActive(WelcomeStep step, const AppSettings& settings, LanguageModelStatus model);

}  // namespace WelcomeFeatures

}  // namespace tekstush
