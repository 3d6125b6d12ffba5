/*
 * Builds flat lookup tables from a list of stems and endings and uses them to spell a word typed
 * with е with its ё. The constructor makes the tables on the heap, compact() writes them out as
 * bytes, and mapped() points the same spans into such a file, so the look-up runs alike on both.
 * load() hashes the list before anything else, and that hash ties a copy to its list. storage_
 * keeps alive the memory that the spans in tables_ point to.
 */
#include "Core/Autocorrect/YoDictionary.h"

#include "Core/Foundation/CompactFile.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Resources.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Characters.h"

#include <unicode/uchar.h>

#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace tekstush {

namespace {

constexpr std::size_t maximumListBytes = 32 * 1024 * 1024;
// A copy can be larger than its list: it holds the stems again as keys, each endings field twice
// and the slots besides.
constexpr std::uint64_t maximumYoCopyBytes = 256u << 20;

std::u16string withoutYo(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c == u'ё')
            c = u'е';
        else if (c == u'Ё')
            c = u'Е';
    }
    return out;
}

bool beginsUppercase(std::u16string_view text) {
    return !text.empty() && u_isupper(static_cast<UChar32>(codePointAt(text, 0)));
}

constexpr std::uint32_t noYoKey = 0;

// FNV-1a over the key's units, spread so that its low bits pick the slot.
std::uint64_t yoKeyHash(std::u16string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char16_t unit : key) h = (h ^ unit) * 0x100000001b3ULL;
    return h ^ (h >> 32);
}

// Stems, endings and typed words must all be folded alike to meet: "Ёлк" and "ёлк" both become
// "елк".
std::u16string yoFolded(std::u16string_view text) {
    return lowercased(withoutYo(text));
}

// Owns the memory behind a heap-built dictionary. The spans in tables_ point into these buffers,
// so they must not change once the constructor is done.
struct YoHeapTables {
    std::vector<std::uint32_t> slots, keyEnds, entryEnds, entryParts;
    std::u16string text;
};

std::uint32_t yoTextEnd(const std::u16string& text) {
    return static_cast<std::uint32_t>(text.size());
}

}  // namespace

