#pragma once
// Russian texts for dates, ages, counts and sizes, in the "ru_RU" locale whatever the user's language.

#include "Core/Foundation/Time.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tekstush::HistoryFormatting {

inline constexpr const char* locale = "ru_RU";

// Day, month in words, year, hours and minutes, as the locale orders them ("5 марта 2026 г., 14:07").
std::u16string fullDate(Date date, std::u16string_view timeZone = u"");
// "только что" under a minute (a date in the future too), else the age in the largest calendar unit, with
// named days where the language has them ("вчера", "3 ч. назад").
std::u16string relative(Date date, Date now, std::u16string_view timeZone = u"");

// The count, a space and the noun in the form the count takes.
std::u16string entries(std::int64_t count);     // запись, записи, записей
std::u16string characters(std::int64_t count);  // символ, символа, символов
std::u16string files(std::int64_t count);       // файл, файла, файлов
std::u16string times(std::int64_t count);       // раз, раза, раз
std::u16string words(std::int64_t count);       // слово, слова, слов
std::u16string lines(std::int64_t count);       // строка, строки, строк

// A file size in decimal units ("845 байт", "12 КБ", "3,4 МБ"); zero is spelled out.
std::u16string byteCount(std::int64_t bytes);

}  // namespace tekstush::HistoryFormatting
