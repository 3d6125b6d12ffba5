#include "Core/Autocorrect/SpellingIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

namespace tekstush {

namespace {

// A bucket entry: the group id in the low bits and a few more bits of the text's hash above them, so
// that texts sharing a bucket rarely share an entry.
constexpr unsigned groupBits = 22;
constexpr std::uint32_t groupMask = (1u << groupBits) - 1;
constexpr std::size_t maximumGroups = std::size_t{1} << groupBits;

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// The distinct hashes of the texts left by deleting up to `deletions` characters of `prefix`.
struct Deletions {
    std::array<std::uint64_t, 64> hashes{};
    std::size_t count = 0;

    Deletions(std::u16string_view prefix, int deletions) {
        const std::size_t n = prefix.size();
        const auto add = [&](std::size_t skipA, std::size_t skipB) {
            std::uint64_t h = 0xcbf29ce484222325ULL;
            for (std::size_t i = 0; i < n; ++i) {
                if (i == skipA || i == skipB) continue;
                h = (h ^ prefix[i]) * 0x100000001b3ULL;
            }
            hashes[count++] = mix(h);
        };
        const std::size_t none = n;
        add(none, none);
        if (deletions >= 1)
            for (std::size_t a = 0; a < n; ++a) add(a, none);
        if (deletions >= 2)
            for (std::size_t a = 0; a < n; ++a)
                for (std::size_t b = a + 1; b < n; ++b) add(a, b);
        std::sort(hashes.begin(), hashes.begin() + static_cast<std::ptrdiff_t>(count));
        count = static_cast<std::size_t>(
            std::unique(hashes.begin(), hashes.begin() + static_cast<std::ptrdiff_t>(count)) - hashes.begin());
    }
};

char16_t foldedCharacter(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= u'А' && c <= u'Я') return static_cast<char16_t>(c + 32);
    if (c == u'ё' || c == u'Ё') return u'е';
    if (c >= u'Ѐ' && c <= u'Џ') return static_cast<char16_t>(c + 80);
    return c;
}

bool isLowercaseForm(std::u16string_view word) {
    return std::none_of(word.begin(), word.end(), [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'А' && c <= u'Я') || (c >= u'Ѐ' && c <= u'Џ');
    });
}

// The optimal-string-alignment table of a query (its columns) against a candidate (its rows), carried on
// row by row, so that the words of one prefix group share the rows of their common beginning.
class Alignment {
public:
    Alignment(std::u16string_view query, int limit) : query_(query), limit_(limit) {
        for (std::size_t j = 0; j <= query.size(); ++j) previous_[j] = static_cast<int>(j);
    }

    // Adds the rows of the candidate's letters up to `end`; false as soon as no alignment can stay
    // within the limit.
    bool extend(std::u16string_view candidate, std::size_t end) {
        const std::size_t m = query_.size();
        for (std::size_t i = rows_ + 1; i <= end; ++i) {
            current_[0] = static_cast<int>(i);
            int rowBest = current_[0];
            const char16_t c = candidate[i - 1];
            for (std::size_t j = 1; j <= m; ++j) {
                const int cost = c == query_[j - 1] ? 0 : 1;
                int best = std::min({previous_[j] + 1, current_[j - 1] + 1, previous_[j - 1] + cost});
                if (i > 1 && j > 1 && c == query_[j - 2] && candidate[i - 2] == query_[j - 1])
                    best = std::min(best, before_[j - 2] + 1);
                current_[j] = best;
                rowBest = std::min(rowBest, best);
            }
            std::swap(before_, previous_);
            std::swap(previous_, current_);
            beforeBest_ = previousBest_;
            previousBest_ = rowBest;
            rows_ = i;
            // A swap reads two rows back: both last rows over the limit end every alignment.
            if (previousBest_ > limit_ && beforeBest_ > limit_) return false;
        }
        return true;
    }

    int distance() const { return previous_[query_.size()]; }

private:
    using Row = std::array<int, SpellingIndex::maximumWordLength + 1>;
    std::u16string_view query_;
    int limit_;
    Row before_{}, previous_{}, current_{};
    int beforeBest_ = std::numeric_limits<int>::max(), previousBest_ = 0;
    std::size_t rows_ = 0;
};

