#include "Core/Clipboard/HistorySearch.h"

#include "Core/Foundation/Text.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <memory>

namespace tekstush {
namespace HistorySearch {
namespace {

constexpr std::size_t headCharacters = 20'000;

bool isQuote(char32_t c) {
    return c == U'"' || c == U'«' || c == U'»' || c == U'“' || c == U'”' || c == U'„';
}

bool isSpaceOrTab(char32_t c) { return isWhitespace(c, WhitespaceSet::spacesAndTabs); }

void flush(std::u16string& buffer, std::vector<std::u16string>& out) {
    std::u16string_view t = trimmed(buffer, WhitespaceSet::spacesAndTabs);
    if (!t.empty()) out.emplace_back(t);
    buffer.clear();
}

// A text folded once and searched for many needles.
class FoldedHaystack {
public:
    explicit FoldedHaystack(std::u16string_view text) : source_(text), folded_(foldWithOffsets(text)) {}

    // The first occurrence at or after folded position `from`, in folded units.
    std::optional<std::pair<std::size_t, std::size_t>> find(std::u16string_view foldedNeedle, std::size_t from) const {
        if (foldedNeedle.empty()) return std::nullopt;
        auto at = folded_.text.find(foldedNeedle, from);
        if (at == std::u16string::npos) return std::nullopt;
        return std::pair{at, at + foldedNeedle.size()};
    }
    Range source(std::pair<std::size_t, std::size_t> foldedRange) const {
        auto [b, e] = folded_.sourceRange(foldedRange.first, foldedRange.second, source_.size());
        return {b, e};
    }
    std::size_t foldedSize() const { return folded_.text.size(); }

private:
    std::u16string_view source_;
    FoldedText folded_;
};

bool contains(std::u16string_view text, std::u16string_view foldedNeedle) {
    if (foldedNeedle.empty() || text.empty()) return false;
    return fold(text).find(foldedNeedle) != std::u16string::npos;
}

}  // namespace

std::vector<std::u16string> tokens(std::u16string_view query) {
    std::vector<std::u16string> out;
    std::u16string buffer;
    bool quoted = false;
    for (std::size_t i = 0; i < query.size();) {
        std::size_t start = i;
        char32_t c = codePointAt(query, i, &i);
        if (isQuote(c)) {
            flush(buffer, out);
            quoted = !quoted;
        } else if (!quoted && isWhitespace(c, WhitespaceSet::whitespacesAndNewlines)) {
            flush(buffer, out);
        } else {
            buffer.append(query.substr(start, i - start));
        }
    }
    flush(buffer, out);
    return out;
}

bool matches(const ClipboardItem& item, const std::vector<Term>& terms) {
    if (terms.empty()) return true;
    // Each field is folded at most once, and only when a search reaches it.
    std::optional<std::u16string> folded[5];
    auto field = [&](std::size_t index) -> const std::u16string* {
        if (!folded[index]) {
            switch (index) {
                case 0: folded[index] = fold(item.text); break;
                case 1: folded[index] = item.isImage() ? fold(item.summary()) : std::u16string(); break;
                case 2: folded[index] = item.recognizedText ? fold(*item.recognizedText) : std::u16string(); break;
                case 3: folded[index] = item.title ? fold(*item.title) : std::u16string(); break;
                default: folded[index] = item.sourceAppName ? fold(*item.sourceAppName) : std::u16string(); break;
            }
        }
        return &*folded[index];
    };
    for (const auto& term : terms) {
        bool satisfied = false;
        for (const auto& alternative : term) {
            std::u16string needle = fold(alternative);
            if (needle.empty()) continue;
            for (std::size_t index = 0; index < 5 && !satisfied; ++index)
                satisfied = field(index)->find(needle) != std::u16string::npos;
            if (satisfied) break;
        }
        if (!satisfied) return false;
    }
    return true;
}

std::vector<Range> matchRanges(std::u16string_view text, const std::vector<std::u16string>& tokenList) {
    std::vector<Range> out;
    if (text.empty() || tokenList.empty()) return out;
    FoldedHaystack haystack(text);
    for (const auto& token : tokenList) {
        std::u16string needle = fold(token);
        std::size_t from = 0;
        while (from < haystack.foldedSize()) {
            auto found = haystack.find(needle, from);
            if (!found) break;
            out.push_back(haystack.source(*found));
            from = found->second;
        }
    }
    return out;
}

bool matchesRecognizedText(const ClipboardItem& item, const std::vector<std::u16string>& tokenList) {
    if (!item.recognizedText || item.recognizedText->empty()) return false;
    std::u16string folded = fold(*item.recognizedText);
    for (const auto& token : tokenList) {
        std::u16string needle = fold(token);
        if (!needle.empty() && folded.find(needle) != std::u16string::npos) return true;
    }
    return false;
}

std::u16string snippet(std::u16string_view text, const std::vector<std::u16string>& tokenList, std::size_t maxLength) {
    std::u16string_view head = graphemePrefix(text, headCharacters);
    std::optional<std::size_t> firstMatch;
    if (!tokenList.empty()) {
        FoldedHaystack haystack(head);
        for (const auto& token : tokenList) {
            if (auto found = haystack.find(fold(token), 0)) {
                std::size_t start = haystack.source(*found).start;
                if (!firstMatch || start < *firstMatch) firstMatch = start;
            }
        }
    }
    std::size_t start = 0;
    if (firstMatch) {
        std::size_t characters = graphemeCount(head.substr(0, *firstMatch));
        if (characters > 60) start = graphemePrefix(head, characters - 30).size();
    }
    std::u16string_view window = graphemePrefix(head.substr(start), 3 * maxLength);
    std::u16string joined;
    bool pendingSpace = false;
    for (std::size_t i = 0; i < window.size();) {
        std::size_t from = i;
        char32_t c = codePointAt(window, i, &i);
        if (isWhitespace(c, WhitespaceSet::whitespacesAndNewlines)) {
            pendingSpace = !joined.empty();
            continue;
        }
        if (pendingSpace) joined += u' ';
        pendingSpace = false;
        joined.append(window.substr(from, i - from));
    }
    std::u16string out;
    if (start != 0) out += u'…';
    std::u16string_view cut = graphemePrefix(joined, maxLength);
    out += cut;
    if (cut.size() < joined.size()) out += u'…';
    return out;
}

}  // namespace HistorySearch

namespace {

std::unique_ptr<icu::Calendar> calendarAt(Date date, std::u16string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> zone(
        timeZone.empty() ? icu::TimeZone::createDefault()
                         : icu::TimeZone::createTimeZone(icu::UnicodeString(timeZone.data(), static_cast<int32_t>(timeZone.size()))));
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone.release(), icu::Locale("ru_RU"), status));
    if (U_FAILURE(status)) return nullptr;
    calendar->setTime(date.unixSeconds() * 1000.0, status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

struct Day {
    int32_t era, year, dayOfYear;
    bool operator==(const Day&) const = default;
};

Day dayOf(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    return {calendar.get(UCAL_ERA, status), calendar.get(UCAL_YEAR, status), calendar.get(UCAL_DAY_OF_YEAR, status)};
}

}  // namespace

HistoryDateGroup historyDateGroup(Date date, Date now, std::u16string_view timeZone) {
    auto item = calendarAt(date, timeZone);
    auto today = calendarAt(now, timeZone);
    if (!item || !today) return HistoryDateGroup::earlier;
    const Day itemDay = dayOf(*item);
    if (itemDay == dayOf(*today)) return HistoryDateGroup::today;
    UErrorCode status = U_ZERO_ERROR;
    today->add(UCAL_DATE, -1, status);
    if (U_SUCCESS(status) && itemDay == dayOf(*today)) return HistoryDateGroup::yesterday;
    auto weekStart = calendarAt(now, timeZone);
    status = U_ZERO_ERROR;
    weekStart->set(UCAL_HOUR_OF_DAY, 0);
    weekStart->set(UCAL_MINUTE, 0);
    weekStart->set(UCAL_SECOND, 0);
    weekStart->set(UCAL_MILLISECOND, 0);
    weekStart->add(UCAL_DATE, -7, status);
    UDate start = weekStart->getTime(status);
    if (U_SUCCESS(status) && date.unixSeconds() * 1000.0 >= start) return HistoryDateGroup::week;
    return HistoryDateGroup::earlier;
}

}  // namespace tekstush