// One pass groups the lines by folded stem, then the groups are laid end to end. The views in Line
// point into the list, which has to live only until the constructor returns, since the texts are
// copied.
YoDictionary::YoDictionary(std::u16string_view list) {
    // The tables count in 32 bits, and folding may lengthen a text threefold: a list past a few hundred
    // megabytes, far beyond what is read from a file, is left empty.
    if (list.size() > std::numeric_limits<std::uint32_t>::max() / 8) return;
    struct Line {
        std::u16string_view stem, endings;
    };
    std::vector<std::u16string> keys;
    std::vector<std::vector<Line>> lines;
    // From a folded stem to its index in both keys and lines. Stems that fold alike share one key
    // and keep the list's order, in which yoForm() tries them.
    std::unordered_map<std::u16string, std::uint32_t> numbers;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(u'\n', start);
        if (end == std::u16string_view::npos) end = list.size();
        const std::u16string_view line = list.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() == u'#') continue;
        // Without a tab, substr(0, npos) takes the whole line as the stem, and the endings stay
        // empty.
        const std::size_t tab = line.find(u'\t');
        const std::u16string_view stem = line.substr(0, tab);
        if (stem.empty()) continue;
        const std::u16string_view endings =
            tab == std::u16string_view::npos ? std::u16string_view{} : line.substr(tab + 1);
        auto [at, added] = numbers.try_emplace(yoFolded(stem), static_cast<std::uint32_t>(keys.size()));
        if (added) {
            keys.push_back(at->first);
            lines.emplace_back();
        }
        lines[at->second].push_back({stem, endings});
    }

    auto heap = std::make_shared<YoHeapTables>();
    // All keys come before any entry, so the first entry begins where the last key ends; entry()
    // counts on this.
    for (const std::u16string& key : keys) {
        heap->text += key;
        heap->keyEnds.push_back(yoTextEnd(heap->text));
    }
    // A running total over the keys: key k owns the entries from entryEnds[k - 1] up to, but not
    // including, entryEnds[k].
    std::uint32_t entries = 0;
    for (const std::vector<Line>& entriesOfKey : lines) {
        // With a single line of stem "ёлк" and endings "а|и", the text becomes "елк", "ёлк",
        // "а|и", "а|и" without gaps, keyEnds is {3}, entryParts is {6, 9, 12} and entryEnds is
        // {1}.
        for (const Line& line : entriesOfKey) {
            heap->text += line.stem;
            heap->entryParts.push_back(yoTextEnd(heap->text));
            heap->text += line.endings;
            heap->entryParts.push_back(yoTextEnd(heap->text));
            // Each alternative folded apart: folding is not bound to keep "|" where it was.
            for (std::size_t from = 0;;) {
                // At the last alternative bar is npos, and bar - from still exceeds what remains,
                // so substr() stops at the end of the field.
                const std::size_t bar = line.endings.find(u'|', from);
                heap->text += yoFolded(line.endings.substr(from, bar - from));
                if (bar == std::u16string_view::npos) break;
                heap->text += u'|';
                from = bar + 1;
            }
            heap->entryParts.push_back(yoTextEnd(heap->text));
        }
        entries += static_cast<std::uint32_t>(entriesOfKey.size());
        heap->entryEnds.push_back(entries);
    }
    if (!keys.empty()) {
        // A power of two lets a mask stand in for the remainder, and doubling keeps at least half
        // the slots free, which keeps probes short. Three keys give 6, rounded up to 8 slots and a
        // mask of 7.
        heap->slots.assign(std::bit_ceil(2 * keys.size()), noYoKey);
        const std::size_t mask = heap->slots.size() - 1;
        for (std::uint32_t k = 0; k < keys.size(); ++k) {
            std::size_t slot = yoKeyHash(keys[k]) & mask;
            while (heap->slots[slot] != noYoKey) slot = (slot + 1) & mask;
            heap->slots[slot] = k + 1;
        }
    }
    // Shrinking may move the buffers, so it has to come before tables_ takes spans of them.
    heap->text.shrink_to_fit();
    heap->entryParts.shrink_to_fit();
    tables_ = {heap->slots, heap->keyEnds, heap->entryEnds, heap->entryParts, heap->text};
    // Moving the pointer leaves the tables where they are, so the spans stay valid; copies of the
    // dictionary share the same storage.
    storage_ = std::move(heap);
}

// Probes linearly from the hash's slot, as the constructor did when placing the keys, so a free
// slot proves that the key is absent. The argument must already be folded.
std::optional<std::uint32_t> YoDictionary::key(std::u16string_view wanted) const {
    const std::span<const std::uint32_t> slots = tables_.slots;
    // The mask works only for a power of two; a default-constructed dictionary has no slots at
    // all.
    if (slots.empty() || !std::has_single_bit(slots.size())) return std::nullopt;
    const std::size_t mask = slots.size() - 1;
    std::size_t slot = yoKeyHash(wanted) & mask;
    // Counting the probes ends the search even in a table that has no free slot.
    for (std::size_t probes = 0; probes < slots.size(); ++probes, slot = (slot + 1) & mask) {
        if (slots[slot] == noYoKey) return std::nullopt;
        const std::uint32_t k = slots[slot] - 1;
        if (k >= tables_.keyEnds.size()) return std::nullopt;
        const std::uint32_t begin = k == 0 ? 0 : tables_.keyEnds[k - 1], end = tables_.keyEnds[k];
        if (begin > end || end > tables_.text.size()) return std::nullopt;
        if (tables_.text.substr(begin, end - begin) == wanted) return k;
    }
    return std::nullopt;
}

