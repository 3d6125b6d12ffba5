#pragma once
// The panel buttons page: which button's editor is open, the user commands it creates and deletes, and the
// separators it adds. Main thread only.

#include "Core/Panel/Values/CustomAction.h"
#include "Core/Panel/Values/TextAction.h"

#include <optional>

namespace tekstush {

class AppSettings;

namespace PanelButtonsPage {

// The editor shown under the list for the entry being edited.
enum class Editor { none, custom, search, translate, spellcheck, typography };
Editor editor(const std::optional<PopupActionID>& editing, const AppSettings& settings);

// A new command of the kind, untitled, with "globe" or "terminal" and its output copied: stored last in the
// commands and switched on last in the layout. Returns its entry, whose editor opens.
PopupActionID addCustomAction(AppSettings& settings, CustomAction::Kind kind);
// A separator at the end of the layout.
PopupActionID addSeparator(AppSettings& settings);
// Removes the command from the layout and the commands; closes its editor when that is open.
void deleteCustomAction(AppSettings& settings, const UUID& id, std::optional<PopupActionID>& editing);

// What an editor changes of its command: the command with that id as it is now, or the copy taken when the
// editor opened once it is gone, and writes that do nothing once it is gone.
class CustomActionBinding {
public:
    // None when no command has the id.
    static std::optional<CustomActionBinding> make(AppSettings& settings, const UUID& id);
    CustomAction get() const;
    void set(const CustomAction& action) const;

private:
    CustomActionBinding(AppSettings& settings, CustomAction last) : settings_(&settings), last_(std::move(last)) {}
    AppSettings* settings_;
    CustomAction last_;
};

}  // namespace PanelButtonsPage

}  // namespace tekstush
