#include "Core/Typography/JSRegex.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace tekstush {

namespace {

// A character every match must contain at a bounded distance from the match's start. ICU tries a pattern
// that starts with a broad class or an alternation at every position of the text; with a prefilter the
// search tries only the starts near each occurrence of that character.
struct CharacterBits {
    std::vector<std::uint64_t> bits = std::vector<std::uint64_t>(1024);  // the basic-plane characters of the set
    // Most sets are a few characters, and most others a few ranges (digits, letters): those are looked for
    // several units at a time.
    std::array<char16_t, 4> few{};
    std::size_t fewCount = 0;                               // 0: the set is larger
    std::array<std::pair<char16_t, char16_t>, 6> ranges{};  // first and last unit
    std::size_t rangeCount = 0;                             // 0: the set has a few characters or many ranges
    // Any other set within two blocks of 256 units (the first letters of a list of words) is looked up by the
    // unit's low byte in each block's table: entry n of half h has bit b set when the unit n + 16 * (8 * h + b)
    // of the block is in the set. Each half is held twice, once for each half of a 256-bit register.
    std::array<std::uint8_t, 2> pages{};
    std::size_t pageCount = 0;  // 0: the set is not looked up so
    std::array<std::array<std::uint8_t, 64>, 2> table{};

    bool has(char16_t c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
    // The first position at or after `from` holding a character of the set, or the text's size.
    std::size_t next(std::u16string_view text, std::size_t from) const;
    // One past the last position holding a character of the set, or 0.
    std::size_t endOfLast(std::u16string_view text) const;
};

// How many units the search looks at together; narrowed for the tests that compare the ways.
std::atomic<int> scanWidth{-1};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TEKSTUSH_AVX2 1
#define AVX2_FUNCTION __attribute__((target("avx2")))
#endif

JSRegex::Scan widestScan() {
#if defined(TEKSTUSH_AVX2)
    // A search run from a static initialiser may come before the runtime has read the processor's features.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return JSRegex::Scan::avx2;
#endif
#if defined(__SSE2__)
    return JSRegex::Scan::sse2;
#else
    return JSRegex::Scan::units;
#endif
}

JSRegex::Scan currentScan() {
    int width = scanWidth.load(std::memory_order_relaxed);
    if (width < 0) {
        width = static_cast<int>(widestScan());
        scanWidth.store(width, std::memory_order_relaxed);
    }
    return static_cast<JSRegex::Scan>(width);
}

#if defined(__SSE2__)
// Bit 2i set where unit i of the eight at `at` is one of the few characters.
unsigned fewMask(const CharacterBits& set, const char16_t* at) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hit = _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(set.few[0])));
    for (std::size_t i = 1; i < set.fewCount; ++i)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(set.few[i]))));
    return static_cast<unsigned>(_mm_movemask_epi8(hit)) & 0x5555u;
}

// The same for a set of a few ranges: a unit is in a range when its distance above the first unit, taken
// without sign, is at most the range's width.
unsigned rangeMask(const CharacterBits& set, const char16_t* at) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i zero = _mm_setzero_si128();
    __m128i hit = zero;
    for (std::size_t i = 0; i < set.rangeCount; ++i) {
        const auto [first, last] = set.ranges[i];
        const __m128i above = _mm_sub_epi16(units, _mm_set1_epi16(static_cast<short>(first)));
        const __m128i beyond = _mm_subs_epu16(above, _mm_set1_epi16(static_cast<short>(last - first)));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(beyond, zero));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hit)) & 0x5555u;
}

unsigned blockMask(const CharacterBits& set, const char16_t* at) {
    return set.fewCount != 0 ? fewMask(set, at) : rangeMask(set, at);
}
#endif

#if defined(TEKSTUSH_AVX2)
// Sixteen units at a time: each function gives a lane of all ones where the unit is in the set.
namespace wide {

AVX2_FUNCTION inline __m256i load(const char16_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// Two bits per unit.
AVX2_FUNCTION inline std::uint32_t maskOf(__m256i lanes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
}

template <std::size_t N>
struct Few {
    const CharacterBits& set;
    AVX2_FUNCTION __m256i operator()(const char16_t* at) const {
        const __m256i units = load(at);
        __m256i hit = _mm256_cmpeq_epi16(units, _mm256_set1_epi16(static_cast<short>(set.few[0])));
        for (std::size_t i = 1; i < N; ++i)
            hit = _mm256_or_si256(hit, _mm256_cmpeq_epi16(units, _mm256_set1_epi16(static_cast<short>(set.few[i]))));
        return hit;
    }
};

template <std::size_t N>
struct Ranges {
    const CharacterBits& set;
    AVX2_FUNCTION __m256i operator()(const char16_t* at) const {
        const __m256i units = load(at);
        __m256i hit = _mm256_setzero_si256();
        for (std::size_t i = 0; i < N; ++i) {
            const auto [first, last] = set.ranges[i];
            const __m256i above = _mm256_sub_epi16(units, _mm256_set1_epi16(static_cast<short>(first)));
            const __m256i within = _mm256_min_epu16(above, _mm256_set1_epi16(static_cast<short>(last - first)));
            hit = _mm256_or_si256(hit, _mm256_cmpeq_epi16(within, above));
        }
        return hit;
    }
};

template <std::size_t N>
struct Table {
    const CharacterBits& set;
    AVX2_FUNCTION __m256i operator()(const char16_t* at) const {
        const __m256i units = load(at);
        alignas(32) static constexpr std::uint8_t bitOfNibble[32] = {1,  2,   4,  8,  16,  32, 64, 128, 1,  2,  4,
                                                                     8,  16,  32, 64, 128, 1,  2,  4,   8,  16, 32,
                                                                     64, 128, 1,  2,  4,   8,  16, 32,  64, 128};
        const __m256i nibble = _mm256_set1_epi16(0x0F);
        const __m256i low = _mm256_and_si256(units, nibble);
        // The upper byte of each lane indexes nothing, so that the bit found there is zero.
        const __m256i high =
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(units, 4), nibble), _mm256_set1_epi16(-0x8000));
        const __m256i bit = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(bitOfNibble)), high);
        const __m256i upperHalf = _mm256_cmpgt_epi16(high, _mm256_set1_epi16(-0x8000 + 7));
        const __m256i page = _mm256_srli_epi16(units, 8);
        const __m256i zero = _mm256_setzero_si256();
        __m256i hit = zero;
        for (std::size_t i = 0; i < N; ++i) {
            const auto* rows = reinterpret_cast<const __m256i*>(set.table[i].data());
            const __m256i row = _mm256_blendv_epi8(_mm256_shuffle_epi8(_mm256_loadu_si256(rows), low),
                                                   _mm256_shuffle_epi8(_mm256_loadu_si256(rows + 1), low), upperHalf);
            const __m256i inPage = _mm256_cmpeq_epi16(page, _mm256_set1_epi16(static_cast<short>(set.pages[i])));
            hit =
                _mm256_or_si256(hit, _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_and_si256(row, bit), zero), inPage));
        }
        return hit;
    }
};

// Any set of the kinds above, chosen at each block.
struct Any {
    const CharacterBits& set;
    AVX2_FUNCTION __m256i operator()(const char16_t* units) const {
        switch (set.fewCount) {
            case 1:
                return Few<1>{set}(units);
            case 2:
                return Few<2>{set}(units);
            case 3:
                return Few<3>{set}(units);
            case 4:
                return Few<4>{set}(units);
            default:
                break;
        }
        switch (set.rangeCount) {
            case 1:
                return Ranges<1>{set}(units);
            case 2:
                return Ranges<2>{set}(units);
            case 3:
                return Ranges<3>{set}(units);
            case 4:
                return Ranges<4>{set}(units);
            case 5:
                return Ranges<5>{set}(units);
            case 6:
                return Ranges<6>{set}(units);
            default:
                break;
        }
        return set.pageCount == 1 ? Table<1>{set}(units) : Table<2>{set}(units);
    }
};

// A unit of `first` followed by one of `second`, or a unit of `single` when there is one.
template <class First, class Second>
struct Pair {
    First first;
    Second second;
    const CharacterBits* single;
    AVX2_FUNCTION __m256i operator()(const char16_t* at) const {
        const __m256i pair = _mm256_and_si256(first(at), second(at + 1));
        return single != nullptr ? _mm256_or_si256(pair, Any{*single}(at)) : pair;
    }
};

bool looksAt(const CharacterBits& set) {
    return set.fewCount != 0 || set.rangeCount != 0 || set.pageCount != 0;
}