// The alignment table of a query against words in sorted order, row by row, keeping the rows of the
// letters a word shares with the word before: the words of one prefix group mostly begin alike
// (работа, работал, работала), and a beginning too far from the query rules out every word that shares it.
class Rows {
public:
    Rows(std::u16string_view query, int limit) : query_(query), limit_(limit) {
        for (std::size_t j = 0; j <= query.size(); ++j) rows_[0][j] = static_cast<int>(j);
        best_[0] = 0;
    }

    // Forgets the words before: the next one shares nothing with them.
    void reset() {
        word_ = {};
        valid_ = 0;
        dead_ = 0;
    }

    // The distance of the word, or `limit` + 1 once it must exceed it; only the shared rows are kept
    // when `needed` is false.
    int distance(std::u16string_view word, bool needed) {
        std::size_t common = 0;
        const std::size_t most = std::min({word.size(), word_.size(), valid_});
        while (common < most && word[common] == word_[common]) ++common;
        if (dead_ != 0 && common >= dead_) {
            // A beginning the word shares with the one before is already too far from the query.
            word_ = word;
            valid_ = common;
            return limit_ + 1;
        }
        dead_ = 0;
        word_ = word;
        valid_ = common;
        if (!needed) return limit_ + 1;
        const std::size_t m = query_.size();
        for (std::size_t i = common + 1; i <= word.size(); ++i) {
            const Row& previous = rows_[i - 1];
            Row& current = rows_[i];
            current[0] = static_cast<int>(i);
            int rowBest = current[0];
            const char16_t c = word[i - 1];
            for (std::size_t j = 1; j <= m; ++j) {
                const int cost = c == query_[j - 1] ? 0 : 1;
                int best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
                if (i > 1 && j > 1 && c == query_[j - 2] && word[i - 2] == query_[j - 1])
                    best = std::min(best, rows_[i - 2][j - 2] + 1);
                current[j] = best;
                rowBest = std::min(rowBest, best);
            }
            best_[i] = rowBest;
            valid_ = i;
            // A swap reads two rows back: both last rows over the limit end every alignment.
            if (rowBest > limit_ && best_[i - 1] > limit_ && i > 1) {
                dead_ = i;
                return limit_ + 1;
            }
        }
        return std::min(rows_[word.size()][m], limit_ + 1);
    }

private:
    using Row = std::array<int, SpellingIndex::maximumWordLength + 1>;
    std::u16string_view query_;
    int limit_;
    std::array<Row, SpellingIndex::maximumWordLength + 1> rows_{};
    std::array<int, SpellingIndex::maximumWordLength + 1> best_{};
    std::u16string_view word_;
    std::size_t valid_ = 0, dead_ = 0;
};

}  // namespace

// The tables of a built index, which its views point into.
struct SpellingIndex::Owned {
    std::u16string folded, written;
    std::vector<std::uint32_t> wordStart, writtenIds, writtenStart, groupStart, bucketStart, bucketGroups;
    std::vector<float> frequency;
    std::uint64_t bucketMask = 0;
};

std::u16string SpellingIndex::folded(std::u16string_view word) {
    std::u16string out(word);
    for (char16_t& c : out) c = foldedCharacter(c);
    return out;
}

int SpellingIndex::boundedDistance(std::u16string_view a, std::u16string_view b, int limit) {
    const std::size_t n = a.size(), m = b.size();
    if (static_cast<int>(n > m ? n - m : m - n) > limit || n > maximumWordLength || m > maximumWordLength)
        return limit + 1;
    Alignment alignment(a, limit);
    if (!alignment.extend(b, m)) return limit + 1;
    return std::min(alignment.distance(), limit + 1);
}

