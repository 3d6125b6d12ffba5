#include "Core/Foundation/Time.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>

namespace tekstush {

Date SystemClock::now() const {
    using namespace std::chrono;
    return Date::fromUnix(duration<double>(system_clock::now().time_since_epoch()).count());
}

double SystemClock::uptime() const {
    using namespace std::chrono;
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
        format.adoptTimeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString(timeZone.data(), static_cast<int32_t>(timeZone.size()))));
    }
    icu::UnicodeString out;
    format.format(date.unixSeconds() * 1000.0, out);
    return std::u16string(out.getBuffer(), static_cast<std::size_t>(out.length()));
}

}  // namespace tekstush