// The first position from `at` where `hits` holds, or `size`; the text has sixteen units at least.
template <class Hits>
AVX2_FUNCTION std::size_t forward(const char16_t* text, std::size_t at, std::size_t size, Hits hits) {
    for (; at + 32 <= size; at += 32) {
        const __m256i first = hits(text + at), second = hits(text + at + 16);
        const __m256i either = _mm256_or_si256(first, second);
        if (!_mm256_testz_si256(either, either)) {
            const std::uint64_t mask = maskOf(first) | std::uint64_t{maskOf(second)} << 32;
            return at + static_cast<std::size_t>(std::countr_zero(mask)) / 2;
        }
    }
    if (at + 16 <= size) {
        if (const std::uint32_t mask = maskOf(hits(text + at)))
            return at + static_cast<std::size_t>(std::countr_zero(mask)) / 2;
        at += 16;
    }
    if (at >= size) return size;
    // The last sixteen units, less those already looked at.
    const std::size_t block = size - 16;
    const std::uint32_t mask = maskOf(hits(text + block)) & (~std::uint32_t{0} << 2 * (at - block));
    return mask != 0 ? block + static_cast<std::size_t>(std::countr_zero(mask)) / 2 : size;
}

// One past the last position before `end` where `hits` holds, or 0; the text has sixteen units at least.
template <class Hits>
AVX2_FUNCTION std::size_t backward(const char16_t* text, std::size_t end, Hits hits) {
    for (; end >= 32; end -= 32) {
        const __m256i first = hits(text + end - 32), second = hits(text + end - 16);
        const __m256i either = _mm256_or_si256(first, second);
        if (!_mm256_testz_si256(either, either)) {
            const std::uint64_t mask = maskOf(first) | std::uint64_t{maskOf(second)} << 32;
            return end - 32 + static_cast<std::size_t>(63 - std::countl_zero(mask)) / 2 + 1;
        }
    }
    if (end >= 16) {
        if (const std::uint32_t mask = maskOf(hits(text + end - 16)))
            return end - 16 + static_cast<std::size_t>(31 - std::countl_zero(mask)) / 2 + 1;
        end -= 16;
    }
    if (end == 0) return 0;
    const std::uint32_t mask = maskOf(hits(text)) & ((std::uint32_t{1} << 2 * end) - 1);
    return mask != 0 ? static_cast<std::size_t>(31 - std::countl_zero(mask)) / 2 + 1 : 0;
}

template <class Hits>
struct Forward {
    AVX2_FUNCTION static std::size_t run(Hits hits, const char16_t* text, std::size_t at, std::size_t size) {
        return forward(text, at, size, hits);
    }
};

template <class Hits>
struct Backward {
    AVX2_FUNCTION static std::size_t run(Hits hits, const char16_t* text, std::size_t end) {
        return backward(text, end, hits);
    }
};

// The scan made for the set's kind and size, so that its characters stay in registers.
template <template <class> class Scan, class... Arguments>
AVX2_FUNCTION std::size_t overSet(const CharacterBits& set, Arguments... arguments) {
    switch (set.fewCount) {
        case 1:
            return Scan<Few<1>>::run({set}, arguments...);
        case 2:
            return Scan<Few<2>>::run({set}, arguments...);
        case 3:
            return Scan<Few<3>>::run({set}, arguments...);
        case 4:
            return Scan<Few<4>>::run({set}, arguments...);
        default:
            break;
    }
    switch (set.rangeCount) {
        case 1:
            return Scan<Ranges<1>>::run({set}, arguments...);
        case 2:
            return Scan<Ranges<2>>::run({set}, arguments...);
        case 3:
            return Scan<Ranges<3>>::run({set}, arguments...);
        case 4:
            return Scan<Ranges<4>>::run({set}, arguments...);
        case 5:
            return Scan<Ranges<5>>::run({set}, arguments...);
        case 6:
            return Scan<Ranges<6>>::run({set}, arguments...);
        default:
            break;
    }
    return set.pageCount == 1 ? Scan<Table<1>>::run({set}, arguments...) : Scan<Table<2>>::run({set}, arguments...);
}

AVX2_FUNCTION std::size_t next(const CharacterBits& set, std::u16string_view text, std::size_t from) {
    return overSet<Forward>(set, text.data(), from, text.size());
}

AVX2_FUNCTION std::size_t endOfLast(const CharacterBits& set, std::u16string_view text) {
    return overSet<Backward>(set, text.data(), text.size());
}

// The first position from `at` before the text's last unit where a pair stands, or that last position.
// Most lists of words begin with one to four characters and go on with as few.
template <class First>
AVX2_FUNCTION std::size_t nextPair(First first, const CharacterBits& second, const CharacterBits* single,
                                   std::u16string_view text, std::size_t at) {
    const auto scan = [&]<class Second>(Second seconds) AVX2_FUNCTION {
        return forward(text.data(), at, text.size() - 1, Pair<First, Second>{first, seconds, single});
    };
    switch (second.fewCount) {
        case 1:
            return scan(Few<1>{second});
        case 2:
            return scan(Few<2>{second});
        case 3:
        case 4:
            return scan(Few<4>{second});
        default:
            return scan(Any{second});
    }
}

AVX2_FUNCTION std::size_t nextPair(const CharacterBits& first, const CharacterBits& second, const CharacterBits* single,
                                   std::u16string_view text, std::size_t at) {
    switch (first.fewCount) {
        case 1:
            return nextPair(Few<1>{first}, second, single, text, at);
        case 2:
            return nextPair(Few<2>{first}, second, single, text, at);
        case 3:
        case 4:
            return nextPair(Few<4>{first}, second, single, text, at);
        default:
            return nextPair(Any{first}, second, single, text, at);
    }
}

}  // namespace wide
#endif

std::size_t CharacterBits::next(std::u16string_view text, std::size_t from) const {
    std::size_t at = from;
#if defined(TEKSTUSH_AVX2)
    if (text.size() >= 16 && at < text.size() && wide::looksAt(*this) && currentScan() == JSRegex::Scan::avx2)
        return wide::next(*this, text, at);
#endif
#if defined(__SSE2__)
    if ((fewCount != 0 || rangeCount != 0) && currentScan() != JSRegex::Scan::units)
        for (; at + 8 <= text.size(); at += 8)
            if (const unsigned mask = blockMask(*this, text.data() + at))
                return at + static_cast<std::size_t>(std::countr_zero(mask)) / 2;
#endif
    while (at < text.size() && !has(text[at])) ++at;
    return at;
}

std::size_t CharacterBits::endOfLast(std::u16string_view text) const {
    std::size_t end = text.size();
#if defined(TEKSTUSH_AVX2)
    if (end >= 16 && wide::looksAt(*this) && currentScan() == JSRegex::Scan::avx2) return wide::endOfLast(*this, text);
#endif
#if defined(__SSE2__)
    if ((fewCount != 0 || rangeCount != 0) && currentScan() != JSRegex::Scan::units)
        for (; end >= 8; end -= 8)
            if (const unsigned mask = blockMask(*this, text.data() + end - 8))
                return end - 8 + static_cast<std::size_t>(31 - std::countl_zero(mask)) / 2 + 1;
#endif
    while (end > 0 && !has(text[end - 1])) --end;
    return end;
}

// The simple case folding of a unit, without a call into ICU for ASCII and the basic Cyrillic letters.
char16_t foldedUnit(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
    if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 0x20);  // А-Я
    if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);  // Ѐ-Џ
    if (c >= 0x0430 && c <= 0x045F) return c;
    return static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
}

// A few texts, looked for by their first two units together; a text of one unit is a rare character that
// has no case.
struct Words {
    std::vector<std::u16string> texts;  // of two units or more, each unit folded when `ignoreCase`, by `pairs`
    std::vector<std::uint32_t> pairs;   // each text's first two units, ascending: a list of months or
                                        // abbreviations holds many words, and few share their first two units
    bool ignoreCase = false;
    CharacterBits singles;  // the texts of one unit
    bool anySingles = false;
    CharacterBits firsts;   // the units a text can begin with, in any case
    CharacterBits seconds;  // the second units of the texts, folded when `ignoreCase`
    // The units that may stand second, in any case: a text unit whose folding is in `seconds` is one of them.
    CharacterBits secondsAnyCase;
    // When every text ends with the same sign ("обл.", "ул.", "пр-т."), the texts are found back from each of
    // its places: a sign is rarer than the common letters most such lists begin with.
    std::optional<CharacterBits> last;
    std::vector<std::size_t> lengths;  // of the texts, without repeats

    char16_t unit(char16_t c) const { return ignoreCase ? foldedUnit(c) : c; }

