/*
 * Compiles a pattern once with ICU and runs matches over UTF-16 text under a work limit. Whole,
 * anywhere and anchored matches share run(), which builds a matcher for the call and turns errors,
 * time-outs and oversized text into no match; lookingAtAny repeats those steps so that one matcher
 * serves its whole list of starts. Time-outs add to a process-wide counter and to one per thread.
 * A rejected pattern leaves pattern_ null, which the queries test before matching.
 */
#include "Core/Foundation/IcuRegex.h"

#include "Core/Foundation/Log.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <atomic>

namespace tekstush {

struct IcuRegex::Pattern {
    std::unique_ptr<icu::RegexPattern> compiled;
};

namespace {

std::atomic<std::uint64_t> timeoutCount{0};
thread_local std::uint64_t threadTimeoutCount = 0;

void countTimeout() {
    timeoutCount.fetch_add(1, std::memory_order_relaxed);
    ++threadTimeoutCount;
}

enum class Mode { whole, anywhere, prefixAt };

}  // namespace

IcuRegex::IcuRegex(std::u16string_view pattern, std::int32_t timeLimit) : timeLimit_(timeLimit) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    icu::UnicodeString source(pattern.data(), static_cast<int32_t>(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, 0, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        Log::app.error("Regular expression rejected by ICU at offset {}", parseError.offset);
        return;
    }
    pattern_ = std::make_unique<Pattern>(Pattern{std::move(compiled)});
}

// Defaulted here, where Pattern is complete: unique_ptr cannot delete an incomplete type.
IcuRegex::~IcuRegex() = default;

std::uint64_t IcuRegex::timeouts() {
    return timeoutCount.load(std::memory_order_relaxed);
}
std::uint64_t IcuRegex::timeoutsOnThisThread() {
    return threadTimeoutCount;
}

namespace {

// Runs one match; the matcher is per call because ICU matchers hold state, while the pattern is shared.
std::optional<IcuRegex::Range> run(const icu::RegexPattern& pattern, std::int32_t timeLimit, std::u16string_view text,
                                   Mode mode, std::size_t start = 0) {
    // ICU counts in int32_t, so longer text would not survive the cast below. A start equal to the
    // size passes, since a pattern can match empty at the end.
    if (text.size() > static_cast<std::size_t>(INT32_MAX) || start > text.size()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The alias copies nothing: text must outlive input, and input the matcher, which is declared
    // after it and so destroyed first.
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));  // read-only alias
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status) || !matcher) return std::nullopt;
    matcher->setTimeLimit(timeLimit, status);
    bool found = false;
    switch (mode) {
        case Mode::whole:
            found = matcher->matches(status);
            break;
        case Mode::anywhere:
            found = matcher->find(status);
            break;
        case Mode::prefixAt:
            found = matcher->lookingAt(static_cast<int64_t>(start), status);
            break;
    }
    // A time-out is also a failure code, so it has to be tested before U_FAILURE or it would go
    // uncounted.
    if (status == U_REGEX_TIME_OUT) {
        countTimeout();
        return std::nullopt;
    }
    if (U_FAILURE(status) || !found) return std::nullopt;
    const int32_t begin = matcher->start(status);
    const int32_t end = matcher->end(status);
    if (U_FAILURE(status)) return std::nullopt;
    // Counted in UTF-16 units: b+ in abbc gives begin 1 and end 3, so start 1 and length 2.
    return IcuRegex::Range{static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)};
}

}  // namespace

bool IcuRegex::matches(std::u16string_view text) const {
    return pattern_ && run(*pattern_->compiled, timeLimit_, text, Mode::whole).has_value();
}

bool IcuRegex::find(std::u16string_view text) const {
    return firstMatch(text).has_value();
}

bool IcuRegex::lookingAt(std::u16string_view text, std::size_t start) const {
    return pattern_ && run(*pattern_->compiled, timeLimit_, text, Mode::prefixAt, start).has_value();
}

bool IcuRegex::lookingAtAny(std::u16string_view text, std::span<const std::size_t> starts) const {
    if (!pattern_ || starts.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    matcher->setTimeLimit(timeLimit_, status);
    for (std::size_t start : starts) {
        if (start > text.size()) continue;
        // ICU calls do nothing when status already holds a failure, so without this reset a
        // time-out at one start would make the later starts fail too.
        status = U_ZERO_ERROR;
        const bool found = matcher->lookingAt(static_cast<int64_t>(start), status);
        if (status == U_REGEX_TIME_OUT)
            countTimeout();
        else if (U_SUCCESS(status) && found)
            return true;
    }
    return false;
}

std::optional<IcuRegex::Range> IcuRegex::firstMatch(std::u16string_view text) const {
    if (!pattern_) return std::nullopt;
    return run(*pattern_->compiled, timeLimit_, text, Mode::anywhere);
}

}  // namespace tekstush
