#pragma once
// The places of the settings window: what the sidebar, the page headers and the navigation rows show
// of each tab and subpage.

#include "Core/App/SettingsLocation.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace tekstush {

// The system colours the icons are tinted with; the view picks the palette's shade of each.
enum class SettingsColor { orange, cyan, indigo, green, teal, red, purple, blue, gray };

inline constexpr std::array<SettingsTab, 7> allSettingsTabs{
    SettingsTab::general, SettingsTab::clipboard, SettingsTab::screenText, SettingsTab::panel,
    SettingsTab::layout,  SettingsTab::trackpad,  SettingsTab::exclusions};

inline constexpr std::array<SettingsSubpage, 8> allSettingsSubpages{
    SettingsSubpage::history,      SettingsSubpage::panelButtons, SettingsSubpage::panelApps,
    SettingsSubpage::layoutSwitch, SettingsSubpage::autocorrect,  SettingsSubpage::autoPairs,
    SettingsSubpage::suggestions,  SettingsSubpage::cannedTexts};

namespace SettingsTabs {
std::string_view rawValue(SettingsTab tab);
std::optional<SettingsTab> fromRawValue(std::string_view rawValue);
std::u16string_view title(SettingsTab tab);
// The subtitle of the tab's page header; the general tab has none.
std::optional<std::u16string_view> summary(SettingsTab tab);
// The symbol of the tab's tile; the general tab shows the application's icon instead.
std::optional<std::string_view> symbol(SettingsTab tab);
SettingsColor color(SettingsTab tab);
// The sidebar's three groups, in order.
const std::vector<std::vector<SettingsTab>>& sidebarGroups();
}  // namespace SettingsTabs

namespace SettingsSubpages {
std::string_view rawValue(SettingsSubpage subpage);
SettingsTab tab(SettingsSubpage subpage);
std::u16string_view title(SettingsSubpage subpage);
std::string_view symbol(SettingsSubpage subpage);
SettingsColor color(SettingsSubpage subpage);
}  // namespace SettingsSubpages

// The subpage's title when there is one, else the tab's.
std::u16string_view title(const SettingsLocation& location);

}  // namespace tekstush
