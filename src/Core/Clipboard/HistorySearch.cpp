#include "Core/Clipboard/HistorySearch.h"

#include "Core/Clipboard/HistoryWordForms.h"
#include "Core/Foundation/Text.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tekstush {
namespace HistorySearch {
namespace {

constexpr std::size_t headCharacters = 20'000;

bool isQuote(char32_t c) {
    return c == U'"' || c == U'«' || c == U'»' || c == U'“' || c == U'”' || c == U'„';
}

void flush(std::u16string& buffer, std::vector<std::u16string>& out) {
    std::u16string_view t = trimmed(buffer, WhitespaceSet::spacesAndTabs);
    if (!t.empty()) out.emplace_back(t);
    buffer.clear();
}

// The first position at or after `from` where `text` holds `needle`, by the needle's failure table: it reads
// each unit of the text once, whatever the texts repeat.
std::size_t findLinear(std::u16string_view text, std::u16string_view needle, std::size_t from) {
    const std::size_t n = needle.size();
    thread_local std::vector<std::size_t> border;
    border.assign(n, 0);
    for (std::size_t i = 1, k = 0; i < n; ++i) {
        while (k && needle[i] != needle[k]) k = border[k - 1];
        if (needle[i] == needle[k]) ++k;
        border[i] = k;
    }
    for (std::size_t i = from, k = 0; i < text.size(); ++i) {
        while (k && text[i] != needle[k]) k = border[k - 1];
        if (text[i] == needle[k] && ++k == n) return i + 1 - n;
    }
    return std::u16string_view::npos;
}

// The first position at or after `from` where `text` holds `needle`, or npos. Every search keystroke reads
// megabytes: eight starts are tried at once, by the needle's first and last units. A repetitive text can pass
// that test at start after start only to differ late in the needle; once such comparisons outweigh the text
// read, the rest is searched in linear time instead.
std::size_t findUnits(std::u16string_view text, std::u16string_view needle, std::size_t from) {
    const std::size_t n = needle.size();
    if (n == 0 || from > text.size() || text.size() - from < n) return std::u16string_view::npos;
    if (n == 1) return text.find(needle[0], from);
    const std::size_t last = text.size() - n;  // the last start that fits
    std::size_t at = from;
    std::size_t compared = 0;
    const std::size_t allowance = 4 * n + 4096;
    const auto matchesAt = [&](std::size_t start) {
        compared += n;
        return std::memcmp(text.data() + start + 1, needle.data() + 1, (n - 2) * sizeof(char16_t)) == 0;
    };
    const auto tooCostly = [&](std::size_t start) { return compared > 2 * (start - from) + allowance; };
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(static_cast<short>(needle[0]));
    const __m128i lastUnit = _mm_set1_epi16(static_cast<short>(needle[n - 1]));
    for (; at + 7 <= last; at += 8) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + n - 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
                        _mm_and_si128(_mm_cmpeq_epi16(heads, first), _mm_cmpeq_epi16(tails, lastUnit)))) &
                    0x5555u;
        for (; mask; mask &= mask - 1) {
            const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(mask)) / 2;
            if (matchesAt(start)) return start;
            if (tooCostly(start)) return findLinear(text, needle, start + 1);
        }
    }
#endif
    for (; at <= last; ++at) {
        if (text[at] != needle[0] || text[at + n - 1] != needle[n - 1]) continue;
        if (matchesAt(at)) return at;
        if (tooCostly(at)) return findLinear(text, needle, at + 1);
    }
    return std::u16string_view::npos;
}

bool holdsUnits(std::u16string_view text, std::u16string_view needle) {
    return findUnits(text, needle, 0) != std::u16string_view::npos;
}

// A text folded once and searched for many needles.
class FoldedHaystack {
public:
    explicit FoldedHaystack(std::u16string_view text) : source_(text), folded_(foldWithOffsets(text)) {}