    // Whether one of the texts begins at `at`.
    bool startsAt(std::u16string_view text, std::size_t at) const {
        if (anySingles && singles.has(text[at])) return true;
        if (at + 1 >= text.size()) return false;
        const char16_t second = unit(text[at + 1]);
        if (!seconds.has(second)) return false;
        const std::uint32_t pair = std::uint32_t{unit(text[at])} << 16 | second;
        for (auto k = static_cast<std::size_t>(std::ranges::lower_bound(pairs, pair) - pairs.begin());
             k < pairs.size() && pairs[k] == pair; ++k) {
            const std::u16string& word = texts[k];
            if (text.size() - at < word.size()) continue;
            std::size_t i = 2;
            while (i < word.size() && unit(text[at + i]) == word[i]) ++i;
            if (i == word.size()) return true;
        }
        return false;
    }

    // The first position at or after `from` holding a first unit followed by a second, or the text's size.
    std::size_t nextPair(std::u16string_view text, std::size_t at) const {
#if defined(TEKSTUSH_AVX2)
        if (text.size() >= 17 && at + 1 < text.size() && wide::looksAt(firsts) && wide::looksAt(secondsAnyCase) &&
            (!anySingles || wide::looksAt(singles)) && currentScan() == JSRegex::Scan::avx2) {
            at = wide::nextPair(firsts, secondsAnyCase, anySingles ? &singles : nullptr, text, at);
            if (at + 1 < text.size()) return at;
            // A text of one unit may stand last.
            return anySingles && at + 1 == text.size() && singles.has(text[at]) ? at : text.size();
        }
#endif
#if defined(__SSE2__)
        const auto vector = [](const CharacterBits& set) { return set.fewCount != 0 || set.rangeCount != 0; };
        if (vector(firsts) && vector(secondsAnyCase) && (!anySingles || vector(singles)) &&
            currentScan() != JSRegex::Scan::units)
            for (; at + 9 <= text.size(); at += 8)
                if (const unsigned mask =
                        (blockMask(firsts, text.data() + at) & blockMask(secondsAnyCase, text.data() + at + 1)) |
                        (anySingles ? blockMask(singles, text.data() + at) : 0u))
                    return at + static_cast<std::size_t>(std::countr_zero(mask)) / 2;
#endif
        for (at = firsts.next(text, at); at < text.size(); at = firsts.next(text, at + 1))
            if ((anySingles && singles.has(text[at])) || (at + 1 < text.size() && secondsAnyCase.has(text[at + 1])))
                return at;
        return text.size();
    }

    // The first position at or after `from` where one of the texts begins, or the text's size.
    std::size_t next(std::u16string_view text, std::size_t from) const {
        if (last) {
            std::size_t found = text.size();
            const std::size_t longest = lengths.back();
            for (std::size_t end = last->next(text, from + lengths.front() - 1); end < text.size();
                 end = last->next(text, end + 1)) {
                // A text ending here or later begins at end + 1 - longest at the earliest.
                if (end + 1 >= found + longest) break;
                for (const std::size_t length : lengths) {
                    if (end + 1 < from + length) break;
                    const std::size_t start = end + 1 - length;
                    if (start < found && startsAt(text, start)) found = start;
                }
            }
            return found;
        }
        for (std::size_t at = nextPair(text, from); at < text.size(); at = nextPair(text, at + 1))
            if (startsAt(text, at)) return at;
        return text.size();
    }
};

struct Prefilter {
    // A character of `near`, or the start of one of `nearWords`, stands between minOffset and maxOffset units
    // after the match's start.
    std::optional<CharacterBits> near;
    std::optional<Words> nearWords;
    std::size_t minOffset = 0, maxOffset = 0;
    // A character of `tail` stands at least tailOffset units after the match's start: no match starts
    // later than tailOffset before the last such character, which keeps unclosed markup from making
    // every later start scan to the end of the text.
    std::optional<CharacterBits> tail;
    std::size_t tailOffset = 0;
    // A match that starts where "^" cannot hold starts with a character of `lead`, and holds a character of
    // each check's set that many units after its start.
    std::optional<CharacterBits> lead;
    std::vector<std::pair<std::size_t, CharacterBits>> checks;
    bool multiline = false;
};

}  // namespace

struct JSRegex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::optional<Prefilter> prefilter;
};