// An entry stores only its three ends; it begins where the previous entry's folded field ends.
// Entry 2 thus begins at parts[5] and has its ends in parts[6], parts[7] and parts[8].
std::optional<YoDictionary::Entry> YoDictionary::entry(std::uint32_t number) const {
    const std::span<const std::uint32_t> parts = tables_.entryParts;
    // Dividing the size, rather than multiplying the number, also leaves out an incomplete triple
    // at the end.
    if (number >= parts.size() / 3) return std::nullopt;
    const std::uint32_t begin =
        number == 0 ? (tables_.keyEnds.empty() ? 0 : tables_.keyEnds.back()) : parts[3 * number - 1];
    const std::uint32_t stemEnd = parts[3 * number], endingsEnd = parts[3 * number + 1], end = parts[3 * number + 2];
    if (begin > stemEnd || stemEnd > endingsEnd || endingsEnd > end || end > tables_.text.size()) return std::nullopt;
    const std::u16string_view text = tables_.text;
    return Entry{text.substr(begin, stemEnd - begin), text.substr(stemEnd, endingsEnd - stemEnd),
                 text.substr(endingsEnd, end - endingsEnd)};
}

// Tries the whole word as a stem, then one character less each time, and asks that the rest equal
// a folded ending. With stem "ёлк" and endings "а|и", "елка" is no key, but "елк" is, the rest "а"
// matches the first alternative, and the result is "ёлка". The longest stem with a fitting ending
// wins.
std::optional<std::u16string> YoDictionary::yoForm(std::u16string_view word) const {
    if (word.find_first_of(u"ёЁ") != std::u16string_view::npos) return std::nullopt;
    if (word.find_first_of(u"еЕ") == std::u16string_view::npos) return std::nullopt;
    if (empty()) return std::nullopt;
    const std::vector<std::u16string_view> typed = characters(word);
    const std::u16string lower = lowercased(word);
    const std::vector<std::u16string_view> lowerCharacters = characters(lower);
    // The loop measures prefixes of the lower-cased word by the typed word's character count, so
    // the two must match one to one.
    if (typed.size() != lowerCharacters.size()) return std::nullopt;
    const bool typedCapital = beginsUppercase(word);

    for (std::size_t length = typed.size(); length >= 1; --length) {
        // The length counts characters, while substr() needs UTF-16 units, hence the end of the
        // stem's last character as an offset into lower.
        const std::size_t split = static_cast<std::size_t>(lowerCharacters[length - 1].data() +
                                                           lowerCharacters[length - 1].size() - lower.data());
        const auto found = key(std::u16string_view(lower).substr(0, split));
        if (!found || *found >= tables_.entryEnds.size()) continue;
        const std::u16string_view rest = std::u16string_view(lower).substr(split);
        const std::uint32_t first = *found == 0 ? 0 : tables_.entryEnds[*found - 1];
        const std::uint32_t last = tables_.entryEnds[*found];
        for (std::uint32_t number = first; number < last; ++number) {
            const auto e = entry(number);
            // An entry out of bounds ends the search under this key only; shorter stems are still
            // tried.
            if (!e) break;
            if (beginsUppercase(e->stem) && !typedCapital) continue;
            std::optional<std::u16string> form;
            // With an empty field only the bare stem counts, so any remaining letters rule the
            // entry out.
            if (e->endings.empty()) {
                if (rest.empty()) form = std::u16string(e->stem);
            } else {
                // The field and its folded twin hold as many alternatives, in the same order.
                std::u16string_view endings = e->endings, foldedEndings = e->folded;
                while (true) {
                    const std::size_t bar = endings.find(u'|'), foldedBar = foldedEndings.find(u'|');
                    // The comparison uses the folded alternative, while the result takes the one
                    // at the same place in the unfolded field, which has the ё. An empty
                    // alternative matches an empty rest.
                    if (foldedEndings.substr(0, foldedBar) == rest) {
                        form = std::u16string(e->stem) + std::u16string(endings.substr(0, bar));
                        break;
                    }
                    if (bar == std::u16string_view::npos || foldedBar == std::u16string_view::npos) break;
                    endings.remove_prefix(bar + 1);
                    foldedEndings.remove_prefix(foldedBar + 1);
                }
            }
            // The first matching entry decides: if its form cannot take the typed case, the answer
            // is nothing and no further entry is tried.
            if (form) return applyingCase(typed, *form);
        }
    }
    return std::nullopt;
}

