#pragma once
// The editors of the panel's buttons, shown under the button list on the panel-buttons subpage: web search,
// translation, spelling check, typography and a user command. Every control writes its preference at once;
// "Готово" calls `onDone`, which closes the editor.

#include "Core/Panel/Values/CustomAction.h"

#include <functional>
#include <optional>

class QWidget;

namespace tekstush {

struct SettingsPageContext;

QWidget* makeSearchActionEditor(const SettingsPageContext& context, std::function<void()> onDone);
QWidget* makeTranslateActionEditor(const SettingsPageContext& context, std::function<void()> onDone);
QWidget* makeSpellcheckActionEditor(const SettingsPageContext& context, std::function<void()> onDone);
QWidget* makeTypographyActionEditor(const SettingsPageContext& context, std::function<void()> onDone);

// The command the editor shows and changes: read anew on every change of the stored commands.
struct CustomActionAccess {
    std::function<std::optional<CustomAction>()> get;
    std::function<void(const CustomAction&)> set;
};
// The editor neither runs nor checks the command; "Удалить действие" calls `onDelete` at once.
QWidget* makeCustomActionEditor(CustomActionAccess action, const SettingsPageContext& context,
                                std::function<void()> onDone, std::function<void()> onDelete);

}  // namespace tekstush