SpellingIndex SpellingIndex::build(std::span<const Entry> entries, std::stop_token stop) {
    // Looked at every so many words: often enough to end within milliseconds, rarely enough to cost nothing.
    constexpr std::size_t stopStride = 1 << 14;
    const auto stopped = [&stop](std::size_t i) { return i % stopStride == 0 && stop.stop_requested(); };
    // Every folded word in one buffer, sorted through its ids: no allocation per word.
    std::u16string all;
    std::vector<std::uint32_t> start, ids;
    std::size_t units = 0;
    for (const Entry& entry : entries) units += entry.word.size();
    all.reserve(units);
    start.reserve(entries.size() + 1);
    ids.reserve(entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        if (stopped(i)) return SpellingIndex{};
        const std::u16string_view word = entries[i].word;
        start.push_back(static_cast<std::uint32_t>(all.size()));
        if (word.empty() || word.size() > maximumWordLength || word.find(u' ') != std::u16string_view::npos) continue;
        ids.push_back(i);
        for (const char16_t c : word) all.push_back(foldedCharacter(c));
    }
    start.push_back(static_cast<std::uint32_t>(all.size()));
    const auto foldedEntry = [&](std::uint32_t i) {
        return std::u16string_view(all).substr(start[i], start[i + 1] - start[i]);
    };
    // The sort of a million words is the longest single step: it is left by an exception, its order unused.
    struct Stopped {};
    std::size_t comparisons = 0;
    try {
        std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (stopped(++comparisons)) throw Stopped{};
            return foldedEntry(a) < foldedEntry(b);
        });
    } catch (const Stopped&) {
        return SpellingIndex{};
    }

    auto owned = std::make_shared<Owned>();
    Owned& o = *owned;
    o.wordStart.reserve(ids.size() + 1);
    o.frequency.reserve(ids.size());
    o.folded.reserve(all.size());
    for (std::size_t i = 0, words = 0; i < ids.size(); ++words) {
        if (stopped(words)) return SpellingIndex{};
        const std::u16string_view key = foldedEntry(ids[i]);
        std::size_t end = i + 1;
        while (end < ids.size() && foldedEntry(ids[end]) == key) ++end;
        // The best-known written form: the most frequent, a lower-case one before a capitalised one.
        const Entry* best = &entries[ids[i]];
        float frequency = best->frequency;
        for (std::size_t k = i + 1; k < end; ++k) {
            const Entry& other = entries[ids[k]];
            frequency = std::max(frequency, other.frequency);
            const bool lower = isLowercaseForm(other.word), bestLower = isLowercaseForm(best->word);
            if ((lower && !bestLower) || (lower == bestLower && other.frequency > best->frequency)) best = &other;
        }
        const auto id = static_cast<std::uint32_t>(o.frequency.size());
        o.wordStart.push_back(static_cast<std::uint32_t>(o.folded.size()));
        o.folded += key;
        o.frequency.push_back(frequency);
        if (best->word != key) {
            o.writtenIds.push_back(id);
            o.writtenStart.push_back(static_cast<std::uint32_t>(o.written.size()));
            o.written += best->word;
        }
        i = end;
    }
    o.wordStart.push_back(static_cast<std::uint32_t>(o.folded.size()));
    o.writtenStart.push_back(static_cast<std::uint32_t>(o.written.size()));
    o.folded.shrink_to_fit();
    all = {};
    start = {};
    ids = {};

    const std::size_t words = o.wordStart.size() - 1;
    const auto foldedWord = [&o](std::size_t id) {
        return std::u16string_view(o.folded).substr(o.wordStart[id], o.wordStart[id + 1] - o.wordStart[id]);
    };
    for (std::uint32_t id = 0; id < words; ++id) {
        const std::u16string_view prefix = foldedWord(id).substr(0, prefixLength);
        if (id == 0 || prefix != foldedWord(id - 1).substr(0, prefixLength)) o.groupStart.push_back(id);
    }
    o.groupStart.push_back(static_cast<std::uint32_t>(words));
    const std::size_t groups = o.groupStart.size() - 1;
    if (groups >= maximumGroups) return SpellingIndex{};

    const auto prefixOf = [&](std::size_t group) { return foldedWord(o.groupStart[group]).substr(0, prefixLength); };
    // About four texts a bucket: the tags tell them apart, and the offsets stay small.
    const std::size_t buckets = std::bit_ceil(std::max<std::size_t>(groups * 4, 1));
    o.bucketMask = buckets - 1;
    o.bucketStart.assign(buckets + 1, 0);
    // Each group's texts once: their buckets counted, kept with the entry each becomes, then placed.
    std::vector<std::uint32_t> bucketOf, entryOf;
    constexpr std::size_t mostTexts = 1 + prefixLength + prefixLength * (prefixLength - 1) / 2;
    bucketOf.reserve(groups * mostTexts);
    entryOf.reserve(groups * mostTexts);
    for (std::size_t g = 0; g < groups; ++g) {
        if (stopped(g)) return SpellingIndex{};
        const Deletions d(prefixOf(g), maximumDistance);
        for (std::size_t k = 0; k < d.count; ++k) {
            const std::uint64_t h = d.hashes[k];
            const auto bucket = static_cast<std::uint32_t>(h & o.bucketMask);
            const auto tag = static_cast<std::uint32_t>(h >> (64 - (32 - groupBits))) << groupBits;
            ++o.bucketStart[bucket + 1];
            bucketOf.push_back(bucket);
            entryOf.push_back(tag | static_cast<std::uint32_t>(g));
        }
    }
    std::partial_sum(o.bucketStart.begin(), o.bucketStart.end(), o.bucketStart.begin());
    o.bucketGroups.resize(bucketOf.size());
    std::vector<std::uint32_t> fill(o.bucketStart.begin(), o.bucketStart.end() - 1);
    for (std::size_t i = 0; i < bucketOf.size(); ++i) o.bucketGroups[fill[bucketOf[i]]++] = entryOf[i];
    SpellingIndex index;
    index.adopt(std::move(owned));
    return index;
}

