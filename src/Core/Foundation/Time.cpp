/*
 * Reads the system clocks and turns dates into text and back. A Date counts from 2001, while the
 * clocks, ICU and the calendar types used here count from 1970, so values enter through
 * Date::fromUnix and leave through unixSeconds. ICU patterns serve localized text; isoDateString
 * and parseIsoDate share one fixed UTC form with whole seconds.
 */
#include "Core/Foundation/Time.h"

#include "Core/Foundation/IsoDate.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cstdio>

namespace tekstush {

Date SystemClock::now() const {
    using namespace std::chrono;
    return Date::fromUnix(duration<double>(system_clock::now().time_since_epoch()).count());
}

double SystemClock::uptime() const {
    using namespace std::chrono;
    // The steady clock's starting point is unspecified, so only the difference of two readings
    // means anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<SystemClock> SystemClock::shared() {
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}

std::u16string formatDate(Date date, std::u16string_view pattern, const char* locale, std::u16string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())),
                                 icu::Locale(locale), status);
    if (U_FAILURE(status)) return {};
    if (!timeZone.empty()) {
        // The formatter takes ownership of the zone. Without this call it keeps the default zone
        // it was built with.
        format.adoptTimeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString(timeZone.data(), static_cast<int32_t>(timeZone.size()))));
    }
    icu::UnicodeString out;
    // ICU counts in milliseconds.
    format.format(date.unixSeconds() * 1000.0, out);
    return std::u16string(out.getBuffer(), static_cast<std::size_t>(out.length()));
}

std::string isoDateString(Date date) {
    using namespace std::chrono;
    const auto seconds = static_cast<std::int64_t>(date.unixSeconds());
    const sys_seconds time{std::chrono::seconds{seconds}};
    // Flooring keeps the time of day non-negative before 1970: second -1 gives day -1 and
    // 23:59:59.
    const auto day = floor<days>(time);
    const year_month_day ymd{day};
    const hh_mm_ss clock{time - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()),
                  static_cast<long>(clock.seconds().count()));
    return text;
}

std::optional<Date> parseIsoDate(std::string_view text) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char z = 0;
    const std::string copy(text);
    // Seven conversions are six numbers and the character right after the seconds, so "05.123Z"
    // reads '.' there and is refused.
    if (std::sscanf(copy.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 || z != 'Z')
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{mo}, day{d}};
    // ok() refuses days such as 30 February. A leap second passes: 23:59:60 becomes 00:00:00 of
    // the next day.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    const auto unix = sys_days{ymd}.time_since_epoch() + hours{h} + minutes{mi} + seconds{s};
    return Date::fromUnix(static_cast<double>(duration_cast<seconds>(unix).count()));
}

}  // namespace tekstush