    // The first occurrence at or after folded position `from`, in folded units.
    std::optional<std::pair<std::size_t, std::size_t>> find(std::u16string_view foldedNeedle, std::size_t from) const {
        if (foldedNeedle.empty()) return std::nullopt;
        const auto at = findUnits(folded_.text, foldedNeedle, from);
        if (at == std::u16string_view::npos) return std::nullopt;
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

constexpr std::size_t firstPiece = 1024;

// Where the first piece of a text ends.
std::size_t firstPieceEnd(std::u16string_view text) {
    std::size_t end = std::min(text.size(), firstPiece);
    if (end < text.size() && isLeadSurrogate(text[end - 1])) ++end;
    return end;
}

}  // namespace

// How far a search of a long text has gone: where the next piece starts, its length, and the folded units
// before it that could still begin a match.
struct FoldedSearch {
    std::size_t at = 0;
    std::size_t piece = firstPiece;
    std::u16string tail;
};

namespace {

// Goes on with `search` of `text` piece by piece: the answer, or nothing when `stop` ended it first with more
// of the text to read. A match may begin in one piece and end in the next, however many calls lie between.
// Where given, `foundFrom` gets a search that begins where the first match does: a needle that begins with
// this one is found by it as from the text's start, as each code point folds on its own.
std::optional<bool> searchFolded(std::u16string_view text, std::u16string_view foldedNeedle, FoldedSearch& search,
                                 const std::function<bool()>* stop, FoldedSearch* foundFrom = nullptr) {
    auto& buffer = search.tail;
    while (search.at < text.size()) {
        std::size_t end = std::min(text.size(), search.at + search.piece);
        if (end < text.size() && isLeadSurrogate(text[end - 1])) ++end;
        const std::size_t pieceAt = search.at, kept = buffer.size();
        appendFolded(text.substr(search.at, end - search.at), buffer);
        search.at = end;
        if (const auto at = findUnits(buffer, foldedNeedle, 0); at != std::u16string_view::npos) {
            if (foundFrom && at < kept)
                *foundFrom = {pieceAt, firstPiece, buffer.substr(at, kept - at)};
            else if (foundFrom && at == kept)  // mostly so, a needle typed on where its beginning was
                *foundFrom = {pieceAt, firstPiece, {}};
            else if (foundFrom)  // from the code point whose fold the match begins in
                *foundFrom = {pieceAt + foldWithOffsets(text.substr(pieceAt, end - pieceAt)).sourceOffsets[at - kept],
                              firstPiece,
                              {}};
            return true;
        }
        // Only the tail could still begin a match.
        if (buffer.size() >= foldedNeedle.size()) buffer.erase(0, buffer.size() - (foldedNeedle.size() - 1));
        search.piece = std::min<std::size_t>(search.piece * 2, 1 << 16);
        if (stop && *stop && search.at < text.size() && (*stop)()) return std::nullopt;
    }
    return false;
}

// The search of `containsFolded` from `at`, where the pieces before folded to `before` and the next piece is
// `piece` units long.
FoldedSearch searchFrom(std::size_t at, std::size_t piece, std::u16string_view before,
                        std::u16string_view foldedNeedle) {
    return {
        at, piece,
        std::u16string(before.size() >= foldedNeedle.size() ? before.substr(before.size() - (foldedNeedle.size() - 1))
                                                            : before)};
}

bool containsFoldedFrom(std::u16string_view text, std::u16string_view foldedNeedle, std::size_t at, std::size_t piece,
                        std::u16string_view before) {
    auto search = searchFrom(at, piece, before, foldedNeedle);
    return *searchFolded(text, foldedNeedle, search, nullptr);
}

// Whether `text` folded holds `foldedNeedle`, folding piece by piece so that an early match reads little.
bool containsFolded(std::u16string_view text, std::u16string_view foldedNeedle) {
    if (foldedNeedle.empty() || text.empty()) return false;
    return containsFoldedFrom(text, foldedNeedle, 0, firstPiece, {});
}

// The same, for a text whose first piece folded is `head`, already searched.
bool containsFoldedAfter(std::u16string_view text, std::u16string_view head, std::u16string_view foldedNeedle) {
    if (foldedNeedle.empty()) return false;
    return containsFoldedFrom(text, foldedNeedle, firstPieceEnd(text), firstPiece * 2, head);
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
        return !foldedNeedle.empty() && holdsUnits(*folded_, foldedNeedle);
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
    return index.matches(item, terms);
}

struct TextIndex::State {
    // The fields search reads, in the order it reads them.
    static constexpr std::size_t fieldCount = 5;
    struct Entry {
        // The runs of the long text, for the text of this version (or this sample when the version is 0).
        std::uint64_t bitsVersion = 0;
        std::uint64_t sample = 0;
        unsigned bitsLog2 = 0;
        std::vector<std::uint64_t> bits;
        // How far the reading of the runs went: the units read and the last two folded units before them.
        std::size_t runsRead = 0;
        std::size_t runsSeen = 0;
        char16_t runA = 0, runB = 0;
        bool has(std::uint32_t hash) const {
            const std::uint32_t bit = hash >> (32 - bitsLog2);
            return bits[bit >> 6] >> (bit & 63) & 1;
        }
        // The short fields folded, each on its first use, for the item of this version and these lengths;
        // of a long text, its first piece.
        std::uint64_t foldedVersion = 0;
        std::array<std::size_t, fieldCount> lengths{};
        std::array<std::optional<std::u16string>, fieldCount> folded;
        // Whether the long text of this version holds each of the last few needles asked: a search finished in
        // slices asks again, and a needle typed on is not where its beginning is not, nor before its beginning's
        // first match: it is looked for from there (`from`; none: the match is in the first piece).
        struct Answer {
            std::u16string needle;
            bool holds = false;
            std::optional<FoldedSearch> from;
        };
        std::uint64_t answersVersion = 0;
        std::deque<Answer> answers;
        // The needle whose search in the long text was stopped part way, and how far it went.
        std::optional<std::pair<std::u16string, FoldedSearch>> searching;
        // Where the last `matching` found the item, and which call that was.
        std::size_t position = 0;
        std::uint64_t pass = 0;
    };
    std::unordered_map<UUID, Entry> entries;
    std::uint64_t passes = 0;
    // The list the last `matching` was given, by position.
    std::vector<std::pair<UUID, Entry*>> listed;