void SpellingIndex::adopt(std::shared_ptr<const Owned> owned) {
    folded_ = owned->folded;
    wordStart_ = owned->wordStart;
    frequency_ = owned->frequency;
    writtenIds_ = owned->writtenIds;
    writtenStart_ = owned->writtenStart;
    written_ = owned->written;
    groupStart_ = owned->groupStart;
    bucketStart_ = owned->bucketStart;
    bucketGroups_ = owned->bucketGroups;
    bucketMask_ = owned->bucketMask;
    storage_ = std::move(owned);
}

std::u16string_view SpellingIndex::foldedWord(std::uint32_t id) const {
    return std::u16string_view(folded_).substr(wordStart_[id], wordStart_[id + 1] - wordStart_[id]);
}

std::u16string SpellingIndex::writtenWord(std::uint32_t id) const {
    const auto found = std::lower_bound(writtenIds_.begin(), writtenIds_.end(), id);
    if (found == writtenIds_.end() || *found != id) return std::u16string(foldedWord(id));
    const std::size_t k = static_cast<std::size_t>(found - writtenIds_.begin());
    return std::u16string(written_.substr(writtenStart_[k], writtenStart_[k + 1] - writtenStart_[k]));
}

std::vector<SpellingIndex::Candidate> SpellingIndex::candidates(std::u16string_view word, int distance) const {
    std::vector<Candidate> out;
    distance = std::clamp(distance, 0, maximumDistance);
    if (groupStart_.empty() || word.empty() || word.size() > maximumWordLength) return out;
    const std::u16string key = folded(word);
    const Deletions d(std::u16string_view(key).substr(0, prefixLength), distance);
    std::vector<std::uint32_t> groups;
    for (std::size_t k = 0; k < d.count; ++k) {
        const std::uint64_t h = d.hashes[k];
        const auto tag = static_cast<std::uint32_t>(h >> (64 - (32 - groupBits))) << groupBits;
        const std::size_t bucket = h & bucketMask_;
        for (std::uint32_t i = bucketStart_[bucket]; i < bucketStart_[bucket + 1]; ++i)
            if ((bucketGroups_[i] & ~groupMask) == tag) groups.push_back(bucketGroups_[i] & groupMask);
    }
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    Rows rows(key, distance);
    for (const std::uint32_t g : groups) {
        rows.reset();
        for (std::uint32_t id = groupStart_[g]; id < groupStart_[g + 1]; ++id) {
            const std::u16string_view candidate = foldedWord(id);
            const bool fits = candidate.size() <= key.size() + static_cast<std::size_t>(distance) &&
                              key.size() <= candidate.size() + static_cast<std::size_t>(distance);
            // Too long or too short a word still has a beginning that longer or shorter ones share.
            const int found = rows.distance(candidate, fits);
            if (fits && found <= distance) out.push_back({writtenWord(id), frequency_[id], found});
        }
    }
    return out;
}

const float* SpellingIndex::frequency(std::u16string_view word) const {
    const std::u16string key = folded(word);
    std::size_t lo = 0, hi = size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (foldedWord(static_cast<std::uint32_t>(mid)) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < size() && foldedWord(static_cast<std::uint32_t>(lo)) == key) return &frequency_[lo];
    return nullptr;
}