namespace {

// Ticks of ICU's match engine (each about a tenth of a millisecond here) one search may take before it
// gives up: a guard against patterns that backtrack without end on some text.
constexpr int32_t matchTimeLimit = 2000;

using Scalars = std::u32string;

const std::u16string whitespaceBody =
    u"\\t\\n\\x{0B}\\f\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF";
const std::u16string asciiWord = u"A-Za-z0-9_";

Scalars scalarsOf(std::u16string_view s) {
    Scalars out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(codePointAt(s, i, &i));
    return out;
}

void appendHex(std::u16string& out, char32_t c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += u"\\x{";
    char buffer[8];
    int n = 0;
    do {
        buffer[n++] = digits[c & 0xF];
        c >>= 4;
    } while (c != 0);
    while (n > 0) out.push_back(static_cast<char16_t>(buffer[--n]));
    out += u'}';
}

bool isAsciiDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Exactly `count` hexadecimal digits starting at `from`, naming a scalar value.
std::optional<char32_t> hexScalar(const Scalars& p, std::size_t from, std::size_t count) {
    if (from + count > p.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const char32_t c = p[i];
        int digit;
        if (c >= U'0' && c <= U'9')
            digit = static_cast<int>(c - U'0');
        else if (c >= U'a' && c <= U'f')
            digit = static_cast<int>(c - U'a') + 10;
        else if (c >= U'A' && c <= U'F')
            digit = static_cast<int>(c - U'A') + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<char32_t>(digit);
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return value;
}

// The character an escape at `at` (a backslash with at least one scalar after it) stands for.
std::pair<char32_t, std::size_t> escapedCharacter(const Scalars& p, std::size_t at) {
    const char32_t c = p[at + 1];
    switch (c) {
        case U'0':
            return {0, 2};
        case U'b':
            return {0x08, 2};
        case U'f':
            return {0x0C, 2};
        case U'n':
            return {0x0A, 2};
        case U'r':
            return {0x0D, 2};
        case U't':
            return {0x09, 2};
        case U'v':
            return {0x0B, 2};
        case U'u':
            if (auto v = hexScalar(p, at + 2, 4)) return {*v, 6};
            return {c, 2};
        case U'x':
            if (auto v = hexScalar(p, at + 2, 2)) return {*v, 4};
            return {c, 2};
        default:
            return {c, 2};
    }
}

// Index of the "}" closing a valid quantifier opened at `at` ({n}, {n,}, {n,m}).
std::optional<std::size_t> quantifierEnd(const Scalars& p, std::size_t at) {
    std::size_t i = at + 1;
    std::size_t digits = 0;
    while (i < p.size() && isAsciiDigit(p[i])) ++i, ++digits;
    if (digits == 0) return std::nullopt;
    if (i < p.size() && p[i] == U',') {
        ++i;
        while (i < p.size() && isAsciiDigit(p[i])) ++i;
    }
    if (i < p.size() && p[i] == U'}') return i;
    return std::nullopt;
}

std::pair<std::u16string, std::size_t> translateEscape(const Scalars& p, std::size_t at) {
    const char32_t c = p[at + 1];
    if (c >= U'1' && c <= U'9') {
        std::u16string out = u"\\";
        std::size_t i = at + 1;
        while (i < p.size() && isAsciiDigit(p[i])) out.push_back(static_cast<char16_t>(p[i++]));
        return {out, i - at};
    }
    switch (c) {
        case U'd':
            return {u"[0-9]", 2};
        case U'D':
            return {u"[^0-9]", 2};
        case U'w':
            return {u"[" + asciiWord + u"]", 2};
        case U'W':
            return {u"[^" + asciiWord + u"]", 2};
        case U's':
            return {u"[" + whitespaceBody + u"]", 2};
        case U'S':
            return {u"[^" + whitespaceBody + u"]", 2};
        case U'b':
            return {u"(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))", 2};
        case U'B':
            return {u"(?:(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<![A-Za-z0-9_])(?![A-Za-z0-9_]))", 2};
        default: {
            auto [scalar, consumed] = escapedCharacter(p, at);
            std::u16string out;
            appendHex(out, scalar);
            return {out, consumed};
        }
    }
}

struct Dash {};
using ClassItem = std::variant<char32_t, std::u16string, Dash>;

std::pair<std::u16string, std::size_t> translateClass(const Scalars& p, std::size_t at) {
    std::size_t i = at + 1;
    bool negated = false;
    if (i < p.size() && p[i] == U'^') {
        negated = true;
        ++i;
    }
    std::vector<ClassItem> items;
    if (i < p.size() && p[i] == U']') {
        ++i;
    } else {
        while (i < p.size()) {
            const char32_t c = p[i];
            if (c == U']') {
                ++i;
                break;
            }
            if (c == U'-') {
                items.emplace_back(Dash{});
                ++i;
            } else if (c == U'\\') {
                if (i + 1 >= p.size()) {
                    items.emplace_back(U'\\');
                    ++i;
                    continue;
                }
                switch (p[i + 1]) {
                    case U'd':
                        items.emplace_back(std::u16string(u"0-9"));
                        i += 2;
                        break;
                    case U'w':
                        items.emplace_back(asciiWord);
                        i += 2;
                        break;
                    case U's':
                        items.emplace_back(whitespaceBody);
                        i += 2;
                        break;
                    case U'D':
                        items.emplace_back(std::u16string(u"[^0-9]"));
                        i += 2;
                        break;
                    case U'W':
                        items.emplace_back(u"[^" + asciiWord + u"]");
                        i += 2;
                        break;
                    case U'S':
                        items.emplace_back(u"[^" + whitespaceBody + u"]");
                        i += 2;
                        break;
                    default: {
                        auto [scalar, consumed] = escapedCharacter(p, i);
                        items.emplace_back(scalar);
                        i += consumed;
                    }
                }
            } else {
                items.emplace_back(c);
                ++i;
            }
        }
    }
    const std::size_t consumed = i - at;
    if (items.empty()) return {negated ? u"[\\s\\S]" : u"(?!)", consumed};

    std::u16string out = negated ? u"[^" : u"[";
    for (std::size_t k = 0; k < items.size(); ++k) {
        const ClassItem& item = items[k];
        if (const char32_t* scalar = std::get_if<char32_t>(&item)) {
            if (k + 2 < items.size() && std::holds_alternative<Dash>(items[k + 1]) &&
                std::holds_alternative<char32_t>(items[k + 2])) {
                appendHex(out, *scalar);
                out += u'-';
                appendHex(out, std::get<char32_t>(items[k + 2]));
                k += 2;
            } else {
                appendHex(out, *scalar);
            }
        } else if (std::holds_alternative<Dash>(item)) {
            appendHex(out, U'-');
        } else {
            out += std::get<std::u16string>(item);
        }
    }
    out += u']';
    return {out, consumed};
}

constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

std::size_t addLengths(std::size_t a, std::size_t b) {
    return a == unbounded || b == unbounded ? unbounded : a + b;
}
std::size_t multiplyLength(std::size_t a, std::size_t n) {
    if (a == 0 || n == 0) return 0;
    return a == unbounded || n == unbounded ? unbounded : a * n;
}

// What a piece of a pattern matches: its least and greatest length and, when known, the set of characters
// its matches that are not empty begin with.
struct Span {
    std::size_t min = 0, max = 0;
    std::optional<icu::UnicodeSet> first;
    // Every unit of every match is one of `first`, each character a single unit.
    bool uniform = false;
    // The matches differ in length by more than the characters outside the basic plane they hold.
    bool varies = false;
    // When the piece matches exactly one of a few texts: those texts.
    std::optional<std::vector<std::u16string>> words;
    // Otherwise, when every match of the piece (or, for a lookahead, what follows it) begins with one of a
    // few texts: those texts.
    std::optional<std::vector<std::u16string>> prefixWords;
    // Read for a start where "^" cannot hold: the piece cannot match when nothing was consumed before it.
    bool never = false;
};

// Every text of `heads` followed by every text of `tails`, while they stay few and short.
std::optional<std::vector<std::u16string>> joinedWords(const std::vector<std::u16string>& heads,
                                                       const std::vector<std::u16string>& tails) {
    constexpr std::size_t mostWords = 32, longestWord = 32;
    if (heads.size() * tails.size() > mostWords) return std::nullopt;
    std::vector<std::u16string> out;
    for (const auto& head : heads)
        for (const auto& tail : tails) {
            if (head.size() + tail.size() > longestWord) return std::nullopt;
            out.push_back(head + tail);
        }
    return out;
}

// Reads the structure of a JavaScript pattern as far as the prefilter needs it; anything it does not know
// makes it give up, and the pattern is then searched the ordinary way.
class PatternShape {
public:
    // `midLine`: read the pattern for matches that start where "^" cannot hold.
    explicit PatternShape(const Scalars& p, bool midLine = false) : p_(p), midLine_(midLine) {}

    std::optional<std::vector<Span>> topLevel() {
        std::vector<Span> items = sequence();
        if (failed_ || i_ != p_.size()) return std::nullopt;
        return items;
    }

private:
    // The set a translated class stands for. The class texts use only what set patterns also read (hex
    // escapes, ranges, nested and negated sets), but for the class of everything; white space is literal.
    static std::optional<icu::UnicodeSet> setOf(const std::u16string& icuClass) {
        if (icuClass == u"[\\s\\S]") return icu::UnicodeSet(0, 0x10FFFF);
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet set(icu::UnicodeString(false, icuClass.data(), static_cast<int32_t>(icuClass.size())), 0,
                            nullptr, status);
        if (U_FAILURE(status)) return std::nullopt;
        return set;
    }

    // Lengths count UTF-16 units: a character outside the basic plane takes two.
    static Span one(std::optional<icu::UnicodeSet> set) {
        const bool wide = !set || (!set->isEmpty() && set->getRangeEnd(set->getRangeCount() - 1) > 0xFFFF);
        return Span{1, wide ? std::size_t{2} : std::size_t{1}, std::move(set), !wide};
    }

    std::vector<Span> sequence() {
        std::vector<Span> items;
        while (!failed_ && i_ < p_.size() && p_[i_] != U'|' && p_[i_] != U')') {
            Span span;
            if (!atom(span)) {
                failed_ = true;
                break;
            }
            quantify(span);
            items.push_back(std::move(span));
        }
        return items;
    }

public:
    // A sequence begins where its first item that never matches empty begins, or where one of the optional
    // items before it begins.
    static Span combine(std::vector<Span>& items) {
        Span out;
        bool begun = false, mayHaveConsumed = false;
        icu::UnicodeSet firsts;
        std::size_t consuming = 0;
        for (Span& item : items) {
            out.min = addLengths(out.min, item.min);
            out.max = addLengths(out.max, item.max);
            out.varies = out.varies || item.varies;
            if (item.max != 0) ++consuming;
            if (begun) continue;
            if (item.never) {
                // Past an optional item, a line may have begun.
                out.never = !mayHaveConsumed;
                begun = true;
                continue;
            }
            if (item.max == 0) continue;
            if (!item.first) {
                begun = true;
                continue;
            }
            firsts.addAll(*item.first);
            if (item.min >= 1) {
                out.first = firsts;
                begun = true;
            }
            mayHaveConsumed = true;
        }
        if (out.never) out.first = icu::UnicodeSet();  // it begins with nothing
        // A sequence of one piece between pieces of zero width is that piece.
        if (consuming == 1 && !out.never)
            for (const Span& item : items)
                if (item.max != 0) out.uniform = item.uniform && out.first.has_value();
        return out;
    }

private:
    Span alternation() {
        Span result;
        for (bool first = true;; first = false) {
            std::vector<Span> items = sequence();
            if (failed_) return {};
            Span span = combine(items);
            span.words = wordsOf(items);
            if (first || (result.never && !span.never)) {
                result = std::move(span);
            } else if (span.never) {
                // An alternative that cannot match adds nothing.
            } else {
                result.varies = result.varies || span.varies || result.min != span.min;
                result.min = std::min(result.min, span.min);
                result.max = std::max(result.max, span.max);
                result.uniform = result.uniform && span.uniform;
                if (result.first && span.first)
                    result.first->addAll(*span.first);
                else
                    result.first.reset();
                if (result.words && span.words && result.words->size() + span.words->size() <= 32)
                    result.words->insert(result.words->end(), span.words->begin(), span.words->end());
                else
                    result.words.reset();
            }
            if (i_ < p_.size() && p_[i_] == U'|') {
                ++i_;
                continue;
            }
            return result;
        }
    }

    bool atom(Span& out) {
        const char32_t c = p_[i_];
        switch (c) {
            case U'(': {
                ++i_;
                bool lookaround = false, ahead = false;
                if (i_ < p_.size() && p_[i_] == U'?') {
                    const char32_t kind = i_ + 1 < p_.size() ? p_[i_ + 1] : 0;
                    if (kind == U':') {
                        i_ += 2;
                    } else if (kind == U'=' || kind == U'!') {
                        lookaround = true;
                        ahead = kind == U'=';
                        i_ += 2;
                    } else if (kind == U'<' && i_ + 2 < p_.size() && (p_[i_ + 2] == U'=' || p_[i_ + 2] == U'!')) {
                        lookaround = true;
                        i_ += 3;
                    } else {
                        return false;
                    }
                }
                Span inner = alternation();
                if (failed_ || i_ >= p_.size() || p_[i_] != U')') return false;
                ++i_;
                out = lookaround ? Span{} : std::move(inner);
                if (ahead) out.prefixWords = std::move(inner.words);
                return true;
            }
            case U'[': {
                auto [text, consumed] = translateClass(p_, i_);
                i_ += consumed;
                out = one(setOf(text));
                out.words = wordsOfClass(out.first);
                return true;
            }
            case U'\\': {
                if (i_ + 1 >= p_.size()) return false;
                const char32_t next = p_[i_ + 1];
                if (next == U'b' || next == U'B') {
                    i_ += 2;
                    out = Span{};
                } else if (next >= U'1' && next <= U'9') {
                    i_ += translateEscape(p_, i_).second;
                    out = Span{0, unbounded};
                    out.varies = true;
                } else if (next == U'd' || next == U'D' || next == U'w' || next == U'W' || next == U's' ||
                           next == U'S') {
                    auto [text, consumed] = translateEscape(p_, i_);
                    i_ += consumed;
                    out = one(setOf(text));
                } else {
                    auto [scalar, consumed] = escapedCharacter(p_, i_);
                    i_ += consumed;
                    out = literal(scalar);
                }
                return true;
            }
            case U'.':
                ++i_;
                out = one(setOf(u"[^\\n\\r\\u2028\\u2029]"));
                return true;
            case U'^':
                ++i_;
                out = Span{};
                out.never = midLine_;
                return true;
            case U'$':
                ++i_;
                out = Span{};
                return true;
            case U'*':
            case U'+':
            case U'?':
                return false;
            case U'{':
                if (quantifierEnd(p_, i_)) return false;
                [[fallthrough]];
            default:
                ++i_;
                out = literal(c);
                return true;
        }
    }

    static Span literal(char32_t c) {
        Span out = one(icu::UnicodeSet(static_cast<UChar32>(c), static_cast<UChar32>(c)));
        if (c <= 0xFFFF) out.words = std::vector<std::u16string>{std::u16string(1, static_cast<char16_t>(c))};
        return out;
    }

    // A class of a few characters matches one of a few texts: a character outside the basic plane is its two
    // units. Symbols are rarer than letters, so a class of them may hold more.
    static std::optional<std::vector<std::u16string>> wordsOfClass(const std::optional<icu::UnicodeSet>& set) {
        constexpr int32_t fewest = 1, most = 4, mostSymbols = 8;
        if (!set || set->size() < fewest || set->size() > mostSymbols || set->hasStrings()) return std::nullopt;
        bool letters = false;
        for (int32_t r = 0; r < set->getRangeCount(); ++r)
            for (UChar32 c = set->getRangeStart(r); c <= set->getRangeEnd(r); ++c) letters = letters || u_isalnum(c);
        if (set->size() > most && (letters || set->getRangeEnd(set->getRangeCount() - 1) <= 0xFFFF))
            return std::nullopt;
        std::vector<std::u16string> out;
        for (int32_t r = 0; r < set->getRangeCount(); ++r)
            for (UChar32 c = set->getRangeStart(r); c <= set->getRangeEnd(r); ++c) {
                std::u16string text;
                appendCodePoint(text, static_cast<char32_t>(c));
                out.push_back(std::move(text));
            }
        return out;
    }

    static std::optional<std::vector<std::u16string>> wordsOf(const std::vector<Span>& items) {
        std::vector<std::u16string> out{u""};
        for (const Span& item : items) {
            if (!item.words) return std::nullopt;
            auto longer = joinedWords(out, *item.words);
            if (!longer) return std::nullopt;
            out = std::move(*longer);
        }
        return out;
    }

    void quantify(Span& span) {
        if (i_ >= p_.size()) return;
        std::size_t low = 1, high = 1;
        switch (p_[i_]) {
            case U'*':
                low = 0, high = unbounded, ++i_;
                break;
            case U'+':
                low = 1, high = unbounded, ++i_;
                break;
            case U'?':
                low = 0, high = 1, ++i_;
                break;
            case U'{': {
                const auto end = quantifierEnd(p_, i_);
                if (!end) return;
                std::size_t k = i_ + 1;
                const auto number = [&] {
                    std::size_t value = 0;
                    while (k < *end && isAsciiDigit(p_[k]))
                        value = std::min<std::size_t>(value * 10 + (p_[k++] - U'0'), 1u << 20);
                    return value;
                };
                low = high = number();
                if (p_[k] == U',') {
                    ++k;
                    high = k == *end ? unbounded : number();
                }
                i_ = *end + 1;
                break;
            }
            default:
                return;
        }
        if (i_ < p_.size() && p_[i_] == U'?') ++i_;  // lazy
        span.varies = span.varies || (low != high && span.max != 0);
        span.min = multiplyLength(span.min, low);
        span.max = multiplyLength(span.max, high);
        if (low == 0 && high == 1 && span.words) {
            span.words->emplace_back();  // the piece or nothing
        } else if (low != 1 || high != 1) {
            // A piece repeated at least `low` times begins with its texts that many times over.
            if (span.words && low >= 1) {
                std::optional<std::vector<std::u16string>> repeated = span.words;
                for (std::size_t n = 1; repeated && n < low; ++n) repeated = joinedWords(*repeated, *span.words);
                if (low == high)
                    span.words = std::move(repeated);
                else
                    span.prefixWords = std::move(repeated);
            }
            if (low != high) span.words.reset();
        }
        if (low == 0) {
            span.never = false;
            span.prefixWords.reset();
        }
    }

    const Scalars& p_;
    const bool midLine_;
    std::size_t i_ = 0;
    bool failed_ = false;
};

// How often the characters of a set may be expected in prose: white space and small letters are common,
// digits less so, capitals rare; a set whose cost is too high would leave nearly every position to try.
std::size_t expectedFrequency(const icu::UnicodeSet& set) {
    std::size_t cost = 0;
    for (int32_t r = 0; r < set.getRangeCount(); ++r) {
        for (UChar32 c = set.getRangeStart(r); c <= set.getRangeEnd(r); ++c) {
            if (u_isUWhiteSpace(c))
                cost += 20;
            else if (u_isupper(c))
                cost += 2;
            else if (u_isalpha(c))
                cost += 10;
            else if (u_isdigit(c))
                cost += 3;
            else
                cost += 1;
            if (cost > 60) return cost;
        }
    }
    return cost;
}

// Case-insensitive matching compares full case foldings, where one character can match several (ß and
// "ss", ﬁ and "fi"); only characters that take no part in such foldings are safe to look for.
bool isSafeWithoutCase(const icu::UnicodeSet& set) {
    static const icu::UnicodeSet* unsafe = [] {
        UErrorCode status = U_ZERO_ERROR;
        // Every character that folds to something else is cased or changes when folded.
        const icu::UnicodeSet folding(u"[[:Cased:][:Changes_When_Casefolded:]]", status);
        auto* out = new icu::UnicodeSet;
        for (int32_t r = 0; r < folding.getRangeCount(); ++r)
            for (UChar32 c = folding.getRangeStart(r); c <= folding.getRangeEnd(r); ++c) {
                UChar unit[2], folded[8];
                int32_t length = 0;
                U16_APPEND_UNSAFE(unit, length, c);
                UErrorCode foldStatus = U_ZERO_ERROR;
                const int32_t foldedLength = u_strFoldCase(folded, 8, unit, length, U_FOLD_CASE_DEFAULT, &foldStatus);
                if (U_FAILURE(foldStatus) || u_countChar32(folded, foldedLength) > 1) {
                    out->add(c);
                    for (int32_t i = 0; i < foldedLength;) {
                        UChar32 part;
                        U16_NEXT(folded, i, foldedLength, part);
                        out->add(part);
                    }
                }
            }
        out->closeOver(USET_CASE_INSENSITIVE);
        out->removeAllStrings();
        if (U_FAILURE(status)) out->add(0, 0x10FFFF);
        out->freeze();
        return out;
    }();
    return !unsafe->containsSome(set);
}

CharacterBits bitsOf(const icu::UnicodeSet& set) {
    CharacterBits out;
    for (int32_t r = 0; r < set.getRangeCount(); ++r)
        for (UChar32 c = set.getRangeStart(r); c <= set.getRangeEnd(r); ++c)
            out.bits[static_cast<std::size_t>(c) >> 6] |= std::uint64_t{1} << (c & 63);
    if (set.getRangeCount() > 0 && set.getRangeEnd(set.getRangeCount() - 1) <= 0xFFFF &&
        set.size() <= static_cast<int32_t>(out.few.size())) {
        for (int32_t r = 0; r < set.getRangeCount(); ++r)
            for (UChar32 c = set.getRangeStart(r); c <= set.getRangeEnd(r); ++c)
                out.few[out.fewCount++] = static_cast<char16_t>(c);
        // A set of three is looked for as one of four.
        std::fill(out.few.begin() + static_cast<std::ptrdiff_t>(out.fewCount), out.few.end(), out.few[0]);
    } else if (set.getRangeCount() > 0 && set.getRangeEnd(set.getRangeCount() - 1) <= 0xFFFF &&
               set.getRangeCount() <= static_cast<int32_t>(out.ranges.size())) {
        for (int32_t r = 0; r < set.getRangeCount(); ++r)
            out.ranges[out.rangeCount++] = {static_cast<char16_t>(set.getRangeStart(r)),
                                            static_cast<char16_t>(set.getRangeEnd(r))};
    } else if (set.getRangeCount() > 0 && set.getRangeEnd(set.getRangeCount() - 1) <= 0xFFFF) {
        for (int32_t r = 0; r < set.getRangeCount(); ++r)
            for (UChar32 c = set.getRangeStart(r); c <= set.getRangeEnd(r); ++c) {
                const auto page = static_cast<std::uint8_t>(c >> 8);
                std::size_t i = 0;
                while (i < out.pageCount && out.pages[i] != page) ++i;
                if (i == out.pages.size()) {
                    out.pageCount = 0;
                    out.table = {};
                    return out;
                }
                if (i == out.pageCount) out.pages[out.pageCount++] = page;
                const std::size_t low = c & 0x0F, high = (c >> 4) & 0x0F;
                const auto bit = static_cast<std::uint8_t>(1u << (high & 7));
                for (const std::size_t copy : {0, 16}) out.table[i][(high >= 8 ? 32 : 0) + copy + low] |= bit;
            }
    }
    return out;
}

// The characters a match can start with where "^" cannot hold, as code units: a character outside the basic
// plane starts with any lead surrogate.
std::optional<CharacterBits> leadOf(const Scalars& p, bool ignoreCase) {
    auto items = PatternShape(p, true).topLevel();
    if (!items) return std::nullopt;
    Span whole = PatternShape::combine(*items);
    if (!whole.first || whole.min == 0) return std::nullopt;
    icu::UnicodeSet set = *whole.first;
    if (ignoreCase) {
        set.closeOver(USET_CASE_INSENSITIVE);
        set.removeAllStrings();
        if (!isSafeWithoutCase(set)) return std::nullopt;
    }
    if (!set.isEmpty() && set.getRangeEnd(set.getRangeCount() - 1) > 0xFFFF) {
        set.remove(0x10000, 0x10FFFF);
        set.add(0xD800, 0xDBFF);
    }
    return bitsOf(set);
}

// The characters a match that starts where "^" cannot hold has at fixed distances from its start, as long as
// the pieces before them have a fixed length; a character outside the basic plane before one moves it.
std::vector<std::pair<std::size_t, CharacterBits>> checksOf(const Scalars& p, bool ignoreCase) {
    constexpr std::size_t mostChecks = 6;
    std::vector<std::pair<std::size_t, CharacterBits>> out;
    auto items = PatternShape(p, true).topLevel();
    if (!items) return out;
    std::size_t offset = 0;
    for (const Span& item : *items) {
        if (item.never || out.size() >= mostChecks) break;
        if (item.max == 0) continue;
        if (item.first && item.min >= 1) {
            icu::UnicodeSet set = *item.first;
            if (ignoreCase) {
                set.closeOver(USET_CASE_INSENSITIVE);
                set.removeAllStrings();
            }
            if (!set.isEmpty() && set.getRangeEnd(set.getRangeCount() - 1) <= 0xFFFF &&
                (!ignoreCase || isSafeWithoutCase(set)) && set.size() < 0x8000) {
                const CharacterBits bits = bitsOf(set);
                const std::size_t count = item.uniform ? std::min(item.min, mostChecks - out.size()) : 1;
                for (std::size_t k = 0; k < count; ++k) out.emplace_back(offset + k, bits);
            }
        }
        if (item.varies) break;
        offset += item.min;
    }
    return out;
}

// The texts to look for; with `ignoreCase`, only when every character of them has no case or a simple one.
std::optional<Words> wordsFor(std::vector<std::u16string> texts, bool ignoreCase) {
    Words out;
    out.ignoreCase = ignoreCase;
    if (ignoreCase) {
        icu::UnicodeSet characters, firsts;
        for (const auto& text : texts) {
            for (const char16_t unit : text) characters.add(unit);
            firsts.add(text[0]);
        }
        characters.closeOver(USET_CASE_INSENSITIVE);
        characters.removeAllStrings();
        firsts.closeOver(USET_CASE_INSENSITIVE);
        firsts.removeAllStrings();
        if (!isSafeWithoutCase(characters) || characters.getRangeEnd(characters.getRangeCount() - 1) > 0xFFFF)
            return std::nullopt;
        out.firsts = bitsOf(firsts);
        for (auto& text : texts)
            for (char16_t& unit : text) unit = static_cast<char16_t>(u_foldCase(unit, U_FOLD_CASE_DEFAULT));
    } else {
        icu::UnicodeSet firsts;
        for (const auto& text : texts) firsts.add(text[0]);
        out.firsts = bitsOf(firsts);
    }
    icu::UnicodeSet seconds, singles;
    for (const auto& text : texts) {
        if (text.size() == 1)
            singles.add(text[0]);
        else
            seconds.add(text[1]);
    }
    out.anySingles = !singles.isEmpty();
    out.singles = bitsOf(singles);
    out.seconds = bitsOf(seconds);
    if (ignoreCase) {
        seconds.closeOver(USET_CASE_INSENSITIVE);
        seconds.removeAllStrings();
    }
    out.secondsAnyCase = bitsOf(seconds);
    const auto pairOf = [](const std::u16string& text) { return std::uint32_t{text[0]} << 16 | text[1]; };
    std::erase_if(texts, [](const std::u16string& text) { return text.size() < 2; });
    // A sign has no case, and no other unit folds to it.
    const auto isSign = [](char16_t c) {
        return !u_isalnum(c) && !u_isUWhiteSpace(c) && !(c >= 0xD800 && c <= 0xDFFF) &&
               !u_hasBinaryProperty(c, UCHAR_CASED) && !u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEFOLDED);
    };
    if (!out.anySingles && !texts.empty() && isSign(texts.front().back()) &&
        std::ranges::all_of(texts, [&](const std::u16string& text) { return text.back() == texts.front().back(); })) {
        icu::UnicodeSet sign;
        sign.add(texts.front().back());
        out.last = bitsOf(sign);
        for (const auto& text : texts) out.lengths.push_back(text.size());
        std::ranges::sort(out.lengths);
        out.lengths.erase(std::ranges::unique(out.lengths).begin(), out.lengths.end());
    }
    std::ranges::sort(texts, {}, pairOf);
    for (const auto& text : texts) out.pairs.push_back(pairOf(text));
    out.texts = std::move(texts);
    return out;
}

std::optional<Prefilter> prefilterFor(std::u16string_view pattern, bool ignoreCase, bool multiline) {
    const Scalars p = scalarsOf(pattern);
    auto items = PatternShape(p).topLevel();
    if (!items) return std::nullopt;
    Prefilter filter;
    filter.lead = leadOf(p, ignoreCase);
    filter.checks = checksOf(p, ignoreCase);
    filter.multiline = multiline;
    constexpr std::size_t tooCommon = 61;
    // Each occurrence of the near set costs a try at every start of its window.
    std::size_t nearCost = unbounded, tailCost = tooCommon;
    std::size_t offsetMin = 0, offsetMax = 0;
    for (std::size_t k = 0; k < items->size(); ++k) {
        Span& item = (*items)[k];
        // The longest run of pieces from here that each match one of a few texts matches one of their joins:
        // texts of two units or more are far rarer than any one character.
        // A run may end in a piece that only begins with one of its texts.
        std::optional<std::vector<std::u16string>> texts = item.words ? item.words : item.prefixWords;
        for (std::size_t m = k + 1; texts && item.words && m < items->size(); ++m) {
            const Span& next = (*items)[m];
            const auto& nextWords = next.words ? next.words : next.prefixWords;
            if (!nextWords) break;
            auto longer = joinedWords(*texts, *nextWords);
            if (!longer) break;
            texts = std::move(longer);
            if (!next.words) break;
        }
        // Texts of one unit may stand among longer ones when they are rare characters without case.
        const auto rareSingle = [&](const std::u16string& text) {
            if (text.size() != 1) return text.size() >= 2;
            const char16_t c = text[0];
            return !u_isalnum(c) && !u_isUWhiteSpace(c) && !(c >= 0xD800 && c <= 0xDFFF) &&
                   !u_hasBinaryProperty(c, UCHAR_CASED) && !u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEFOLDED);
        };
        if (texts && offsetMax != unbounded && std::ranges::all_of(*texts, rareSingle) &&
            std::ranges::any_of(*texts, [](const std::u16string& text) { return text.size() >= 2; })) {
            // A character of a set is tried at every start of its window; a text only where it stands whole.
            std::size_t cost = 0;
            for (const auto& text : *texts) cost += text.size() <= 2 ? 1 : 0;
            cost = std::max<std::size_t>(cost, 1);
            if (cost < tooCommon && cost * (offsetMax - offsetMin + 1) < nearCost)
                if (auto words = wordsFor(*texts, ignoreCase)) {
                    nearCost = cost * (offsetMax - offsetMin + 1);
                    filter.near.reset();
                    filter.nearWords = std::move(words);
                    filter.minOffset = offsetMin;
                    filter.maxOffset = offsetMax;
                }
        }
        if (item.first && item.min >= 1) {
            icu::UnicodeSet set = *item.first;
            if (ignoreCase) {
                set.closeOver(USET_CASE_INSENSITIVE);
                set.removeAllStrings();
            }
            const bool usable = !set.isEmpty() && set.getRangeEnd(set.getRangeCount() - 1) <= 0xFFFF &&
                                (!ignoreCase || isSafeWithoutCase(set));
            const std::size_t cost = usable ? expectedFrequency(set) : tooCommon;
            if (cost < tooCommon && offsetMax != unbounded && cost * (offsetMax - offsetMin + 1) < nearCost) {
                nearCost = cost * (offsetMax - offsetMin + 1);
                filter.nearWords.reset();
                filter.near = bitsOf(set);
                filter.minOffset = offsetMin;
                filter.maxOffset = offsetMax;
            }
            if (cost < tailCost || (cost < tooCommon && cost == tailCost && offsetMin > filter.tailOffset)) {
                tailCost = cost;
                filter.tail = bitsOf(set);
                filter.tailOffset = offsetMin;
            }
        }
        offsetMin = addLengths(offsetMin, item.min);
        offsetMax = addLengths(offsetMax, item.max);
        if (offsetMin == unbounded) break;
    }
    if (!filter.near && !filter.nearWords && !filter.tail) return std::nullopt;
    return filter;
}

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::u16string, std::shared_ptr<const JSRegex::Compiled>> entries;  // null: rejected
    std::vector<std::u16string> rejected;
};