// Gives each character of the form the case of the typed one at the same place, overriding the
// list's own case: typed "ЕЛКА" with the form "ёлка" gives "ЁЛКА". Different character counts
// cannot be paired and give nothing.
std::optional<std::u16string> YoDictionary::applyingCase(std::span<const std::u16string_view> typed,
                                                         std::u16string_view form) {
    const std::vector<std::u16string_view> formCharacters = characters(form);
    if (formCharacters.size() != typed.size()) return std::nullopt;
    std::u16string out;
    out.reserve(form.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const std::u16string converted =
            beginsUppercase(typed[i]) ? uppercased(formCharacters[i]) : lowercased(formCharacters[i]);
        // Where changing the case would turn one character into several, the form's own character
        // is kept, so the count stays the same.
        out += characters(converted).size() == 1 ? std::u16string_view(converted) : formCharacters[i];
    }
    return out;
}

// MARK: The compact copy

namespace {

// The header, then the tables in the order Tables lists them. In the processor's byte order, which the header tells.
// The magic's last byte is the version: a change of the layout or of the key hash changes it.
struct YoListHeader {
    char magic[8];
    std::uint32_t byteOrder;
    std::uint32_t reserved;
    std::uint64_t sources;  // the hash of the list's bytes
    std::uint64_t bodyBytes;
    std::uint64_t bodyHash;
    std::uint32_t slots, keys, entries, textUnits;
};
// The body follows the header directly, so a multiple of 8 keeps the 32-bit tables aligned within
// the file. The 16-bit text comes last and needs no padding.
static_assert(sizeof(YoListHeader) % 8 == 0);
constexpr char yoListMagic[8] = {'T', 'K', 'Y', 'O', 'L', 'S', '\0', '\1'};
constexpr std::uint32_t yoByteOrderMark = 0x01020304;

// The header holds counts of elements, with two tables per key and three numbers per entry. 8
// slots, 3 keys, 4 entries and 20 text units make 4 * (8 + 6 + 12) + 2 * 20 = 144 bytes. The
// counts are widened first so that the sum cannot wrap in 32 bits.
std::uint64_t yoListBodyBytes(const YoListHeader& header) {
    return 4 * (std::uint64_t{header.slots} + 2 * std::uint64_t{header.keys} + 3 * std::uint64_t{header.entries}) +
           2 * std::uint64_t{header.textUnits};
}

template <class T>
void appendTable(std::string& out, std::span<const T> values) {
    out.append(reinterpret_cast<const char*>(values.data()), values.size_bytes());
}

// Advances the offset past the table, so the calls must follow the order in which compact()
// appended them. Nothing is checked here; the caller has to compare the sizes first.
template <class T>
std::span<const T> mappedTable(std::string_view bytes, std::uint64_t& offset, std::uint32_t count) {
    const std::span<const T> table(reinterpret_cast<const T*>(bytes.data() + offset), count);
    offset += table.size_bytes();
    return table;
}

}  // namespace

