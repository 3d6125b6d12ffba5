#pragma once
// The list of the selection panel's buttons: every entry of the panel layout, the enabled ones first in the
// panel's order, then the switched-off built-in actions and user commands. It keeps nothing of its own:
// every answer is read from the preferences, every change written to them at once. Main thread only.

#include "Core/Panel/Values/TextAction.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tekstush {

class AppSettings;

namespace ActionList {

// The built-in actions that have an editor of their own, and so a pencil button.
inline constexpr std::array<TextAction, 4> configurableActions{TextAction::search, TextAction::translate,
                                                               TextAction::spellcheck, TextAction::typography};
bool isConfigurable(const PopupActionID& entry);

// The rows, in display order.
std::vector<PopupActionID> orderedActions(const AppSettings& settings);
// A drag: the rows at `from` go, in their order, before the row at `to` (the end when `to` is the number of
// rows); the enabled entries are stored in their new order and switched-off rows stay where they were.
void move(AppSettings& settings, const std::set<std::size_t>& from, std::size_t to);

bool isEnabled(const AppSettings& settings, const PopupActionID& entry);
// Switching on makes the entry the last enabled one; switching off removes every occurrence.
void setEnabled(AppSettings& settings, const PopupActionID& entry, bool on);
void removeSeparator(AppSettings& settings, const PopupActionID& separator);

// The row's text: the action's title, the command's display title (empty without the command), "Разделитель".
std::u16string title(const AppSettings& settings, const PopupActionID& entry);
// The row's icon; "questionmark" for a command that cannot be found; empty for a separator.
std::string symbol(const AppSettings& settings, const PopupActionID& entry);
// "нет команды" or "нет адреса" for a command whose template is blank; none otherwise.
std::optional<std::u16string> warning(const AppSettings& settings, const PopupActionID& entry);

// The entry being edited after its pencil is pressed: none when it was this one, else this one.
std::optional<PopupActionID> pencilPressed(const std::optional<PopupActionID>& editing, const PopupActionID& entry);

}  // namespace ActionList
}  // namespace tekstush