Cache& cache() {
    static Cache* instance = new Cache;  // lives to the very end: static expressions may outlive main()
    return *instance;
}

bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

bool contains(std::string_view flags, char flag) {
    return flags.find(flag) != std::string_view::npos;
}

// A parsed JavaScript replacement template.
struct Template {
    enum class Kind { literal, group, twoDigits, match, before, after };
    struct Part {
        Kind kind;
        std::u16string text;
        int value = 0;
    };
    std::vector<Part> parts;

    explicit Template(std::u16string_view t) {
        auto literal = [&](std::u16string_view s) {
            if (parts.empty() || parts.back().kind != Kind::literal) parts.push_back({Kind::literal, {}});
            parts.back().text += s;
        };
        auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
        for (std::size_t i = 0; i < t.size();) {
            const char16_t c = t[i];
            if (c != u'$' || i + 1 >= t.size()) {
                literal(t.substr(i, 1));
                ++i;
                continue;
            }
            const char16_t next = t[i + 1];
            if (next == u'$') {
                literal(u"$");
                i += 2;
            } else if (next == u'&') {
                parts.push_back({Kind::match, {}});
                i += 2;
            } else if (next == u'`') {
                parts.push_back({Kind::before, {}});
                i += 2;
            } else if (next == u'\'') {
                parts.push_back({Kind::after, {}});
                i += 2;
            } else if (digit(next)) {
                if (i + 2 < t.size() && digit(t[i + 2])) {
                    parts.push_back({Kind::twoDigits, {}, (next - u'0') * 10 + (t[i + 2] - u'0')});
                    i += 3;
                } else {
                    parts.push_back({Kind::group, {}, next - u'0'});
                    i += 2;
                }
            } else {
                literal(u"$");
                ++i;
            }
        }
    }