std::string YoDictionary::compact(std::uint64_t sources) const {
    YoListHeader header{};
    std::memcpy(header.magic, yoListMagic, sizeof yoListMagic);
    header.byteOrder = yoByteOrderMark;
    header.sources = sources;
    header.slots = static_cast<std::uint32_t>(tables_.slots.size());
    header.keys = static_cast<std::uint32_t>(tables_.keyEnds.size());
    header.entries = static_cast<std::uint32_t>(tables_.entryParts.size() / 3);
    header.textUnits = static_cast<std::uint32_t>(tables_.text.size());
    // Space for the header is set aside first and filled in last, because the body's size and hash
    // are known only once the tables are appended.
    std::string out(sizeof header, '\0');
    appendTable(out, tables_.slots);
    appendTable(out, tables_.keyEnds);
    appendTable(out, tables_.entryEnds);
    appendTable(out, tables_.entryParts);
    appendTable(out, std::span<const char16_t>(tables_.text));
    header.bodyBytes = out.size() - sizeof header;
    header.bodyHash = contentHash(std::string_view(out).substr(sizeof header));
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

std::optional<YoDictionary> YoDictionary::mapped(const std::filesystem::path& path, std::uint64_t sources) {
    // All that is checked comes from reading the file: the mapping itself is left untouched until a look-up.
    YoListHeader header;
    // The callback also copies the header out for the code below, and turns away a copy of another
    // version, byte order or list, or one whose counts disagree with its stated size.
    auto file = mapCompactFile(path, maximumYoCopyBytes, sizeof header,
                               [&](std::string_view bytes) -> std::optional<std::uint64_t> {
                                   std::memcpy(&header, bytes.data(), sizeof header);
                                   if (std::memcmp(header.magic, yoListMagic, sizeof yoListMagic) != 0 ||
                                       header.byteOrder != yoByteOrderMark || header.sources != sources ||
                                       yoListBodyBytes(header) != header.bodyBytes)
                                       return std::nullopt;
                                   return header.bodyHash;
                               });
    // The spans below are cut by the header's counts alone, so the file must be exactly as long as
    // these say.
    if (!file || file->bytes().size() != sizeof header + header.bodyBytes) return std::nullopt;
    auto shared = std::make_shared<const MappedFile>(std::move(*file));
    const std::string_view bytes = shared->bytes();
    std::uint64_t offset = sizeof header;
    YoDictionary dictionary;
    dictionary.tables_.slots = mappedTable<std::uint32_t>(bytes, offset, header.slots);
    dictionary.tables_.keyEnds = mappedTable<std::uint32_t>(bytes, offset, header.keys);
    dictionary.tables_.entryEnds = mappedTable<std::uint32_t>(bytes, offset, header.keys);
    dictionary.tables_.entryParts = mappedTable<std::uint32_t>(bytes, offset, 3 * header.entries);
    const auto text = mappedTable<char16_t>(bytes, offset, header.textUnits);
    dictionary.tables_.text = {text.data(), text.size()};
    // Sharing ownership keeps the mapping alive as long as any copy of the dictionary uses it.
    dictionary.storage_ = std::move(shared);
    dictionary.mapped_ = true;
    return dictionary;
}

std::optional<YoDictionary> YoDictionary::read(const std::filesystem::path& list) {
    const auto text =
        readResourceText(list, maximumListBytes, Log::autocorrect, list.filename().string(), "its ё rule is off");
    if (!text) return std::nullopt;
    return YoDictionary(*text);
}

YoDictionary YoDictionary::load(const std::filesystem::path& list, const std::filesystem::path& compact) {
    const auto sources = fileContentHash(list, maximumListBytes);
    // A list that cannot be hashed cannot be read either: the reading logs why.
    if (!sources) return read(list).value_or(YoDictionary{});
    // If no dictionary comes of this, an empty one stands in, whose yoForm() finds nothing.
    return mappedOrBuilt(
               compact, Log::autocorrect, list.filename().string(), [&] { return mapped(compact, *sources); },
               [&] { return read(list); }, [&](const YoDictionary& built) { return built.compact(*sources); })
        .value_or(YoDictionary{});
}

// Parses the list onto the heap at each call and neither uses nor writes a compact copy.
YoDictionary YoDictionary::resource(std::string_view name) {
    return read(resourceFile(std::string(name) + ".txt")).value_or(YoDictionary{});
}

const YoDictionary& YoDictionary::bundled() {
    // Set up once, so a list changed on disk is not noticed until the next run.
    static const auto& dictionary = keptForTheRun(load(resourceFile("YoWords.txt"), cacheFolder() / "YoWords.compact"));
    return dictionary;
}

const YoDictionary& YoDictionary::homographs() {
    static const auto& dictionary =
        keptForTheRun(load(resourceFile("YoHomographs.txt"), cacheFolder() / "YoHomographs.compact"));
    return dictionary;
}

}  // namespace tekstush
