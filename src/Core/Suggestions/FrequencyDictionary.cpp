/*
 * Turns a front-coded word list into one table per language and answers prefix and weight queries
 * on it by binary search. Source text goes line by line through the decoder into owned buffers;
 * those tables can be written as one binary block and later mapped back without parsing. Either
 * way the tables are only views, and the dictionary holds the buffers or the mapping they point
 * into for as long as it lives. The searches rely on entries arriving sorted by folded key in code
 * point order, since nothing here sorts them.
 */
#include "Core/Suggestions/FrequencyDictionary.h"

#include "Core/Foundation/CompactFile.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Resources.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"
#include "Core/Suggestions/SuggestionText.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace tekstush {
namespace {

constexpr std::size_t maximumFileBytes = 64u << 20;

// UTF-16 code units order surrogates below U+E000-U+FFFF; lifting them restores code point order.
char32_t orderUnit(char16_t u) {
    // U+FFFD becomes 0xF7FD, while the surrogate 0xD83D that starts U+1F600 becomes 0xF83D, so the
    // larger code point now compares larger. Units below 0xD800 need no change.
    if (u >= 0xE000) return u - 0x800;
    if (u >= 0xD800) return u + 0x2000;
    return u;
}

// The weight of the value after the last space, or none when it is no number or gives no positive weight.
std::optional<float> parseWeight(std::string_view text) {
    // from_chars takes no leading plus, so one is dropped here. "+-3" keeps its plus and therefore
    // fails below.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "8x" and an empty text are both rejected.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // The file holds logarithms in steps of an eighth: 8 gives 2, 16 gives 4 and -8 gives 0.5. A
    // value such as -2000 comes to zero as a float and is refused by the next check.
    const auto weight = static_cast<float>(std::exp2(value * 0.125));
    if (!std::isfinite(weight) || weight <= 0) return std::nullopt;
    return weight;
}

// The words of a section, each written as the number of characters it shares with the word before and
// the rest of it.
class Decoder {
public:
    // Needed at each header, so that the first line of a section can share nothing with the last
    // word of the section before. The boundaries may stay stale, as they are not read while
    // `simple_` is true.
    void reset() {
        word_.clear();
        simple_ = true;
    }

    // The weight of the line's entry, whose word is then `word()`; none for a malformed line, which
    // leaves the word before in place.
    std::optional<float> decode(std::string_view line) {
        // The last space separates the weight, so the word itself may contain spaces. After "0walk
        // 80", the line "4ing 64" keeps four characters, gives "walking" and returns 2^8 = 256.
        const std::size_t space = line.rfind(' ');
        if (space == std::string_view::npos) return std::nullopt;
        // Every check that can fail comes before `word_` is touched; this keeps the word before
        // intact for the next line.
        const auto weight = parseWeight(line.substr(space + 1));
        if (!weight) return std::nullopt;
        const std::string_view bytes = line.substr(0, space);
        head_.clear();
        if (!appendUtf16(head_, bytes)) head_ = utf16(bytes);
        // The run of numeric characters (of any script) must be plain ASCII digits.
        std::size_t digitsEnd = 0;
        bool ascii = true;
        while (digitsEnd < head_.size()) {
            const char16_t unit = head_[digitsEnd];
            if (unit < 0x80) {
                // The only ASCII characters with a numeric value are the digits.
                if (unit < u'0' || unit > u'9') break;
                ++digitsEnd;
                continue;
            }
            std::size_t next = digitsEnd;
            const char32_t c = codePointAt(head_, digitsEnd, &next);
            if (u_getNumericValue(static_cast<UChar32>(c)) == U_NO_NUMERIC_VALUE) break;
            // The run goes on past such a character so that the line is rejected as a whole.
            // Stopping here would read "3²x" as three shared characters followed by "²x".
            ascii = false;
            digitsEnd = next;
        }
        // Six digits keep the count at 999999 or less, so the sum below cannot overflow.
        if (digitsEnd == 0 || !ascii || digitsEnd > 6) return std::nullopt;
        std::size_t shared = 0;
        for (std::size_t i = 0; i < digitsEnd; ++i) shared = shared * 10 + (head_[i] - u'0');
        // A line cannot share more characters than the word before has. The boundaries hold one
        // entry more than there are characters, hence the minus one.
        if (shared > (simple_ ? word_.size() : boundaries_.size() - 1)) return std::nullopt;
        // The count is in characters but the cut is in units. With boundaries 0, 2, 3, sharing one
        // character keeps two units.
        word_.resize(simple_ ? shared : boundaries_[shared]);
        word_.append(head_, digitsEnd);
        // Checked on the joined word, because the appended part can change how its units group
        // into characters. Simple words skip building the boundaries.
        simple_ = unitsAreCharacters(word_);
        if (!simple_) {
            boundaries_.assign(1, 0);
            for (std::u16string_view c : characters(word_))
                boundaries_.push_back(static_cast<std::size_t>(c.data() - word_.data()) + c.size());
        }
        return weight;
    }