    // The short fields of the listed items of a version, folded, one after another with a separator after
    // each, so that a needle is looked for in all of them at once; where each item's fields begin (one more
    // than there are items), and the items with a field too long to be there whole.
    static constexpr char16_t separator = 0xFFFF;
    std::u16string arena;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> longItems;
    std::vector<std::uint8_t> hasLong;                     // by position
    std::vector<std::pair<UUID, std::uint64_t>> arranged;  // the items the arena was made of
    // The position of each of those items by id, open addressing over a power of two of slots.
    std::vector<std::pair<UUID, std::size_t>> positions;
    std::optional<std::size_t> positionOf(const UUID& id) const;

    static bool mayContain(Entry& entry, const ClipboardItem& item, std::u16string_view needle);
    // Reads the runs of the long text into `bits`, going on where the last call for the same text stopped;
    // false when `stop`, where given, ended it first.
    static bool readRuns(Entry& entry, const ClipboardItem& item, const std::function<bool()>* stop);
    static bool contains(Entry& entry, const ClipboardItem& item, std::size_t field, const std::u16string& needle);
    // Whether the long text holds the needle anywhere, kept for an item of a version.
    // Nothing when `stop`, where given, ended the search first: the next call goes on from there.
    static std::optional<bool> textHolds(Entry& entry, const ClipboardItem& item, const std::u16string& needle,
                                         const std::function<bool()>* stop = nullptr);
    // Whether one of the item's fields too long for the arena holds the needle past what the arena has of it.
    static bool containsLong(Entry& entry, const ClipboardItem& item, const std::u16string& needle);
    // The first piece of the long text, folded.
    static const std::u16string& head(Entry& entry, std::u16string_view text);
    // Folds the item's fields for the arena: each short field whole, the long text's first piece. Whether a
    // field is too long to be there whole.
    static bool foldFields(Entry& entry, const ClipboardItem& item);
    bool isArranged(const std::vector<ClipboardItem>& items) const;
    // The arena and the list point into the entries: after entries go, the next search makes them again.
    void forgetArrangement() {
        listed.clear();
        listing.clear();
        listingDone = false;
        arranged.clear();
        arranging.clear();
        hits.clear();
        found.clear();
    }
    // Makes `listed` the entries of the items, in their order, and forgets the entries of items not listed; on
    // from where the last call stopped, whether it is done or `stop` ended it first.
    bool list(const std::vector<ClipboardItem>& items, const std::function<bool()>* stop);
    // The entries found so far for the list being made, and for which pass.
    std::vector<Entry*> listing;
    std::uint64_t listingPass = 0;
    std::ptrdiff_t listingShift = 0;
    bool listingDone = false;
    // Makes the arena of the items, on from where the last call for the same items stopped; whether it is
    // done, or `stop` ended it first.
    bool arrange(const std::vector<ClipboardItem>& items, const std::function<bool()>* stop);
    // The items of an arena not yet done, how many of them its size counts so far, and that size.
    std::vector<std::pair<UUID, std::uint64_t>> arranging;
    std::size_t sized = 0;
    std::size_t arenaSize = 0;
    // The items holding each of the last few tokens read, made with these word forms at this version.
    struct Hits {
        std::u16string token;
        std::optional<std::u16string> lemma;
        std::vector<std::uint8_t> has;  // by position
    };
    std::deque<Hits> hits;
    std::pair<const HistoryWordForms*, std::int64_t> hitsForms{nullptr, -1};
    // Marks in `has` the items alive that hold the needle in a short field.
    void scan(std::u16string_view needle, const std::vector<std::uint8_t>& alive, std::vector<std::uint8_t>& has);
    // The items whose part of the arena holds each of the last few needles scanned there, each with the unit
    // of the first hit: a needle typed on is held only by items that hold its beginning, from there on.
    struct Found {
        std::u16string needle;
        std::vector<std::pair<std::size_t, std::size_t>> items;  // position, unit
    };
    std::deque<Found> found;
    // The first unit at or after `from` and before `end` where the arena holds the needle.
    std::optional<std::size_t> findIn(std::u16string_view needle, std::size_t from, std::size_t end) const;
};

namespace {

std::u16string_view fieldText(const ClipboardItem& item, std::size_t field) {
    switch (field) {
        case 0:
            return item.text;
        case 1:
            return {};  // the image's line, made when needed
        case 2:
            return item.recognizedText ? std::u16string_view(*item.recognizedText) : std::u16string_view();
        case 3:
            return item.title ? std::u16string_view(*item.title) : std::u16string_view();
        default:
            return item.sourceAppName ? std::u16string_view(*item.sourceAppName) : std::u16string_view();
    }
}

// The folded fields of an entry made for another version of the item are dropped.
template <class Entry>
void refresh(Entry& entry, const ClipboardItem& item) {
    const std::array<std::size_t, 5> lengths{item.text.size(), 0, item.recognizedText ? item.recognizedText->size() : 0,
                                             item.title ? item.title->size() : 0,
                                             item.sourceAppName ? item.sourceAppName->size() : 0};
    if (entry.foldedVersion == item.version && entry.lengths == lengths) return;
    entry.foldedVersion = item.version;
    entry.lengths = lengths;
    for (auto& field : entry.folded) field.reset();
}

}  // namespace

bool TextIndex::State::readRuns(Entry& entry, const ClipboardItem& item, const std::function<bool()>* stop) {
    // An item of a version is read once; one without is sampled to notice an edit.
    const std::uint64_t sample = item.version ? 0 : sampleOf(item.text);
    if (entry.bits.empty() || entry.bitsVersion != item.version || entry.sample != sample) {
        entry.bitsVersion = item.version;
        entry.sample = sample;
        // About two bits per unit of text, from 4 Kbit to 128 Kbit.
        unsigned bitsLog2 = 12;
        while (bitsLog2 < 17 && (std::size_t{1} << bitsLog2) < 2 * item.text.size()) ++bitsLog2;
        entry.bitsLog2 = bitsLog2;
        entry.bits.assign((std::size_t{1} << bitsLog2) / 64, 0);
        entry.runsRead = entry.runsSeen = 0;
        entry.runA = entry.runB = 0;
    }
    const std::u16string_view text = item.text;
    const unsigned bitsLog2 = entry.bitsLog2;
    auto* const bits = entry.bits.data();
    const auto set = [&](std::uint32_t hash) {
        const std::uint32_t bit = hash >> (32 - bitsLog2);
        bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    };
    // Folding a text of megabytes takes the main thread for tens of milliseconds on a busy machine: a piece at
    // a time, the caller asked between pieces.
    std::u16string folded;
    while (entry.runsRead < text.size()) {
        std::size_t end = std::min(text.size(), entry.runsRead + (1 << 16));
        if (end < text.size() && isLeadSurrogate(text[end - 1])) ++end;
        folded.clear();
        appendFolded(text.substr(entry.runsRead, end - entry.runsRead), folded);
        entry.runsRead = end;
        char16_t a = entry.runA, b = entry.runB;
        std::size_t seen = entry.runsSeen;
        for (char16_t c : folded) {
            ++seen;
            set(unitHash(c));
            if (seen >= 2) set(pairHash(b, c));
            if (seen >= 3) set(trigramHash(a, b, c));
            a = b;
            b = c;
        }
        entry.runA = a;
        entry.runB = b;
        entry.runsSeen = seen;
        if (stop && *stop && entry.runsRead < text.size() && (*stop)()) return false;
    }
    return true;
}

bool TextIndex::State::mayContain(Entry& entry, const ClipboardItem& item, std::u16string_view needle) {
    if (item.text.size() < minimumLength || needle.empty()) return true;
    (void)readRuns(entry, item, nullptr);
    if (needle.size() == 1) return entry.has(unitHash(needle[0]));
    if (needle.size() == 2) return entry.has(pairHash(needle[0], needle[1]));
    for (std::size_t k = 0; k + 3 <= needle.size(); ++k)
        if (!entry.has(trigramHash(needle[k], needle[k + 1], needle[k + 2]))) return false;
    return true;
}

bool TextIndex::State::contains(Entry& entry, const ClipboardItem& item, std::size_t field,
                                const std::u16string& needle) {
    // The image's own line: only an image has it.
    if (field == 1 && !item.isImage()) return false;
    const std::u16string_view text = fieldText(item, field);
    if (text.size() >= minimumLength) {
        if (field != 0) return containsFolded(text, needle);
        return *textHolds(entry, item, needle);
    }
    auto& folded = entry.folded[field];
    if (!folded) folded = field == 1 ? fold(item.summary()) : fold(text);
    return holdsUnits(*folded, needle);
}

const std::u16string& TextIndex::State::head(Entry& entry, std::u16string_view text) {
    auto& folded = entry.folded[0];
    if (!folded) folded = fold(text.substr(0, firstPieceEnd(text)));
    return *folded;
}

std::optional<bool> TextIndex::State::textHolds(Entry& entry, const ClipboardItem& item, const std::u16string& needle,
                                                const std::function<bool()>* stop) {
    const std::u16string_view text = item.text;
    if (item.version && !readRuns(entry, item, stop)) return std::nullopt;
    if (!mayContain(entry, item, needle)) return false;
    if (!item.version) {
        const std::u16string& first = head(entry, text);
        return holdsUnits(first, needle) || containsFoldedAfter(text, first, needle);
    }
    if (entry.answersVersion != item.version) {
        entry.answers.clear();
        entry.searching.reset();
        entry.answersVersion = item.version;
    }
    const FoldedSearch* typedOn = nullptr;
    for (const auto& answer : entry.answers) {
        if (answer.needle == needle || (!answer.holds && needle.starts_with(answer.needle)))
            return answer.holds && answer.needle == needle;
        if (answer.from && needle.starts_with(answer.needle) && (!typedOn || answer.from->at > typedOn->at))
            typedOn = &*answer.from;
    }
    const std::u16string& first = head(entry, text);
    bool holds = holdsUnits(first, needle);
    std::optional<FoldedSearch> from;
    if (!holds) {
        // A search stopped part way goes on where it stopped.
        if (!entry.searching || entry.searching->first != needle)
            entry.searching.emplace(
                needle, typedOn ? *typedOn : searchFrom(firstPieceEnd(text), firstPiece * 2, first, needle));
        from.emplace();
        const auto found = searchFolded(text, needle, entry.searching->second, stop, &*from);
        if (!found) return std::nullopt;
        holds = *found;
        if (!holds) from.reset();
    }
    entry.searching.reset();
    if (entry.answers.size() >= 16) entry.answers.pop_front();
    entry.answers.push_back({needle, holds, std::move(from)});
    return holds;
}

bool TextIndex::State::containsLong(Entry& entry, const ClipboardItem& item, const std::u16string& needle) {
    // The first piece is in the arena already; reading it again costs little beside the rest.
    if (item.text.size() >= minimumLength && *textHolds(entry, item, needle)) return true;
    for (std::size_t field = 1; field < fieldCount; ++field)
        if (fieldText(item, field).size() >= minimumLength && contains(entry, item, field, needle)) return true;
    return false;
}

namespace {

constexpr std::size_t noPosition = std::size_t(-1);

std::size_t slotHash(const UUID& id) {
    std::uint64_t a, b;
    std::memcpy(&a, id.bytes.data(), 8);
    std::memcpy(&b, id.bytes.data() + 8, 8);
    const std::uint64_t mixed = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    return static_cast<std::size_t>(mixed ^ (mixed >> 32));
}

}  // namespace

std::optional<std::size_t> TextIndex::State::positionOf(const UUID& id) const {
    if (positions.empty()) return std::nullopt;
    const std::size_t mask = positions.size() - 1;
    for (std::size_t slot = slotHash(id) & mask;; slot = (slot + 1) & mask) {
        if (positions[slot].second == noPosition) return std::nullopt;
        if (positions[slot].first == id) return positions[slot].second;
    }
}

bool TextIndex::State::isArranged(const std::vector<ClipboardItem>& items) const {
    if (arranged.size() != items.size()) return false;
    // Asked of every item at each keystroke: the ids as two words, not through a call to compare bytes.
    const auto sameId = [](const UUID& a, const UUID& b) {
        std::uint64_t x[2], y[2];
        std::memcpy(x, a.bytes.data(), sizeof x);
        std::memcpy(y, b.bytes.data(), sizeof y);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    };
    for (std::size_t i = 0; i < items.size(); ++i)
        if (arranged[i].second != items[i].version || !sameId(arranged[i].first, items[i].id)) return false;
    return true;
}

bool TextIndex::State::list(const std::vector<ClipboardItem>& items, const std::function<bool()>* stop) {
    const std::size_t count = items.size();
    if (listing.empty()) {
        listingPass = ++passes;
        listingShift = 0;
        listing.reserve(count);
    }
    const std::uint64_t pass = listingPass;
    // Each item's entry, found where the last list had it (shifted by the items added or removed in front
    // since) before it is looked up. Looking up ten thousand takes milliseconds: a few thousand at a time.
    while (listing.size() < count) {
        const std::size_t i = listing.size();
        const UUID& id = items[i].id;
        const auto guess = static_cast<std::ptrdiff_t>(i) - listingShift;
        Entry* entry = nullptr;
        if (guess >= 0 && static_cast<std::size_t>(guess) < listed.size() && listed[guess].first == id) {
            entry = listed[guess].second;
        } else {
            entry = &entries[id];
            if (entry->pass)
                listingShift = static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(entry->position);
        }
        entry->position = i;
        entry->pass = pass;
        listing.push_back(entry);
        if (listing.size() % 2048 == 0 && listing.size() < count && stop && *stop && (*stop)()) return false;
    }
    listed.resize(count);
    for (std::size_t i = 0; i < count; ++i) listed[i] = {items[i].id, listing[i]};
    listing.clear();
    listingDone = true;
    if (entries.size() > count) std::erase_if(entries, [&](const auto& entry) { return entry.second.pass != pass; });
    return true;
}

bool TextIndex::State::arrange(const std::vector<ClipboardItem>& items, const std::function<bool()>* stop) {
    // An arena left part way is gone on with only for the very items it was begun for.
    const bool resumes =
        arranging.size() == items.size() &&
        std::equal(items.begin(), items.end(), arranging.begin(), [](const auto& item, const auto& made) {
            return made.first == item.id && made.second == item.version;
        });
    if (!resumes) {
        hits.clear();
        found.clear();
        arena.clear();
        starts.assign(1, 0);
        longItems.clear();
        hasLong.assign(items.size(), 0);
        arranged.clear();
        arranging.clear();
        for (const auto& item : items) arranging.emplace_back(item.id, item.version);
        listing.clear();
        listingDone = false;
        sized = arenaSize = 0;
    }
    if (!listingDone) {
        if (!list(items, stop)) return false;
        std::size_t slots = 16;
        while (slots < 2 * items.size()) slots *= 2;
        positions.assign(slots, {UUID{}, noPosition});
        for (std::size_t i = 0; i < items.size(); ++i)
            for (std::size_t slot = slotHash(items[i].id) & (slots - 1);; slot = (slot + 1) & (slots - 1))
                if (positions[slot].second == noPosition) {
                    positions[slot] = {items[i].id, i};
                    break;
                }
        if (stop && *stop && !items.empty() && (*stop)()) return false;
    }
    // The arena's size first: growing it as it fills copies it over and over, into fresh pages each time.
    if (sized < items.size()) {
        while (sized < items.size()) {
            const std::size_t i = sized++;
            if (items[i].version) {
                Entry& entry = *listed[i].second;
                (void)foldFields(entry, items[i]);
                for (const auto& folded : entry.folded)
                    if (folded) arenaSize += folded->size() + 1;
            }
            if (sized % 256 == 0 && sized < items.size() && stop && *stop && (*stop)()) return false;
        }
        arena.reserve(arenaSize);
    }
    // Filling the arena's fresh pages takes long for a long list: a few hundred items at a time.
    for (std::size_t i = arranged.size(); i < items.size(); ++i) {
        const ClipboardItem& item = items[i];
        arranged.emplace_back(item.id, item.version);
        if (item.version) {
            Entry& entry = *listed[i].second;
            const bool isLong = foldFields(entry, item);
            for (std::size_t field = 0; field < fieldCount; ++field) {
                if (field == 1 && !item.isImage()) continue;
                // A long field other than the text is not in the arena at all.
                if (const auto& folded = entry.folded[field];
                    folded && (field == 0 || fieldText(item, field).size() < minimumLength)) {
                    arena += *folded;
                    arena += separator;
                }
            }
            if (isLong) longItems.push_back(i), hasLong[i] = 1;
        }
        starts.push_back(arena.size());
        if (i + 1 < items.size() && (i + 1) % 256 == 0 && stop && *stop && (*stop)()) return false;
    }
    arranging.clear();
    return true;
}

bool TextIndex::State::foldFields(Entry& entry, const ClipboardItem& item) {
    refresh(entry, item);
    bool isLong = false;
    for (std::size_t field = 0; field < fieldCount; ++field) {
        if (field == 1 && !item.isImage()) continue;
        const std::u16string_view text = fieldText(item, field);
        if (text.size() >= minimumLength) {
            isLong = true;
            if (field == 0) (void)head(entry, text);
            continue;
        }
        auto& folded = entry.folded[field];
        if (!folded) folded = field == 1 ? fold(item.summary()) : fold(text);
    }
    return isLong;
}

std::optional<std::size_t> TextIndex::State::findIn(std::u16string_view needle, std::size_t from,
                                                    std::size_t end) const {
    // A needle typed on is mostly where its beginning was.
    if (std::u16string_view(arena).substr(from, std::min(needle.size(), end - from)) == needle) return from;
    const std::size_t at = findUnits(std::u16string_view(arena).substr(0, end), needle, from + 1);
    if (at == std::u16string_view::npos) return std::nullopt;
    return at;
}

void TextIndex::State::scan(std::u16string_view needle, const std::vector<std::uint8_t>& alive,
                            std::vector<std::uint8_t>& has) {
    // The longest needle scanned before that this one begins with.
    const Found* known = nullptr;
    for (const Found& earlier : found)
        if (needle.starts_with(earlier.needle) && (!known || earlier.needle.size() > known->needle.size()))
            known = &earlier;
    Found result{std::u16string(needle), {}};
    bool complete = true;
    if (known) {
        for (const auto& [item, from] : known->items) {
            const auto at =
                known->needle.size() == needle.size() ? std::optional(from) : findIn(needle, from, starts[item + 1]);
            if (!at) continue;
            result.items.emplace_back(item, *at);
            if (alive[item]) has[item] = 1;
        }
    } else if (needle.size() == 1) {
        // Each item to its first hit, if any: most hold a common letter.
        for (std::size_t item = 0; item + 1 < starts.size(); ++item) {
            if (!alive[item]) {
                complete = false;
                continue;
            }
            if (const auto at = findIn(needle, starts[item], starts[item + 1])) {
                result.items.emplace_back(item, *at);
                has[item] = 1;
            }
        }
    } else {
        std::size_t item = 0;
        for (std::size_t at = findUnits(arena, needle, 0); at != std::u16string_view::npos;
             at = findUnits(arena, needle, starts[item + 1])) {
            while (starts[item + 1] <= at) ++item;
            result.items.emplace_back(item, at);
            if (alive[item]) has[item] = 1;
            // The rest of this item's fields need not be read.
        }
    }
    if (!complete || (known && known->needle == needle)) return;
    if (found.size() >= 8) found.pop_front();
    found.push_back(std::move(result));
}

TextIndex::TextIndex() : state_(std::make_unique<State>()) {}
TextIndex::~TextIndex() = default;

bool TextIndex::matches(const ClipboardItem& item, const std::vector<Term>& terms) {
    return *matches(item, terms, {});
}

std::optional<bool> TextIndex::matches(const ClipboardItem& item, const std::vector<Term>& terms,
                                       const std::function<bool()>& stop) {
    if (!item.version) return matchesWith(item, terms, this);
    if (terms.empty()) return true;
    auto& entry = state_->entries[item.id];
    refresh(entry, item);
    const bool isLong = item.text.size() >= minimumLength;
    for (const auto& term : terms) {
        bool satisfied = false;
        for (const auto& alternative : term) {
            const std::u16string& needle = folded(alternative);
            if (needle.empty()) continue;
            for (std::size_t k = 0; k < State::fieldCount && !satisfied; ++k) {
                if (k != 0 || !isLong) {
                    satisfied = State::contains(entry, item, k, needle);
                } else if (const auto holds = State::textHolds(entry, item, needle, &stop)) {
                    satisfied = *holds;
                } else {
                    return std::nullopt;
                }
            }
            if (satisfied) break;
        }
        if (!satisfied) return false;
    }
    return true;
}

std::vector<std::size_t> TextIndex::matching(const std::vector<ClipboardItem>& items, const Query& query,
                                             const HistoryWordForms* wordForms, bool arranged) {
    State& state = *state_;
    const std::size_t count = items.size();
    // An arrangement forgotten since the caller saw it is made again.
    if (!(arranged && state.arranged.size() == count) && !state.isArranged(items)) (void)state.arrange(items, nullptr);
    const auto entry = [&](std::size_t i) -> State::Entry& { return *state.listed[i].second; };
    // What was found for a token holds while the list and the word forms stay.
    const std::pair<const HistoryWordForms*, std::int64_t> forms{wordForms, wordForms ? wordForms->version.peek() : 0};
    if (state.hitsForms != forms) {
        state.hits.clear();
        state.hitsForms = forms;
    }

    const auto holds = [&](std::size_t i, std::u16string_view needle) {
        if (needle.empty()) return false;
        if (needle.find(State::separator) == std::u16string_view::npos) {
            const std::u16string_view fields(state.arena.data() + state.starts[i],
                                             state.starts[i + 1] - state.starts[i]);
            return holdsUnits(fields, needle) ||
                   (state.hasLong[i] && State::containsLong(entry(i), items[i], std::u16string(needle)));
        }
        for (std::size_t field = 0; field < State::fieldCount; ++field)
            if (State::contains(entry(i), items[i], field, std::u16string(needle))) return true;
        return false;
    };
    // Marks in `has` the items of `among` that hold the token: itself, or another form of its lemma the item has.
    const auto find = [&](std::size_t k, const std::vector<std::uint8_t>& among, std::vector<std::uint8_t>& has) {
        const std::u16string needle = folded(query.tokens[k]);
        if (needle.empty()) {
            // Only another form can satisfy the token.
        } else if (needle.find(State::separator) != std::u16string::npos) {
            for (std::size_t i = 0; i < count; ++i)
                if (among[i]) has[i] = holds(i, needle);
        } else {
            state.scan(needle, among, has);
            for (const std::size_t i : state.longItems)
                if (among[i] && !has[i]) has[i] = State::containsLong(entry(i), items[i], needle);
        }
        const auto* holders =
            wordForms && k < query.lemmas.size() && query.lemmas[k] ? wordForms->holders(*query.lemmas[k]) : nullptr;
        if (!holders) return;
        // The token's own form is no other form; when it folds as the token does, the item was found not to
        // hold it already, and its forms need no comparison.
        const std::u16string lower = lowercased(query.tokens[k]);
        const bool compare = fold(lower) != needle;
        for (const auto& holder : *holders) {
            const auto i = state.positionOf(holder.id);
            if (!i || !among[*i] || has[*i]) continue;
            if (holder.verbatim && *holder.version == items[*i].version) {
                // The forms were read from these very texts: the item holds each of them.
                has[*i] = !compare || std::any_of(holder.forms->begin(), holder.forms->end(),
                                                  [&](const std::u16string& other) { return other != lower; });
                continue;
            }
            auto form = holder.forms->begin();
            for (const auto& foldedForm : *holder.folded) {
                if ((!compare || *form != lower) && holds(*i, foldedForm)) {
                    has[*i] = 1;
                    break;
                }
                if (compare) ++form;
            }
        }
    };

    // Items still holding every token so far; those of version 0 are read as `matches` reads them, below.
    std::vector<std::uint8_t> alive(count, 1);
    std::size_t aliveCount = count;
    for (std::size_t i = 0; i < count; ++i)
        if (!state.arranged[i].second) alive[i] = 0, --aliveCount;
    const std::vector<std::uint8_t> everyItem = alive;
    std::vector<std::uint8_t> has(count);
    for (std::size_t k = 0; k < query.tokens.size() && aliveCount; ++k) {
        const std::optional<std::u16string> lemma = k < query.lemmas.size() ? query.lemmas[k] : std::nullopt;
        const auto cached = std::find_if(state.hits.begin(), state.hits.end(), [&](const State::Hits& hits) {
            return hits.token == query.tokens[k] && hits.lemma == lemma;
        });
        const std::vector<std::uint8_t>* found = nullptr;
        if (cached != state.hits.end()) {
            found = &cached->has;
        } else if (aliveCount * 8 < count) {
            // Few are left: only they are read.
            std::fill(has.begin(), has.end(), 0);
            find(k, alive, has);
            found = &has;
        } else {
            // Read for every item, to serve the next keystrokes too: the earlier words of a query stay.
            if (state.hits.size() >= 8) state.hits.pop_front();
            auto& hits = state.hits.emplace_back(State::Hits{query.tokens[k], lemma, std::vector<std::uint8_t>(count)});
            find(k, everyItem, hits.has);
            found = &hits.has;
        }
        aliveCount = 0;
        for (std::size_t i = 0; i < count; ++i) aliveCount += alive[i] &= (*found)[i];
    }

    std::vector<std::size_t> matched;
    for (std::size_t i = 0; i < count; ++i) {
        const ClipboardItem& item = items[i];
        if (!item.version) {
            std::vector<Term> terms;
            for (std::size_t k = 0; k < query.tokens.size(); ++k) {
                const auto& lemma = k < query.lemmas.size() ? query.lemmas[k] : std::nullopt;
                terms.push_back(wordForms ? wordForms->term(item, query.tokens[k], lemma) : Term{query.tokens[k]});
            }
            if (!matchesWith(item, terms, this)) continue;
        } else if (!alive[i]) {
            continue;
        }
        matched.push_back(i);
    }
    return matched;
}

bool TextIndex::mayContain(const ClipboardItem& item, std::u16string_view needle) {
    if (item.text.size() < minimumLength || needle.empty()) return true;
    return State::mayContain(state_->entries[item.id], item, needle);
}

bool TextIndex::readRuns(const ClipboardItem& item, const std::function<bool()>& stop) {
    if (item.text.size() < minimumLength) return true;
    return State::readRuns(state_->entries[item.id], item, &stop);
}

bool TextIndex::readAhead(const ClipboardItem& item, const std::u16string& token, const std::function<bool()>& stop) {
    if (!item.version || item.text.size() < minimumLength) return true;
    const std::u16string& needle = folded(token);
    if (needle.empty()) return true;
    auto& entry = state_->entries[item.id];
    refresh(entry, item);
    return State::textHolds(entry, item, needle, &stop).has_value();
}

void TextIndex::prepare(const ClipboardItem& item) {
    if (item.version) (void)State::foldFields(state_->entries[item.id], item);
}

bool TextIndex::isArranged(const std::vector<ClipboardItem>& items) const {
    return state_->isArranged(items);
}

const std::vector<std::size_t>& TextIndex::longItems() const {
    return state_->longItems;
}

bool TextIndex::arrange(const std::vector<ClipboardItem>& items, const std::function<bool()>& stop) {
    return state_->isArranged(items) || state_->arrange(items, &stop);
}

void TextIndex::retain(const std::vector<ClipboardItem>& items) {
    std::unordered_set<UUID> listed;
    for (const auto& item : items) listed.insert(item.id);
    std::erase_if(state_->entries, [&](const auto& entry) { return !listed.contains(entry.first); });
    state_->forgetArrangement();
}

void TextIndex::forget(const UUID& id) {
    state_->entries.erase(id);
    state_->forgetArrangement();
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
