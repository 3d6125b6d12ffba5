#include "Core/Clipboard/HistorySearch.h"

#include "Core/Foundation/Text.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace tekstush {
namespace HistorySearch {
namespace {

constexpr std::size_t headCharacters = 20'000;

bool isQuote(char32_t c) {
    return c == U'"' || c == U'«' || c == U'»' || c == U'“' || c == U'”' || c == U'„';
}

bool isSpaceOrTab(char32_t c) {
    return isWhitespace(c, WhitespaceSet::spacesAndTabs);
}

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

bool isLeadSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}

// Whether `text` folded holds `foldedNeedle`, folding piece by piece so that an early match reads little.
bool containsFolded(std::u16string_view text, std::u16string_view foldedNeedle) {
    if (foldedNeedle.empty() || text.empty()) return false;
    thread_local std::u16string buffer;
    buffer.clear();
    std::size_t piece = 1024;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.size(), at + piece);
        if (end < text.size() && isLeadSurrogate(text[end - 1])) ++end;
        appendFolded(text.substr(at, end - at), buffer);
        at = end;
        if (buffer.find(foldedNeedle) != std::u16string::npos) return true;
        // Only the tail could still begin a match.
        if (buffer.size() >= foldedNeedle.size()) buffer.erase(0, buffer.size() - (foldedNeedle.size() - 1));
        piece = std::min<std::size_t>(piece * 2, 1 << 16);
    }
    return false;
}

// Runs of one, two and three units, each hashed its own way into the same set.
std::uint32_t unitHash(char16_t a) {
    return (a + 0x5BD1E995u) * 0x27D4EB2Fu;
}
std::uint32_t pairHash(char16_t a, char16_t b) {
    return (a * 0x165667B1u) ^ (b * 0xD3A2646Cu) ^ 0xFD7046C5u;
}
std::uint32_t trigramHash(char16_t a, char16_t b, char16_t c) {
    return (a * 0x9E3779B1u) ^ (b * 0x85EBCA77u) ^ (c * 0xC2B2AE3Du) ^ ((a ^ c) >> 3);
}

// Length and a hash of the parts of a long text read to notice an edit: the first and last 256 units
// and 64 runs of 4 spread over the rest.
std::uint64_t sampleOf(std::u16string_view text) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
    auto mix = [&](std::u16string_view part) {
        std::size_t i = 0;
        for (; i + 4 <= part.size(); i += 4) {
            std::uint64_t word;
            std::memcpy(&word, part.data() + i, sizeof word);
            hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
            hash ^= hash >> 32;
        }
        for (; i < part.size(); ++i) hash = (hash ^ part[i]) * 0xFF51AFD7ED558CCDull;
    };
    mix(text.substr(0, 256));
    mix(text.substr(text.size() - std::min<std::size_t>(text.size(), 256)));
    for (std::size_t k = 1; k < 64; ++k) mix(text.substr(text.size() / 64 * k, 4));
    return hash;
}

// One field searched for several needles: short ones folded once, long ones read piece by piece.
class Field {
public:
    explicit Field(std::u16string_view text) : text_(text) {}
    bool contains(std::u16string_view foldedNeedle) {
        if (text_.size() >= TextIndex::minimumLength) return containsFolded(text_, foldedNeedle);
        if (!folded_) folded_ = fold(text_);
        return !foldedNeedle.empty() && folded_->find(foldedNeedle) != std::u16string::npos;
    }

private:
    std::u16string_view text_;
    std::optional<std::u16string> folded_;
};

// A search asks for the same few needles item after item.
const std::u16string& folded(const std::u16string& needle) {
    struct Slot {
        std::u16string raw, folded;
    };
    thread_local std::array<Slot, 16> slots;
    thread_local std::size_t next = 0;
    for (const auto& slot : slots)
        if (slot.raw == needle) return slot.folded;
    auto& slot = slots[next++ % slots.size()];
    slot.raw = needle;
    slot.folded = fold(needle);
    return slot.folded;
}