    const std::u16string& word() const { return word_; }

private:
    std::u16string word_, head_;
    // Whether each unit of the word is a character; if not, the offset after each of its characters.
    bool simple_ = true;
    std::vector<std::size_t> boundaries_{0};
};

// How many lines the section whose header ends at `from` holds at most: up to the next header.
std::size_t sectionLines(std::string_view text, std::size_t from) {
    // Comments and blank lines are counted too, so this is an upper bound, good only for reserving
    // memory. In "0a 8\n1b 8\n@ru" one line break lies before the next header's, and the added one
    // covers the last line: two.
    const std::size_t end = std::min(text.find("\n@", from), text.size());
    return static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from),
                                               text.begin() + static_cast<std::ptrdiff_t>(end), '\n')) +
           1;
}

}  // namespace

// The first differing unit decides, and a text that is the start of another sorts before it. The
// table searches need this same order, so it must match the order of the source file.
bool codePointLess(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return orderUnit(a[i]) < orderUnit(b[i]);
    return a.size() < b.size();
}

// The tables parsed from the text, which the views of a parsed dictionary point into.
struct FrequencyDictionary::Owned {
    struct Text {
        std::u16string keyText, wordText;
        std::vector<std::uint32_t> keyEnds, wordEnds;
        std::vector<float> weights;

        void add(std::u16string_view key, std::u16string_view word, float weight) {
            // The ends are 32-bit offsets. An entry that would pass their range is dropped before
            // anything is appended, which keeps the two texts and three arrays in step.
            constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
            if (key.size() > most - keyText.size() || word.size() > most - wordText.size()) return;
            keyText += key;
            wordText += word;
            keyEnds.push_back(static_cast<std::uint32_t>(keyText.size()));
            wordEnds.push_back(static_cast<std::uint32_t>(wordText.size()));
            weights.push_back(weight);
        }
        // The view points into these buffers, so it must be taken only once they have stopped
        // growing and moving.
        Table view() const { return {keyText, wordText, keyEnds, wordEnds, weights}; }
    };
    std::map<LayoutLanguage, Text> tables;
};

