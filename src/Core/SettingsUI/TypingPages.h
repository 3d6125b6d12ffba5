#pragma once
// What the typing tab and its layout-fix and autocorrect subpages compute from the preferences and the
// program's state: the values of the navigation rows, the layouts row, the warning row, the language-model
// hint and which rows are locked. Main thread only.

#include "Core/Keyboard/KeyboardLayoutMap.h"
#include "Core/Welcome/WelcomeSteps.h"

#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class AppSettings;
class AppState;

namespace TypingPage {
// "Вкл." or "Выкл.".
std::u16string_view onOffText(bool on);
// "Нет", else the count with "заготовка", "заготовки" or "заготовок".
std::u16string snippetCount(std::int64_t count);
}  // namespace TypingPage

namespace LayoutSwitchPage {
// At least one English and one Russian layout.
bool hasLayoutPair(const std::vector<KeyboardLayoutMap>& layouts);
// The English names, " ↔ ", the Russian names; or how to add the missing layouts.
std::u16string layoutsSubtitle(const std::vector<KeyboardLayoutMap>& layouts);

struct StatusRow {
    enum class Action { openPermissions, relaunch };
    std::u16string title, subtitle, button;
    Action action;
    bool operator==(const StatusRow&) const = default;
};
// The warning row while typing cannot be watched; none when all is well.
std::optional<StatusRow> status(const AppSettings& settings, const AppState& state);
}  // namespace LayoutSwitchPage

namespace AutocorrectPage {
// Why the rules that need the language model cannot act; none when they can.
std::optional<std::u16string> languageModelHint(const AppSettings& settings, LanguageModelStatus model);
// The row that offers the model: autocorrection and the model switch on, the model not ready.
bool showsLanguageModelRow(const AppSettings& settings, LanguageModelStatus model);
bool contextRulesEnabled(const AppSettings& settings, LanguageModelStatus model);
bool splitsWordsEnabled(const AppSettings& settings);
}  // namespace AutocorrectPage

namespace LanguageModelRows {
// The model row's title for a status.
std::u16string_view title(LanguageModelStatus status);
}  // namespace LanguageModelRows

}  // namespace tekstush
