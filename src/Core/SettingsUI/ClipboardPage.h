#pragma once
// The clipboard page and its history subpage: the hot-key section's footer, the summary of what the history
// holds, the retention choices and the clear confirmation; and the screen-text page's footer. Main thread only.

#include "Core/HotKeys/Values/HotKeyRole.h"

#include <map>
#include <optional>
#include <string>

namespace tekstush {

class ClipboardHistory;

namespace ClipboardPage {

// "⚠️ " and the registration errors of the paste, cycler and history keys, in that order; none without one.
std::optional<std::u16string> hotKeyFooter(const std::map<HotKeyRole, std::string>& errors);
// "Удалять записи старше" … "1 дня", "5 дней", "Недели", "Месяца", "3 месяцев", "Никогда".
std::u16string retentionTitle(int days);
// All items, those in collections, the collections and the images' size, as far as there are any.
std::u16string historySummary(const ClipboardHistory& history);
// The title of the clear confirmation: "Удалить 25 записей?".
std::u16string clearTitle(const ClipboardHistory& history);

}  // namespace ClipboardPage

namespace ScreenTextPage {
// "⚠️ " and the screen-text key's registration error; none without one.
std::optional<std::u16string> hotKeyFooter(const std::map<HotKeyRole, std::string>& errors);
}  // namespace ScreenTextPage
}  // namespace tekstush