namespace {

// The first entry of `table` from `lo` on whose key is not below `value`.
std::size_t lowerBound(const FrequencyDictionary::Table& table, std::size_t lo, std::u16string_view value) {
    // Entries before `lo` are below the value and those from `hi` on are not. When every key is
    // below it, the result is the table's size.
    std::size_t hi = table.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (codePointLess(table.key(mid), value))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

FrequencyDictionary::Table::Range FrequencyDictionary::Table::range(std::u16string_view prefix) const {
    const std::size_t lo = lowerBound(*this, 0, prefix);
    std::u16string bound(prefix);
    // The highest code point closes the range after ordinary keys that begin with the prefix. With
    // keys "wale", "walk", "walking", "wall", the prefix "walk" gives 1 to 3. An empty prefix
    // starts at 0 and takes in the whole table.
    appendCodePoint(bound, 0x10FFFF);
    return {lo, std::max(lo, lowerBound(*this, lo, bound))};
}

float FrequencyDictionary::Table::weight(std::u16string_view key) const {
    float sum = 0;
    // Several words can fold to one key and then lie side by side; two such entries weighing 2 and
    // 4 give 6.
    for (std::size_t i = lowerBound(*this, 0, key); i < size() && this->key(i) == key; ++i) sum += weights[i];
    return sum;
}

FrequencyDictionary FrequencyDictionary::parse(std::string_view text) {
    auto owned = std::make_shared<Owned>();
    std::optional<LayoutLanguage> language;
    bool inSection = false;  // entry lines before the first header are decoded and dropped
    Owned::Text current;
    Decoder decoder;
    decoder.reset();
    const auto store = [&] {
        // A later section for the same language replaces the earlier table instead of extending
        // it, unless the later one has no entries.
        if (language && !current.weights.empty()) owned->tables[*language] = std::move(current);
        current = Owned::Text{};
    };
    const std::string_view all = text;
    while (!text.empty()) {
        // The last line may lack a line break; both uses of min cover that case.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '@') {
            store();
            const std::string_view name = line.substr(1);
            // Any other name leaves no language, and the entries under it are decoded but not
            // kept.
            language = name == "en"   ? std::optional(LayoutLanguage::english)
                       : name == "ru" ? std::optional(LayoutLanguage::russian)
                                      : std::nullopt;
            inSection = true;
            decoder.reset();
            if (language) {
                // The header line has already been removed from `text`, so the difference in sizes
                // is the offset just after it.
                const std::size_t lines = sectionLines(all, all.size() - text.size());
                current.keyEnds.reserve(lines);
                current.wordEnds.reserve(lines);
                current.weights.reserve(lines);
            }
            continue;
        }
        // After a malformed line the next one builds on the last good word, as the decoder still
        // holds it.
        const auto weight = decoder.decode(line);
        if (!weight || !inSection || !language) continue;
        current.add(SuggestionText::fold(decoder.word()), decoder.word(), *weight);
    }
    store();
    FrequencyDictionary dictionary;
    // Views are taken only after the last store. The map's nodes stay where they are, and moving
    // the shared pointer below does not move the tables.
    for (const auto& [tableLanguage, table] : owned->tables) dictionary.tables_[tableLanguage] = table.view();
    dictionary.storage_ = std::move(owned);
    return dictionary;
}

// MARK: The compact form

namespace {

// The header with a record for each language (unused ones zero), then each table's key ends, word ends and
// weights (4 bytes each), its key text and word text (UTF-16 units), padded to 4 bytes. In the processor's byte
// order, which the header tells. The whole header is read from the file and the rest checked by its hash, so that
// loading touches none of the mapped tables' pages.
struct CompactTable {
    std::uint32_t language, entries, keyUnits, wordUnits;
};
struct CompactHeader {
    char magic[8];
    std::uint64_t sourceSize;
    std::int64_t sourceModified;
    std::uint32_t tableCount;
    std::uint32_t byteOrder;
    std::uint64_t bodyHash;
    // The array's length follows the list of languages, so adding one enlarges the header and
    // shifts where the tables begin.
    CompactTable tables[allLayoutLanguages.size()];
};
constexpr char compactMagic[8] = {'T', 'K', 'F', 'R', 'E', 'Q', '\0', '\2'};
// A processor of the opposite byte order reads this as 0x04030201, and the copy is then refused.
constexpr std::uint32_t byteOrderMark = 0x01020304;
constexpr std::uint64_t maximumCompactBytes = 256u << 20;

template <class T>
void appendBytes(std::string& out, const T* data, std::size_t count) {
    out.append(reinterpret_cast<const char*>(data), count * sizeof(T));
}

// Rounds up to a multiple of four: 78 becomes 80, and 80 stays.
std::uint64_t padded(std::uint64_t bytes) {
    return (bytes + 3) & ~std::uint64_t{3};
}

// Each entry takes 12 bytes and each unit 2. Three entries with 10 key units and 11 word units
// need 36 + 42 = 78, padded to 80. The 64-bit arithmetic keeps large counts from wrapping.
std::uint64_t tableBytes(const CompactTable& record) {
    return padded(12 * std::uint64_t{record.entries} + 2 * (std::uint64_t{record.keyUnits} + record.wordUnits));
}

}  // namespace

std::string FrequencyDictionary::compact(std::uint64_t size, std::int64_t modified) const {
    CompactHeader header{};
    std::memcpy(header.magic, compactMagic, sizeof compactMagic);
    header.sourceSize = size;
    header.sourceModified = modified;
    header.tableCount = static_cast<std::uint32_t>(std::min(tables_.size(), allLayoutLanguages.size()));
    header.byteOrder = byteOrderMark;
    // Room for the header is left first and filled last, because the body's hash is known only
    // when all tables are written.
    std::string out(sizeof header, '\0');
    std::uint32_t t = 0;
    for (const auto& [language, table] : tables_) {
        if (t == header.tableCount) break;
        header.tables[t++] = {static_cast<std::uint32_t>(language), static_cast<std::uint32_t>(table.size()),
                              static_cast<std::uint32_t>(table.keyText.size()),
                              static_cast<std::uint32_t>(table.wordText.size())};
        // These five blocks must stay in the order in which mapCompact computes its pointers. The
        // 4-byte arrays come before the 2-byte texts so that each is aligned.
        appendBytes(out, table.keyEnds.data(), table.keyEnds.size());
        appendBytes(out, table.wordEnds.data(), table.wordEnds.size());
        appendBytes(out, table.weights.data(), table.weights.size());
        appendBytes(out, table.keyText.data(), table.keyText.size());
        appendBytes(out, table.wordText.data(), table.wordText.size());
        // Keeps the next table's 4-byte arrays aligned even when this one has an odd number of
        // text units.
        out.resize(padded(out.size()), '\0');
    }
    header.bodyHash = contentHash(std::string_view(out).substr(sizeof header));
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

std::optional<FrequencyDictionary> FrequencyDictionary::mapCompact(const std::filesystem::path& path,
                                                                   std::uint64_t size, std::int64_t modified) {
    CompactHeader header;
    auto file = mapCompactFile(
        path, maximumCompactBytes, sizeof header, [&](std::string_view bytes) -> std::optional<std::uint64_t> {
            // Copied out because the loop below still needs the header after this check returns.
            // The table count is bounded here, before it is used as an index.
            std::memcpy(&header, bytes.data(), sizeof header);
            if (std::memcmp(header.magic, compactMagic, sizeof compactMagic) != 0 ||
                header.byteOrder != byteOrderMark || header.sourceSize != size || header.sourceModified != modified ||
                header.tableCount > allLayoutLanguages.size())
                return std::nullopt;
            return header.bodyHash;
        });
    if (!file) return std::nullopt;
    auto shared = std::make_shared<const MappedFile>(std::move(*file));
    const std::string_view bytes = shared->bytes();
    std::uint64_t offset = sizeof header;
    FrequencyDictionary dictionary;
    for (std::uint32_t t = 0; t < header.tableCount; ++t) {
        const CompactTable& record = header.tables[t];
        // A language outside the list, a table without entries or a language occurring twice makes
        // the whole copy unusable, not just that table.
        if (record.language >= allLayoutLanguages.size() || record.entries == 0) return std::nullopt;
        const auto language = static_cast<LayoutLanguage>(record.language);
        if (dictionary.tables_.contains(language)) return std::nullopt;
        const std::uint64_t need = tableBytes(record);
        // `offset` never exceeds the size, as it grows only after this check, so the subtraction
        // cannot wrap; adding `need` to it first could.
        if (bytes.size() - offset < need) return std::nullopt;
        const std::uint64_t n = record.entries;
        const char* at = bytes.data() + offset;
        Table table;
        table.keyEnds = {reinterpret_cast<const std::uint32_t*>(at), n};
        table.wordEnds = {reinterpret_cast<const std::uint32_t*>(at + 4 * n), n};
        table.weights = {reinterpret_cast<const float*>(at + 8 * n), n};
        table.keyText = {reinterpret_cast<const char16_t*>(at + 12 * n), record.keyUnits};
        table.wordText = {reinterpret_cast<const char16_t*>(at + 12 * n + 2 * std::uint64_t{record.keyUnits}),
                          record.wordUnits};
        dictionary.tables_[language] = table;
        offset += need;
    }
    // Bytes left over mean that the header does not describe this file, so it is refused.
    if (offset != bytes.size()) return std::nullopt;
    // The tables point straight into the mapping; holding it here keeps them valid, also in copies
    // of the dictionary.
    dictionary.storage_ = std::move(shared);
    dictionary.mapped_ = true;
    return dictionary;
}

const FrequencyDictionary& FrequencyDictionary::none() {
    static const FrequencyDictionary empty;
    return empty;
}

FrequencyDictionary FrequencyDictionary::loadFile(const std::filesystem::path& path) {
    const auto bytes = readResource(path, maximumFileBytes, Log::suggestions, "FrequencyDictionary.txt",
                                    "suggestions use the spell checker only");
    if (!bytes) return {};
    // The tables own copies of the text, so the bytes read can go when this returns.
    return parse(*bytes);
}

FrequencyDictionary FrequencyDictionary::loadFile(const std::filesystem::path& path,
                                                  const std::filesystem::path& compactPath) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The time is asked for only when the size was found. If either fails there is nothing to
    // stamp a copy with, and the file is parsed directly.
    const auto modified = error ? std::filesystem::file_time_type() : std::filesystem::last_write_time(path, error);
    if (error) return loadFile(path);
    const std::int64_t stamp = modified.time_since_epoch().count();
    ContentHash source;
    source.addValue(size);
    source.addValue(stamp);
    auto dictionary = mappedOrBuilt(
        compactPath, Log::suggestions, "FrequencyDictionary.txt", [&] { return mapCompact(compactPath, size, stamp); },
        [&]() -> std::optional<FrequencyDictionary> {
            auto parsed = loadFile(path);
            // An empty result counts as a failure, so that no compact copy is written for it.
            if (parsed.tables().empty()) return std::nullopt;
            return parsed;
        },
        [&](const FrequencyDictionary& parsed) { return parsed.compact(size, stamp); });
    // Nothing to read: no copy, no stamp.
    if (!dictionary) return {};
    // Set for a mapped and a freshly parsed dictionary alike, so both have the same fingerprint
    // for the same file.
    dictionary->sourceStamp_ = source.value();
    return std::move(*dictionary);
}

std::uint64_t FrequencyDictionary::fingerprint() const {
    // With a stamp this is immediate; without one every call hashes all the tables. The language
    // is included so that equal words under another language count as different.
    if (sourceStamp_) return *sourceStamp_;
    ContentHash hash;
    for (const auto& [language, table] : tables_) {
        hash.addValue(static_cast<std::uint32_t>(language));
        hash.addValue(table.size());
        hash.add(table.keyText);
        hash.add(table.wordText);
        hash.add(table.keyEnds.data(), table.keyEnds.size_bytes());
        hash.add(table.wordEnds.data(), table.wordEnds.size_bytes());
        hash.add(table.weights.data(), table.weights.size_bytes());
    }
    return hash.value();
}

const FrequencyDictionary& FrequencyDictionary::bundled() {
    // The static is initialized once, and threads that arrive meanwhile wait for it.
    static const auto& dictionary =
        keptForTheRun(loadFile(resourceFile("FrequencyDictionary.txt"), cacheFolder() / "FrequencyDictionary.compact"));
    return dictionary;
}

// The pointer is into this dictionary's own map, so it must not outlive the dictionary. It is null
// for a language without a table.
const FrequencyDictionary::Table* FrequencyDictionary::table(LayoutLanguage language) const {
    const auto it = tables_.find(language);
    return it == tables_.end() ? nullptr : &it->second;
}

}  // namespace tekstush