    void expand(const JSRegex::Match& m, std::u16string& out) const {
        const auto groups = static_cast<int>(m.groupCount());
        for (const Part& part : parts) {
            switch (part.kind) {
                case Kind::literal:
                    out += part.text;
                    break;
                case Kind::group:
                    if (part.value >= 1 && part.value <= groups)
                        out += m.group(static_cast<std::size_t>(part.value));
                    else
                        out += u"$" + utf16(std::to_string(part.value));
                    break;
                case Kind::twoDigits:
                    if (part.value >= 1 && part.value <= groups) {
                        out += m.group(static_cast<std::size_t>(part.value));
                    } else if (part.value >= 10 && part.value / 10 <= groups) {
                        out += m.group(static_cast<std::size_t>(part.value / 10));
                        out += static_cast<char16_t>(u'0' + part.value % 10);
                    } else {
                        out += u'$';
                        out += static_cast<char16_t>(u'0' + part.value / 10);
                        out += static_cast<char16_t>(u'0' + part.value % 10);
                    }
                    break;
                case Kind::match:
                    out += m.text();
                    break;
                case Kind::before:
                    out += m.source().substr(0, m.start());
                    break;
                case Kind::after:
                    out += m.source().substr(m.end());
                    break;
            }
        }
    }
};

}  // namespace

