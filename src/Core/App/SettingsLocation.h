#pragma once
// Where the settings window opens: a tab and, on some tabs, a subpage.

#include <optional>

namespace tekstush {

enum class SettingsTab { general, clipboard, screenText, panel, layout, trackpad, exclusions };

enum class SettingsSubpage {
    history,
    panelButtons,
    panelApps,
    layoutSwitch,
    autocorrect,
    autoPairs,
    suggestions,
    cannedTexts
};

struct SettingsLocation {
    SettingsTab tab = SettingsTab::general;
    std::optional<SettingsSubpage> subpage;
    bool operator==(const SettingsLocation&) const = default;
};

}  // namespace tekstush
