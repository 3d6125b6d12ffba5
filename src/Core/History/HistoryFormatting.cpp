/*
 * Builds the Russian wording for dates, ages, counts and sizes. ICU supplies the date patterns and
 * relative phrases, while counts join a grouped number to the noun form chosen by the plural rules
 * in Text.h. Where ICU reports a failure, the date functions return an empty string.
 */
#include "Core/History/HistoryFormatting.h"

#include "Core/Foundation/Text.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace tekstush::HistoryFormatting {
namespace {

std::u16string text(const icu::UnicodeString& s) {
    // The length is passed explicitly because an ICU buffer need not end in a zero.
    return {s.getBuffer(), static_cast<std::size_t>(s.length())};
}

// A calendar set to `date` in the given zone, or in the system's when the name is empty; null when
// ICU fails.
std::unique_ptr<icu::Calendar> calendarAt(Date date, std::u16string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone* zone =
        timeZone.empty()
            ? icu::TimeZone::createDefault()
            : icu::TimeZone::createTimeZone(icu::UnicodeString(timeZone.data(), static_cast<int32_t>(timeZone.size())));
    // The calendar takes ownership of `zone`, so nothing here deletes it.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, icu::Locale(locale), status));
    if (U_FAILURE(status)) return nullptr;
    calendar->setTime(date.unixSeconds() * 1000.0, status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

std::u16string counted(std::int64_t count, std::u16string_view one, std::u16string_view few, std::u16string_view many) {
    return formatGroupedInteger(count) + u" " + std::u16string(russianPluralForm(count, one, few, many));
}

}  // namespace

std::u16string fullDate(Date date, std::u16string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(locale), status));
    if (U_FAILURE(status)) return {};
    // The letters only name the wanted fields; the locale decides their order and punctuation, and
    // `j` stands for its preferred hour cycle.
    const auto pattern = generator->getBestPattern(icu::UnicodeString(u"dMMMMyjmm"), status);
    if (U_FAILURE(status)) return {};
    return formatDate(date, text(pattern), locale, timeZone);
}

std::u16string relative(Date date, Date now, std::u16string_view timeZone) {
    // A future date gives a negative difference and returns here too, so the calendar below starts
    // at a date before `now`.
    if (now.secondsSince(date) < 60) return u"только что";
    auto calendar = calendarAt(date, timeZone);
    if (!calendar) return {};
    // The largest calendar unit in which the date lies back: its count, as the locale words it.
    static constexpr std::pair<UCalendarDateFields, URelativeDateTimeUnit> units[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
    };
    UErrorCode status = U_ZERO_ERROR;
    const UDate target = now.unixSeconds() * 1000.0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_MINUTE;
    int32_t count = 0;
    // Units run from largest to smallest and the first non-zero count wins. For an age of 3 h 20
    // min, years, months, weeks and days give 0 and hours give 3. fieldDifference also moves the
    // calendar forward by the count it returns, so the order matters; while the counts are 0 the
    // calendar stays put.
    for (const auto& [field, relativeUnit] : units) {
        count = calendar->fieldDifference(target, field, status);
        if (U_FAILURE(status)) return {};
        if (count > 0) {
            unit = relativeUnit;
            break;
        }
    }
    icu::RelativeDateTimeFormatter formatter(icu::Locale(locale), nullptr, UDAT_STYLE_SHORT,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    // A negative offset means the past. This call, unlike formatNumeric, may choose a word such as
    // "вчера" for -1 day.
    formatter.format(-static_cast<double>(count), unit, out, status);
    return U_SUCCESS(status) ? text(out) : std::u16string{};
}

std::u16string entries(std::int64_t count) {
    return counted(count, u"запись", u"записи", u"записей");
}
std::u16string characters(std::int64_t count) {
    return counted(count, u"символ", u"символа", u"символов");
}
std::u16string files(std::int64_t count) {
    return counted(count, u"файл", u"файла", u"файлов");
}
std::u16string times(std::int64_t count) {
    return counted(count, u"раз", u"раза", u"раз");
}

std::u16string words(std::int64_t count) {
    return counted(count, u"слово", u"слова", u"слов");
}

std::u16string lines(std::int64_t count) {
    return counted(count, u"строка", u"строки", u"строк");
}

std::u16string byteCount(std::int64_t bytes) {
    if (bytes <= 0) return u"Ноль КБ";
    // Below 1000 the exact count is shown with its noun, so the units further down start at
    // kilobytes.
    if (bytes < 1000) return counted(bytes, u"байт", u"байта", u"байт");
    static constexpr std::u16string_view units[] = {u"КБ", u"МБ", u"ГБ", u"ТБ", u"ПБ"};
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // Kilobytes whole, megabytes with one decimal, larger units with two.
    const auto rounded = [](double v, std::size_t u) {
        const double scale = u == 0 ? 1 : (u == 1 ? 10 : 100);
        return std::round(v * scale) / scale;
    };
    // The test uses the rounded value, so that "1000 КБ" never appears: 999 600 bytes are 999.6,
    // which rounds to 1000, moves on to 0.9996 and prints as "1 МБ". The last unit has nowhere to
    // go and may exceed 1000.
    while (unit + 1 < std::size(units) && rounded(value, unit) >= 1000) {
        value /= 1000;
        ++unit;
    }
    // Must agree with the scales in `rounded`, so that printing does not round a second time to
    // another precision.
    const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded(value, unit));
    std::u16string number = utf16(buffer);
    // Trailing zeros of the fraction go, and the decimal mark is a comma.
    if (decimals > 0) {
        while (number.back() == u'0') number.pop_back();
        // A whole value loses its point as well: "1.0" becomes "1." and then "1". Kilobytes skip
        // this block, or "120" would lose its zero.
        if (number.back() == u'.') number.pop_back();
    }
    for (auto& c : number)
        if (c == u'.') c = u',';
    return number + u" " + std::u16string(units[unit]);
}

}  // namespace tekstush::HistoryFormatting
