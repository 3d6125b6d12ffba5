#pragma once
// Dates are seconds since 2001-01-01 00:00:00 UTC, the reference the stored files use.

#include <compare>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tekstush {

struct Date {
    double secondsSinceReferenceDate = 0;

    static constexpr double unixOffset = 978307200.0;  // 2001-01-01 in Unix seconds
    static Date fromUnix(double unixSeconds) { return {unixSeconds - unixOffset}; }
    double unixSeconds() const { return secondsSinceReferenceDate + unixOffset; }
    Date adding(double seconds) const { return {secondsSinceReferenceDate + seconds}; }
    double secondsSince(Date other) const { return secondsSinceReferenceDate - other.secondsSinceReferenceDate; }
    auto operator<=>(const Date&) const = default;
};

// Both clocks the system reads: wall time for dates, monotonic seconds for intervals.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    virtual double uptime() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    double uptime() const override;
    static std::shared_ptr<SystemClock> shared();
};

// Read from any thread: the code under test reads it on its own threads while the test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Date start = {}, double uptime = 1000) : date_(start), uptime_(uptime) {}
    Date now() const override {
        std::lock_guard lock(mutex_);
        return date_;
    }
    double uptime() const override {
        std::lock_guard lock(mutex_);
        return uptime_;
    }
    void advance(double seconds) {
        std::lock_guard lock(mutex_);
        date_ = date_.adding(seconds);
        uptime_ += seconds;
    }
    void setNow(Date d) {
        std::lock_guard lock(mutex_);
        date_ = d;
    }

private:
    mutable std::mutex mutex_;
    Date date_;
    double uptime_;
};

// Formats a date with an ICU pattern ("d MMMM yyyy, HH:mm") in a locale and time zone.
// An empty zone means the system's zone.
std::u16string formatDate(Date date, std::u16string_view pattern, const char* locale = "ru_RU",
                          std::u16string_view timeZone = u"");

}  // namespace tekstush
