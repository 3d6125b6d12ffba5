#pragma once
// The keyboard reference of the history window, in groups of rows, as the preview pane shows it. Keys are
// written the Linux way: "Ctrl+", "Shift+" before the key.

#include <span>
#include <string_view>

namespace tekstush::ShortcutsHelp {

struct Row {
    std::u16string_view keys;
    std::u16string_view action;
};

struct Group {
    std::u16string_view title;
    std::span<const Row> rows;
};

inline constexpr std::u16string_view title = u"Сочетания клавиш";
inline constexpr std::u16string_view doneButton = u"Готово";

std::span<const Group> groups();

}  // namespace tekstush::ShortcutsHelp
