#pragma once
// The eleven pages of the welcome tour, in their order, with everything a page shows about its step, and
// the tour's navigation: the current step and the direction the last move went. Main thread only.

#include "Core/App/SettingsLocation.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

enum class WelcomeStep {
    hello,
    languageModel,
    autoCopy,
    panel,
    translation,
    clipboard,
    screenText,
    layoutSwitch,
    autocorrect,
    trackpad,
    done
};

enum class WelcomeFeature {
    autoCopy,
    panel,
    translation,
    history,
    paste,
    screenText,
    layoutSwitch,
    autocorrect,
    trackpad
};

// The downloadable language model as the tour sees it.
enum class LanguageModelStatus { unavailable, missing, downloading, installing, installed, failed };

// The step's accent colour; `mint` and `pink` only here.
enum class WelcomeColor { orange, teal, blue, indigo, purple, pink, cyan, green, mint, gray };

namespace WelcomeSteps {

inline constexpr std::array<WelcomeStep, 11> all{
    WelcomeStep::hello,       WelcomeStep::languageModel, WelcomeStep::autoCopy,   WelcomeStep::panel,
    WelcomeStep::translation, WelcomeStep::clipboard,     WelcomeStep::screenText, WelcomeStep::layoutSwitch,
    WelcomeStep::autocorrect, WelcomeStep::trackpad,      WelcomeStep::done};

std::string_view rawValue(WelcomeStep step);
std::optional<WelcomeStep> fromRawValue(std::string_view rawValue);
// Counted from 0 in the tour's order.
std::size_t position(WelcomeStep step);

std::u16string_view title(WelcomeStep step);
std::u16string_view summary(WelcomeStep step);
std::string_view systemImage(WelcomeStep step);
WelcomeColor color(WelcomeStep step);
SettingsLocation settingsLocation(WelcomeStep step);
std::vector<WelcomeFeature> features(WelcomeStep step);
// The illustration's resource name: "Welcome-" and the raw value (without the extension).
std::string illustrationName(WelcomeStep step);

std::optional<WelcomeStep> next(WelcomeStep step);
std::optional<WelcomeStep> previous(WelcomeStep step);

// "Шаг 3 из 11: Автокопирование".
std::u16string markerLabel(WelcomeStep step);

// The forward button offers "Позже" on the language-model step while the model can still be fetched.
bool offersLanguageModelLater(WelcomeStep step, LanguageModelStatus status);
std::u16string_view primaryTitle(WelcomeStep step, bool offersLater);
bool hasSkip(WelcomeStep step);

}  // namespace WelcomeSteps

// Where the tour is and which way it went last.
class WelcomeFlow {
public:
    WelcomeStep step() const { return step_; }
    bool isMovingForward() const { return isMovingForward_; }
    // False (and nothing changes) when `target` is the current step.
    bool go(WelcomeStep target);
    // The footer's buttons: the primary one goes on, or reports that the tour is finished.
    enum class Primary { moved, finished };
    Primary forward();
    void back();
    void skip() { go(WelcomeStep::done); }

private:
    WelcomeStep step_ = WelcomeStep::hello;
    bool isMovingForward_ = true;
};

}  // namespace tekstush