std::u16string JSRegex::translate(std::u16string_view pattern, bool multiline) {
    const Scalars p = scalarsOf(pattern);
    std::u16string out;
    out.reserve(pattern.size() * 2);
    for (std::size_t i = 0; i < p.size();) {
        const char32_t c = p[i];
        switch (c) {
            case U'\\':
                if (i + 1 < p.size()) {
                    auto [text, consumed] = translateEscape(p, i);
                    out += text;
                    i += consumed;
                } else {
                    out += u"\\\\";
                    ++i;
                }
                continue;
            case U'[': {
                auto [text, consumed] = translateClass(p, i);
                out += text;
                i += consumed;
                continue;
            }
            case U'.':
                out += u"[^\\n\\r\\u2028\\u2029]";
                break;
            case U'^':
                out += multiline ? u"(?:^|(?<=[\\n\\r\\u2028\\u2029]))" : u"^";
                break;
            case U'$':
                out += multiline ? u"(?=[\\n\\r\\u2028\\u2029]|(?![\\s\\S]))" : u"(?![\\s\\S])";
                break;
            case U'{':
                if (auto end = quantifierEnd(p, i)) {
                    for (std::size_t k = i; k <= *end; ++k) out.push_back(static_cast<char16_t>(p[k]));
                    i = *end + 1;
                    continue;
                }
                out += u"\\{";
                break;
            case U'}':
                out += u"\\}";
                break;
            default:
                appendCodePoint(out, c);
                break;
        }
        ++i;
    }
    return out;
}

JSRegex::JSRegex(std::u16string_view pattern, std::string_view flags) : isGlobal_(contains(flags, 'g')) {
    std::u16string key = utf16(flags);
    key += u'/';
    key += pattern;
    Cache& c = cache();
    {
        std::lock_guard lock(c.mutex);
        if (auto it = c.entries.find(key); it != c.entries.end()) {
            pattern_ = it->second;
            return;
        }
    }
    const std::u16string icuPattern = translate(pattern, contains(flags, 'm'));
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const uint32_t options = contains(flags, 'i') ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString(false, icuPattern.data(), static_cast<int32_t>(icuPattern.size())), options, parseError,
        status));
    std::shared_ptr<const Compiled> value;
    if (U_SUCCESS(status) && compiled) {
        value = std::make_shared<const Compiled>(
            Compiled{std::move(compiled), prefilterFor(pattern, contains(flags, 'i'), contains(flags, 'm'))});
    } else {
        Log::app.error("Typography pattern rejected by ICU ({}): {}", u_errorName(status), utf8(key));
    }
    std::lock_guard lock(c.mutex);
    const bool inserted = c.entries.insert_or_assign(key, value).second;
    if (!value && inserted) c.rejected.push_back(key);
    pattern_ = std::move(value);
}

std::vector<std::u16string> JSRegex::rejectedKeys() {
    std::lock_guard lock(cache().mutex);
    return cache().rejected;
}

JSRegex::Scan JSRegex::scan() {
    return currentScan();
}

JSRegex::Scan JSRegex::setScan(Scan widest) {
    const Scan scan = std::min(widest, widestScan());
    scanWidth.store(static_cast<int>(scan), std::memory_order_relaxed);
    return scan;
}

std::size_t JSRegex::cacheSize() {
    std::lock_guard lock(cache().mutex);
    return cache().entries.size();
}

std::u16string_view JSRegex::Match::group(std::size_t n) const {
    const auto r = range(n);
    if (!r) return {};
    return source_.substr(r->first, r->second - r->first);
}