std::size_t SpellingIndex::memoryBytes() const {
    return folded_.size() * 2 + written_.size() * 2 +
           4 * (wordStart_.size() + frequency_.size() + writtenIds_.size() + writtenStart_.size() + groupStart_.size() +
                bucketStart_.size() + bucketGroups_.size());
}

// MARK: The compact form

namespace {

template <class T>
void appendTable(std::string& out, std::span<const T> table) {
    out.append(reinterpret_cast<const char*>(table.data()), table.size_bytes());
}

std::uint64_t padded8(std::uint64_t bytes) {
    return (bytes + 7) & ~std::uint64_t{7};
}

}  // namespace

SpellingIndex::Lengths SpellingIndex::lengths() const {
    return {static_cast<std::uint32_t>(wordStart_.size()),
            static_cast<std::uint32_t>(frequency_.size()),
            static_cast<std::uint32_t>(writtenIds_.size()),
            static_cast<std::uint32_t>(writtenStart_.size()),
            static_cast<std::uint32_t>(groupStart_.size()),
            static_cast<std::uint32_t>(bucketStart_.size()),
            static_cast<std::uint32_t>(bucketGroups_.size()),
            static_cast<std::uint32_t>(folded_.size()),
            static_cast<std::uint32_t>(written_.size()),
            0,
            bucketMask_};
}

std::string SpellingIndex::compact() const {
    std::string out;
    out.reserve(memoryBytes() + 8);
    appendTable(out, wordStart_);
    appendTable(out, frequency_);
    appendTable(out, writtenIds_);
    appendTable(out, writtenStart_);
    appendTable(out, groupStart_);
    appendTable(out, bucketStart_);
    appendTable(out, bucketGroups_);
    appendTable(out, std::span<const char16_t>(folded_));
    appendTable(out, std::span<const char16_t>(written_));
    out.resize(padded8(out.size()), '\0');
    return out;
}

std::optional<std::size_t> SpellingIndex::compactBytes(const Lengths& n) {
    const bool empty = n.wordStart == 0 && n.frequency == 0 && n.writtenIds == 0 && n.writtenStart == 0 &&
                       n.groupStart == 0 && n.bucketStart == 0 && n.bucketGroups == 0 && n.folded == 0 &&
                       n.written == 0 && n.bucketMask == 0;
    // The tables of a built index fit one another: a word more start than words, a group and bucket end more.
    const bool consistent = n.wordStart == n.frequency + 1 && n.writtenStart == n.writtenIds + 1 &&
                            n.writtenIds <= n.frequency && n.groupStart >= 1 && n.groupStart <= n.wordStart &&
                            n.bucketMask < (std::uint64_t{1} << 32) && std::has_single_bit(n.bucketMask + 1) &&
                            n.bucketStart == n.bucketMask + 2;
    if (!empty && !consistent) return std::nullopt;
    const std::uint64_t values = std::uint64_t{n.wordStart} + n.frequency + n.writtenIds + n.writtenStart +
                                 n.groupStart + n.bucketStart + n.bucketGroups;
    return static_cast<std::size_t>(padded8(4 * values + 2 * (std::uint64_t{n.folded} + n.written)));
}

SpellingIndex SpellingIndex::fromCompact(const Lengths& n, std::string_view bytes, std::shared_ptr<const void> owner) {
    const char* at = bytes.data();
    const auto take = [&at]<class T>(std::span<const T>& table, std::uint32_t count) {
        table = {reinterpret_cast<const T*>(at), count};
        at += std::size_t{count} * sizeof(T);
    };
    SpellingIndex index;
    if (n.wordStart == 0) return index;
    take(index.wordStart_, n.wordStart);
    take(index.frequency_, n.frequency);
    take(index.writtenIds_, n.writtenIds);
    take(index.writtenStart_, n.writtenStart);
    take(index.groupStart_, n.groupStart);
    take(index.bucketStart_, n.bucketStart);
    take(index.bucketGroups_, n.bucketGroups);
    index.folded_ = {reinterpret_cast<const char16_t*>(at), n.folded};
    index.written_ = {reinterpret_cast<const char16_t*>(at) + n.folded, n.written};
    index.bucketMask_ = n.bucketMask;
    index.storage_ = std::move(owner);
    return index;
}

}  // namespace tekstush