bool matchesWith(const ClipboardItem& item, const std::vector<Term>& terms, TextIndex* index) {
    if (terms.empty()) return true;
    std::optional<std::u16string> summary;
    if (item.isImage()) summary = item.summary();
    Field fields[] = {Field(item.text), Field(summary ? std::u16string_view(*summary) : std::u16string_view()),
                      Field(item.recognizedText ? std::u16string_view(*item.recognizedText) : std::u16string_view()),
                      Field(item.title ? std::u16string_view(*item.title) : std::u16string_view()),
                      Field(item.sourceAppName ? std::u16string_view(*item.sourceAppName) : std::u16string_view())};
    for (const auto& term : terms) {
        bool satisfied = false;
        for (const auto& alternative : term) {
            const std::u16string& needle = folded(alternative);
            if (needle.empty()) continue;
            for (std::size_t k = 0; k < std::size(fields) && !satisfied; ++k) {
                if (k == 0 && index && !index->mayContain(item, needle)) continue;
                satisfied = fields[k].contains(needle);
            }
            if (satisfied) break;
        }
        if (!satisfied) return false;
    }
    return true;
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
    return matchesWith(item, terms, nullptr);
}

bool matches(const ClipboardItem& item, const std::vector<Term>& terms, TextIndex& index) {
    return matchesWith(item, terms, &index);
}

struct TextIndex::State {
    struct Entry {
        std::uint64_t sample = 0;
        unsigned bitsLog2 = 0;
        std::vector<std::uint64_t> bits;
        bool has(std::uint32_t hash) const {
            const std::uint32_t bit = hash >> (32 - bitsLog2);
            return bits[bit >> 6] >> (bit & 63) & 1;
        }
    };
    std::unordered_map<UUID, Entry> entries;
};

TextIndex::TextIndex() : state_(std::make_unique<State>()) {}
TextIndex::~TextIndex() = default;

bool TextIndex::mayContain(const ClipboardItem& item, std::u16string_view needle) {
    if (item.text.size() < minimumLength || needle.empty()) return true;
    const std::uint64_t sample = sampleOf(item.text);
    auto& entry = state_->entries[item.id];
    if (entry.bits.empty() || entry.sample != sample) {
        // About two bits per unit of text, from 4 Kbit to 128 Kbit.
        unsigned bitsLog2 = 12;
        while (bitsLog2 < 17 && (std::size_t{1} << bitsLog2) < 2 * item.text.size()) ++bitsLog2;
        entry = {sample, bitsLog2, std::vector<std::uint64_t>((std::size_t{1} << bitsLog2) / 64)};
        char16_t a = 0, b = 0;
        std::size_t seen = 0;
        std::u16string folded;
        const std::u16string_view text = item.text;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = std::min(text.size(), at + (1 << 16));
            if (end < text.size() && isLeadSurrogate(text[end - 1])) ++end;
            folded.clear();
            appendFolded(text.substr(at, end - at), folded);
            at = end;
            auto set = [&](std::uint32_t hash) {
                const std::uint32_t bit = hash >> (32 - bitsLog2);
                entry.bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
            };
            for (char16_t c : folded) {
                ++seen;
                set(unitHash(c));
                if (seen >= 2) set(pairHash(b, c));
                if (seen >= 3) set(trigramHash(a, b, c));
                a = b;
                b = c;
            }
        }
    }
    if (needle.size() == 1) return entry.has(unitHash(needle[0]));
    if (needle.size() == 2) return entry.has(pairHash(needle[0], needle[1]));
    for (std::size_t k = 0; k + 3 <= needle.size(); ++k)
        if (!entry.has(trigramHash(needle[k], needle[k + 1], needle[k + 2]))) return false;
    return true;
}

void TextIndex::retain(const std::vector<ClipboardItem>& items) {
    std::unordered_set<UUID> listed;
    for (const auto& item : items) listed.insert(item.id);
    std::erase_if(state_->entries, [&](const auto& entry) { return !listed.contains(entry.first); });
}

void TextIndex::forget(const UUID& id) {
    state_->entries.erase(id);
}

std::size_t TextIndex::size() const {
    return state_->entries.size();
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
    Field field(*item.recognizedText);
    for (const auto& token : tokenList)
        if (field.contains(fold(token))) return true;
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
    std::unique_ptr<icu::TimeZone> zone(timeZone.empty()
                                            ? icu::TimeZone::createDefault()
                                            : icu::TimeZone::createTimeZone(icu::UnicodeString(
                                                  timeZone.data(), static_cast<int32_t>(timeZone.size()))));
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(zone.release(), icu::Locale("ru_RU"), status));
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
