/*
 * Holds the keyboard reference as constant tables: arrays of key and action pairs, gathered under
 * titles in one table that `groups` hands out as a span. Nothing is built or copied at run time.
 * The texts only describe the keys and bind nothing, so a shortcut changed elsewhere has to be
 * changed here by hand.
 */
#include "Core/History/ShortcutsHelp.h"

#include <array>

namespace tekstush::ShortcutsHelp {
namespace {

constexpr std::array<Row, 5> choosing{{
    {u"↑ ↓", u"Предыдущая или следующая запись"},
    {u"Ctrl+↑ Ctrl+↓", u"Первая или последняя запись"},
    {u"Shift+↑ Shift+↓", u"Выбрать несколько подряд"},
    {u"Ctrl+щелчок", u"Добавить запись к выбранным"},
    {u"Tab Shift+Tab", u"Следующая или предыдущая вкладка"},
}};
constexpr std::array<Row, 5> acting{{
    {u"Enter / щелчок", u"Вставить"},
    {u"Ctrl+Enter", u"Скопировать в системный буфер"},
    {u"Ctrl+1…9", u"Вставить запись по номеру (номера видны, пока зажат Ctrl)"},
    {u"Ctrl+O", u"Открыть ссылку, файл или изображение"},
    {u"Ctrl+Backspace", u"Удалить"},
}};
constexpr std::array<Row, 4> editing{{
    {u"Ctrl+E", u"Изменить текст записи"},
    {u"Ctrl+R", u"Переименовать"},
    {u"Ctrl+N", u"Новая запись"},
    {u"Ctrl+S", u"Сохранить в редакторе"},
}};
constexpr std::array<Row, 4> window{{
    {u"Ctrl+I", u"Показать или скрыть подробности"},
    {u"Esc", u"Очистить поиск, затем тип, затем закрыть"},
    {u"Ctrl+,", u"Настройки"},
    {u"Ctrl+/", u"Эта справка"},
}};
// Each group keeps a span of its rows and not a copy, so the row arrays need static storage.
constexpr std::array<Group, 4> table{{
    {u"Выбор", choosing},
    {u"Действия", acting},
    {u"Правка", editing},
    {u"Окно", window},
}};

}  // namespace

std::span<const Group> groups() {
    return table;
}

}  // namespace tekstush::ShortcutsHelp
