/*
 * Builds the rows of the action list from two preferences, the enabled entries and the user
 * commands, and writes reordering and switching back to the enabled entries alone. The row order
 * is never stored as such: orderedActions derives it on each call, and both move and setEnabled
 * take their positions from it, so indexes passed to move must come from the current rows. The
 * remaining functions work out what a single row shows, looking a command up by its id.
 */
#include "Core/SettingsUI/ActionList.h"

#include "Core/Foundation/Text.h"
#include "Core/Settings/AppSettings.h"

#include <algorithm>

namespace tekstush::ActionList {

namespace {

bool contains(const std::vector<PopupActionID>& list, const PopupActionID& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

}  // namespace

bool isConfigurable(const PopupActionID& entry) {
    // The kind is checked first because `action` counts only for a built-in entry; a separator or
    // a command is never configurable.
    return entry.kind == PopupActionID::Kind::builtIn &&
           std::find(configurableActions.begin(), configurableActions.end(), entry.action) != configurableActions.end();
}

std::vector<PopupActionID> orderedActions(const AppSettings& settings) {
    const std::vector<PopupActionID>& enabled = settings.enabledActions.get();
    // Separators get into the rows only through this copy. The loops below add just actions and
    // commands, so a separator taken out of the enabled list disappears, while an action or a
    // command moves to the switched-off part.
    std::vector<PopupActionID> rows = enabled;
    for (const auto& [action, name] : textActionNames.entries) {
        (void)name;
        const auto entry = PopupActionID::builtIn(action);
        if (!contains(enabled, entry)) rows.push_back(entry);
    }
    for (const CustomAction& command : settings.customActions.get()) {
        const auto entry = PopupActionID::custom(command.id);
        if (!contains(enabled, entry)) rows.push_back(entry);
    }
    return rows;
}

// Splits the rows into dragged and staying ones, then puts the dragged block back in one piece.
// With rows A B C D, `from` {0} and `to` 3, the staying rows are B C D, two of them stood before
// row 3, and the result is B C A D.
void move(AppSettings& settings, const std::set<std::size_t>& from, std::size_t to) {
    const std::vector<PopupActionID> rows = orderedActions(settings);
    std::vector<PopupActionID> moved, rest;
    std::size_t restBefore = 0;  // rows that stay and stood before the destination
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (from.contains(i)) {
            moved.push_back(rows[i]);
        } else {
            rest.push_back(rows[i]);
            // `to` counts rows before the drag. Counting only staying rows corrects it for the
            // dragged ones above it, and keeps the insertion point within `rest` even when `to` is
            // past the end.
            if (i < to) ++restBefore;
        }
    }
    rest.insert(rest.begin() + std::ptrdiff_t(restBefore), moved.begin(), moved.end());
    const std::vector<PopupActionID>& enabled = settings.enabledActions.peek();
    std::vector<PopupActionID> stored;
    // Switched-off entries are dropped here, as their order comes from orderedActions. Dragging
    // only such rows therefore leaves the visible order as it was.
    for (const PopupActionID& entry : rest)
        if (contains(enabled, entry)) stored.push_back(entry);
    settings.enabledActions.set(std::move(stored));
}

bool isEnabled(const AppSettings& settings, const PopupActionID& entry) {
    return contains(settings.enabledActions.get(), entry);
}

void setEnabled(AppSettings& settings, const PopupActionID& entry, bool on) {
    std::vector<PopupActionID> enabled = settings.enabledActions.peek();
    if (!on) {
        std::erase(enabled, entry);
        settings.enabledActions.set(std::move(enabled));
        return;
    }
    // Leaves an entry that is already on in its place and writes nothing.
    if (contains(enabled, entry)) return;
    // The rows are taken while the entry is still off, so its row lies after the enabled ones.
    // With A and B on and the rows A B C D, switching D on stores A B D.
    const std::vector<PopupActionID> rows = orderedActions(settings);
    const auto index = [&rows](const PopupActionID& e) {
        const auto at = std::find(rows.begin(), rows.end(), e);
        return at == rows.end() ? std::ptrdiff_t(0) : at - rows.begin();
    };
    enabled.push_back(entry);
    std::stable_sort(enabled.begin(), enabled.end(),
                     [&index](const PopupActionID& a, const PopupActionID& b) { return index(a) < index(b); });
    settings.enabledActions.set(std::move(enabled));
}

void removeSeparator(AppSettings& settings, const PopupActionID& separator) {
    settings.enabledActions.modify([&separator](std::vector<PopupActionID>& list) { std::erase(list, separator); });
}

std::u16string title(const AppSettings& settings, const PopupActionID& entry) {
    switch (entry.kind) {
        case PopupActionID::Kind::builtIn:
            return std::u16string(tekstush::title(entry.action));
        case PopupActionID::Kind::custom:
            if (const auto command = settings.customAction(entry.id)) return command->displayTitle();
            return {};
        case PopupActionID::Kind::separator:
            return u"Разделитель";
    }
    return {};
}

std::string symbol(const AppSettings& settings, const PopupActionID& entry) {
    switch (entry.kind) {
        case PopupActionID::Kind::builtIn:
            return std::string(systemImage(entry.action));
        case PopupActionID::Kind::custom:
            if (const auto command = settings.customAction(entry.id)) return command->systemImage;
            return "questionmark";
        case PopupActionID::Kind::separator:
            return {};
    }
    return {};
}

std::optional<std::u16string> warning(const AppSettings& settings, const PopupActionID& entry) {
    if (entry.kind != PopupActionID::Kind::custom) return std::nullopt;
    const auto command = settings.customAction(entry.id);
    // A command that is not found gives no warning here; its row already shows the "questionmark"
    // symbol.
    if (!command || !isBlank(command->templateText)) return std::nullopt;
    return command->kind == CustomAction::Kind::shellScript ? u"нет команды" : u"нет адреса";
}

std::optional<PopupActionID> pencilPressed(const std::optional<PopupActionID>& editing, const PopupActionID& entry) {
    // An empty `editing` equals no entry, so the first press opens the editor.
    if (editing == entry) return std::nullopt;
    return entry;
}

}  // namespace tekstush::ActionList
