#pragma once
// The snippets page: the rows over the stored list of canned texts, the two warnings shown when a snippet
// is set up for a feature that is off, the insertion tokens and the count. Every change writes the whole
// list at once; nothing is sorted or validated. Main thread only.

#include "Core/Autocorrect/Values/CannedText.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tekstush {

class AppSettings;

namespace CannedTextsPage {

struct Token {
    std::u16string_view token, title;
};
inline constexpr std::array<Token, 10> tokens{{
    {u"{date}", u"Дата"},
    {u"{time}", u"Время"},
    {u"{datetime}", u"Дата и время"},
    {u"{weekday}", u"День недели"},
    {u"{date:yyyy-MM-dd}", u"Дата в своём формате"},
    {u"{clipboard}", u"Системный буфер"},
    {u"{selection}", u"Выделенный текст"},
    {u"{input:Имя}", u"Поле для ввода"},
    {u"{cursor}", u"Курсор после вставки"},
    {u"{uuid}", u"UUID"},
}};
// The menu item: the title, three spaces, the token.
std::u16string menuTitle(const Token& token);

// An abbreviation would be replaced if autocorrection were on.
bool showsAutocorrectWarning(const AppSettings& settings);
// A snippet would be suggested if suggestions were on.
bool showsSuggestionsWarning(const AppSettings& settings);

// The snippet with that id; a blank one with that id when there is none.
CannedText snippet(const AppSettings& settings, const UUID& id);
// Replaces the snippet with the same id; nothing when there is none.
void update(AppSettings& settings, const CannedText& snippet);
void remove(AppSettings& settings, const UUID& id);
// Appends an empty snippet and returns its id.
UUID add(AppSettings& settings);

// The text holds a token.
bool isTemplate(std::u16string_view text);
// The text is pasted through the clipboard: it holds a line break or is a template.
bool isExpandedThroughClipboard(std::u16string_view text);
// The checkbox: ticked only while the stored flag is set and the text is no template.
bool suggests(const CannedText& snippet);

// "Заготовок пока нет", "1 заготовка", "5 заготовок".
std::u16string countText(std::int64_t count);

}  // namespace CannedTextsPage
}  // namespace tekstush
