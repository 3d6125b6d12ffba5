/*
 * Manages the panel's buttons in two settings: customActions holds the definitions, enabledActions
 * the layout that refers to them by id. Adding and deleting keep the two in step, editor() picks
 * the editor for the selected entry, and CustomActionBinding lets that editor read and write one
 * action by its id.
 */
#include "Core/SettingsUI/PanelButtonsPage.h"

#include "Core/Settings/AppSettings.h"

#include <algorithm>

namespace tekstush::PanelButtonsPage {

Editor editor(const std::optional<PopupActionID>& editing, const AppSettings& settings) {
    if (!editing) return Editor::none;
    switch (editing->kind) {
        case PopupActionID::Kind::custom:
            // The entry may outlive its action; then no editor opens.
            return settings.customAction(editing->id) ? Editor::custom : Editor::none;
        case PopupActionID::Kind::separator:
            return Editor::none;
        case PopupActionID::Kind::builtIn:
            // Only built-in entries go on to the second switch, which reads their action.
            break;
    }
    switch (editing->action) {
        case TextAction::search:
            return Editor::search;
        case TextAction::translate:
            return Editor::translate;
        case TextAction::spellcheck:
            return Editor::spellcheck;
        case TextAction::typography:
            return Editor::typography;
        default:
            return Editor::none;
    }
}

PopupActionID addCustomAction(AppSettings& settings, CustomAction::Kind kind) {
    CustomAction action;
    action.id = UUID::random();
    action.systemImage = kind == CustomAction::Kind::shellScript ? "terminal" : "globe";
    action.kind = kind;
    action.output = CustomAction::Output::copy;
    // The definition is stored before the layout entry, so the layout does not point to an action
    // that does not exist yet.
    settings.customActions.modify([&](auto& actions) { actions.push_back(action); });
    const auto entry = PopupActionID::custom(action.id);
    settings.enabledActions.modify([&](auto& layout) { layout.push_back(entry); });
    return entry;
}

PopupActionID addSeparator(AppSettings& settings) {
    // A random id lets several separators be told apart in the layout.
    const auto entry = PopupActionID::separator(UUID::random());
    settings.enabledActions.modify([&](auto& layout) { layout.push_back(entry); });
    return entry;
}

void deleteCustomAction(AppSettings& settings, const UUID& id, std::optional<PopupActionID>& editing) {
    const auto entry = PopupActionID::custom(id);
    // Deletion runs the other way round: the editor is closed if it shows this action, then the
    // layout entry goes, and the definition last.
    if (editing == entry) editing.reset();
    settings.enabledActions.modify([&](auto& layout) { std::erase(layout, entry); });
    settings.customActions.modify(
        [&](auto& actions) { std::erase_if(actions, [&](const CustomAction& a) { return a.id == id; }); });
}

std::optional<CustomActionBinding> CustomActionBinding::make(AppSettings& settings, const UUID& id) {
    auto action = settings.customAction(id);
    if (!action) return std::nullopt;
    return CustomActionBinding(settings, std::move(*action));
}

CustomAction CustomActionBinding::get() const {
    // If the action has been deleted meanwhile, the copy in last_ is returned, so an editor still
    // open has something to show.
    return settings_->customAction(last_.id).value_or(last_);
}

void CustomActionBinding::set(const CustomAction& action) const {
    const UUID id = last_.id;
    const auto& actions = settings_->customActions.peek();
    // A late write to a deleted action is dropped and does not bring it back. This check also
    // guarantees that the search below finds an element to assign to. The whole action is
    // replaced, id included, so callers must pass one with the same id.
    if (std::ranges::none_of(actions, [&](const CustomAction& a) { return a.id == id; })) return;
    settings_->customActions.modify([&](auto& list) {
        auto found = std::ranges::find_if(list, [&](const CustomAction& a) { return a.id == id; });
        *found = action;
    });
}

}  // namespace tekstush::PanelButtonsPage