std::optional<std::pair<std::size_t, std::size_t>> JSRegex::Match::range(std::size_t n) const {
    if (2 * n + 1 >= bounds_.size() || bounds_[2 * n] < 0) return std::nullopt;
    return std::pair{static_cast<std::size_t>(bounds_[2 * n]), static_cast<std::size_t>(bounds_[2 * n + 1])};
}

namespace {

// The matchers of this thread's searches, kept while a reuse scope is open.
struct MatcherPool {
    int scopes = 0;
    std::unordered_map<const JSRegex::Compiled*, std::unique_ptr<icu::RegexMatcher>> idle;
};

thread_local MatcherPool matcherPool;

// A search's matcher: taken from the pool when one waits there, given back after a search that did not fail.
// A search nested in another of the same expression (from a replacement) finds the slot empty and makes its own.
struct MatcherLease {
    const JSRegex::Compiled* compiled;
    std::unique_ptr<icu::RegexMatcher> matcher;
    bool failed = false;

    bool take(const icu::UnicodeString& input) {
        if (matcherPool.scopes == 0) return false;
        const auto it = matcherPool.idle.find(compiled);
        if (it == matcherPool.idle.end() || !it->second) return false;
        matcher = std::move(it->second);
        matcher->reset(input);
        return true;
    }

    ~MatcherLease() {
        if (!matcher || failed || matcherPool.scopes == 0) return;
        // The matcher must not keep the searched text, which dies with the search.
        static const icu::UnicodeString nothing;
        matcher->reset(nothing);
        auto& slot = matcherPool.idle[compiled];
        if (!slot) slot = std::move(matcher);
    }
};

}  // namespace

JSRegex::ReuseScope::ReuseScope() {
    ++matcherPool.scopes;
}

JSRegex::ReuseScope::~ReuseScope() {
    if (--matcherPool.scopes == 0) matcherPool.idle.clear();
}

template <class Visit>
bool JSRegex::forEachMatch(std::u16string_view text, bool all, Visit&& visit) const {
    if (!pattern_) return true;
    UErrorCode status = U_ZERO_ERROR;
    // Most expressions find no candidate in most texts: the text is handed to ICU and the matcher made only
    // once one is needed. The text outlives the lease, which lets the matcher go.
    std::optional<icu::UnicodeString> input;
    MatcherLease lease{pattern_.get(), nullptr};
    std::unique_ptr<icu::RegexMatcher>& matcher = lease.matcher;
    int32_t groups = 0;
    const auto ready = [&] {
        if (matcher) return true;
        input.emplace(false, text.data(), static_cast<int32_t>(text.size()));
        if (lease.take(*input)) {
            groups = matcher->groupCount();
            return true;
        }
        matcher.reset(pattern_->pattern->matcher(*input, status));
        if (matcher && U_SUCCESS(status)) matcher->setTimeLimit(matchTimeLimit, status);
        lease.failed = U_FAILURE(status) || !matcher;
        if (lease.failed) return false;
        groups = matcher->groupCount();
        return true;
    };
    const auto emit = [&] {
        Match m;
        m.source_ = text;
        m.bounds_.resize(static_cast<std::size_t>(groups + 1) * 2);
        for (int32_t g = 0; g <= groups; ++g) {
            m.bounds_[2 * g] = matcher->start(g, status);
            m.bounds_[2 * g + 1] = matcher->end(g, status);
        }
        visit(m);
    };
    const auto failed = [&] {
        Log::app.error("Typography pattern search stopped ({})", u_errorName(status));
        lease.failed = true;
        return false;
    };

    const Prefilter* filter = pattern_->prefilter ? &*pattern_->prefilter : nullptr;
    std::size_t lastStart = text.size();  // no match starts after this
    if (filter && filter->tail) {
        const std::size_t at = filter->tail->endOfLast(text);
        if (at == 0 || at - 1 < filter->tailOffset) return true;
        lastStart = at - 1 - filter->tailOffset;
    }

    // Every match holds a character of the near set at a bounded offset from its start, so only the starts
    // near each such character are tried, in increasing order: the first that matches is the leftmost
    // match, as a search would find it.
    std::size_t from = 0;
    if (filter && (filter->near || filter->nearWords)) {
        std::size_t next = 0;   // no match may start before this: the previous match ended here
        std::size_t tried = 0;  // every start below this has been tried
        std::size_t attempts = 0;
        bool common = false;
        const auto fits = [&](std::size_t start) {
            std::size_t basic = start;  // the units from the start up to here are not surrogates
            for (const auto& [offset, set] : filter->checks) {
                const std::size_t at = start + offset;
                if (at >= text.size()) return false;
                for (; basic < at; ++basic)
                    if (text[basic] >= 0xD800 && text[basic] <= 0xDFFF) return true;
                if (!set.has(text[at])) return false;
            }
            return true;
        };
        const auto nextNear = [&](std::size_t from) {
            return filter->near ? filter->near->next(text, from) : filter->nearWords->next(text, from);
        };
        for (std::size_t at = nextNear(filter->minOffset); at < text.size(); at = nextNear(at + 1)) {
            const std::size_t high = std::min(at - filter->minOffset, lastStart);
            const std::size_t low = std::max({at >= filter->maxOffset ? at - filter->maxOffset : 0, next, tried});
            if (low > lastStart) break;
            for (std::size_t start = low; start <= high; ++start) {
                if (start > 0 && !(filter->multiline && isLineTerminator(text[start - 1])) &&
                    ((filter->lead && !filter->lead->has(text[start])) || !fits(start)))
                    continue;
                if (!ready()) return false;
                ++attempts;
                const bool found = matcher->lookingAt(static_cast<int64_t>(start), status);
                if (U_FAILURE(status)) return failed();
                if (!found) continue;
                emit();
                if (!all) return true;
                next = static_cast<std::size_t>(matcher->end(status));
                break;
            }
            tried = std::max(tried, high + 1);
            // The character is common in this text: the ordinary search is cheaper from here on.
            if (attempts > 64 && attempts > at) {
                common = true;
                break;
            }
        }
        if (!common) return true;
        from = std::max(next, tried);
    }
    if (from > lastStart) return true;

    if (!ready()) return false;
    for (bool found = matcher->find(static_cast<int64_t>(from), status); found && U_SUCCESS(status);
         found = matcher->find(status)) {
        emit();
        if (!all) break;
    }
    if (U_FAILURE(status)) return failed();
    return true;
}

bool JSRegex::test(std::u16string_view text) const {
    return firstMatch(text).has_value();
}

std::optional<JSRegex::Match> JSRegex::firstMatch(std::u16string_view text) const {
    std::optional<Match> found;
    if (!forEachMatch(text, false, [&](const Match& m) { found = m; })) return std::nullopt;
    return found;
}

std::vector<JSRegex::Match> JSRegex::matches(std::u16string_view text) const {
    std::vector<Match> found;
    if (!forEachMatch(text, true, [&](const Match& m) { found.push_back(m); })) return {};
    return found;
}

bool JSRegex::replaceInto(std::u16string_view text, const std::function<std::u16string(const Match&)>& replacement,
                          std::u16string& out) const {
    std::size_t last = 0;
    bool any = false;
    const bool complete = forEachMatch(text, isGlobal_, [&](const Match& m) {
        if (!any) out.reserve(text.size());
        any = true;
        out += text.substr(last, m.start() - last);
        out += replacement(m);
        last = m.end();
    });
    // A search that gave up leaves the text as it was rather than half replaced.
    if (!any || !complete) return false;
    out += text.substr(last);
    return true;
}

bool JSRegex::replaceInto(std::u16string_view text, std::u16string_view replacementTemplate,
                          std::u16string& out) const {
    // Most searches find nothing: the template is read at the first match.
    std::optional<Template> parsed;
    return replaceInto(
        text,
        [&](const Match& m) {
            if (!parsed) parsed.emplace(replacementTemplate);
            std::u16string expanded;
            parsed->expand(m, expanded);
            return expanded;
        },
        out);
}

std::u16string JSRegex::replace(std::u16string_view text,
                                const std::function<std::u16string(const Match&)>& replacement) const {
    std::u16string out;
    if (!replaceInto(text, replacement, out)) return std::u16string(text);
    return out;
}

std::u16string JSRegex::replace(std::u16string_view text, std::u16string_view replacementTemplate) const {
    std::u16string out;
    if (!replaceInto(text, replacementTemplate, out)) return std::u16string(text);
    return out;
}

std::u16string JSRegex::replaceOwned(std::u16string&& text,
                                     const std::function<std::u16string(const Match&)>& replacement) const {
    std::u16string out;
    if (!replaceInto(text, replacement, out)) return std::move(text);
    return out;
}

std::u16string JSRegex::replaceOwned(std::u16string&& text, std::u16string_view replacementTemplate) const {
    std::u16string out;
    if (!replaceInto(text, replacementTemplate, out)) return std::move(text);
    return out;
}

}  // namespace tekstush
