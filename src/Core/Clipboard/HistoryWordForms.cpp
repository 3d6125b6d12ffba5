/*
 * Groups the words of each history item by lemma, so that a search word can be widened to the
 * other forms an item holds. `prepare` picks new or changed items on the main thread, the work
 * queue reads, hashes and indexes their text, and a task on the main queue puts the results into
 * the shared `State`. Its two tables mirror each other, item to lemmas and lemma to items, and
 * `State::add` and `State::remove` keep them in step. `holders`, `forms` and `term` read these
 * tables, so they find an item's forms once its batch has been applied.
 */
#include "Core/Clipboard/HistoryWordForms.h"

#include "Core/Foundation/Text.h"
#include "Core/Morphology/RussianMorphology.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace tekstush {
namespace {

// `searchableParts` cuts an item's text to this length and `indexWords` cuts the joined string
// once more, so the title and recognized text add forms only within what the text leaves free.
constexpr std::size_t maxCharacters = 20'000;
constexpr std::size_t languageScalars = 2'000;

bool isCombiningMark(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK)) != 0;
}
// Digits count, so "mp3" is one word in the index, although `WordForms::lemma` gives no lemma for
// such a query token. Marks count so that a letter written as base plus mark does not split its
// word.
bool isWordCharacter(char32_t c) {
    return isLetter(c) || isCombiningMark(c) || (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

}  // namespace

std::optional<std::u16string> MorphologyLemmatizer::lemma(std::u16string_view word, WordLanguage language) const {
    if (language == WordLanguage::english) return lowercased(word);
    // The first reading with a lemma wins, so for a word with several readings the order of the
    // dictionary decides.
    for (const auto& reading : RussianMorphology::bundled().readings(lowercased(word, "ru")))
        if (reading.lemma && !reading.lemma->empty()) return lowercased(*reading.lemma, "ru");
    return std::nullopt;
}

namespace WordForms {

WordLanguage language(std::u16string_view text) {
    std::size_t cyrillic = 0, latin = 0, scalars = 0;
    // The limit counts spaces, digits and signs too, not just the letters compared below.
    for (std::size_t i = 0; i < text.size() && scalars < languageScalars; ++scalars) {
        char32_t c = codePointAt(text, i, &i);
        if (c >= 0x400 && c <= 0x4FF)
            ++cyrillic;
        else if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))
            ++latin;
    }
    // A tie goes to Russian, also 0 against 0 as in "123". "iPhone чехол" has 6 Latin letters
    // against 5 Cyrillic ones and counts as English.
    return cyrillic < latin ? WordLanguage::english : WordLanguage::russian;
}

std::optional<std::u16string> lemma(const WordLemmatizer& lemmatizer, std::u16string_view word) {
    if (graphemeCount(word) <= 2) return std::nullopt;
    for (std::size_t i = 0; i < word.size();) {
        // One digit, space or hyphen is enough for no lemma, so a quoted phrase is searched just
        // as typed.
        char32_t c = codePointAt(word, i, &i);
        if (!isLetter(c) && !isCombiningMark(c)) return std::nullopt;
    }
    // The language comes from this word alone, while `indexWords` takes one language for the whole
    // text.
    auto found = lemmatizer.lemma(word, language(word));
    if (!found || found->empty()) return std::nullopt;
    // Small letters here and for the keys in `indexWords`, since the two are compared exactly when
    // a lemma is looked up.
    return lowercased(*found);
}

}  // namespace WordForms

namespace {

// The forms of `WordForms::index`; `verbatim` turns false when a word folds otherwise than its small letters.
std::map<std::u16string, std::set<std::u16string>> indexWords(const WordLemmatizer& lemmatizer,
                                                              std::u16string_view text, bool& verbatim) {
    // For "Кошка и кошки", with "кошка" as the lemma of both longer words, the result is one key
    // "кошка" with the forms "кошка" and "кошки"; "и" is too short.
    std::map<std::u16string, std::set<std::u16string>> out;
    verbatim = true;
    std::u16string_view head = graphemePrefix(text, maxCharacters);
    if (head.empty()) return out;
    const WordLanguage lang = WordForms::language(head);
    std::size_t i = 0;
    while (i < head.size()) {
        std::size_t start = i;
        char32_t c = codePointAt(head, i, &i);
        // A mark with no letter or digit before it does not start a word.
        if (!isWordCharacter(c) || isCombiningMark(c)) continue;
        std::size_t end = i;
        while (end < head.size()) {
            // `next` runs ahead and `end` follows only after a word character, so the word stops
            // before the one that ended it. "don't" gives "don" and "t", and the "t" is then
            // dropped as too short.
            std::size_t next = end;
            if (!isWordCharacter(codePointAt(head, next, &next))) break;
            end = next;
        }
        i = end;
        std::u16string_view word = head.substr(start, end - start);
        if (graphemeCount(word) <= 2) continue;
        auto found = lemmatizer.lemma(word, lang);
        if (!found || found->empty()) continue;
        std::u16string lower = lowercased(word);
        // One such word clears the flag for the whole item, because `verbatim` promises that every
        // folded form occurs in the folded text. Once it is false, the two folds are skipped.
        if (verbatim && fold(lower) != fold(word)) verbatim = false;
        out[lowercased(*found)].insert(std::move(lower));
    }
    return out;
}

}  // namespace

namespace WordForms {

std::map<std::u16string, std::set<std::u16string>> index(const WordLemmatizer& lemmatizer, std::u16string_view text) {
    bool verbatim = true;
    return indexWords(lemmatizer, text, verbatim);
}

HistorySearch::Query query(const WordLemmatizer& lemmatizer, std::u16string_view text) {
    HistorySearch::Query out;
    out.tokens = HistorySearch::tokens(text);
    // A token without a lemma still adds an empty entry, which keeps `lemmas[k]` the lemma of
    // `tokens[k]`.
    for (const auto& token : out.tokens) out.lemmas.push_back(lemma(lemmatizer, token));
    return out;
}

}  // namespace WordForms

HistoryWordForms::HistoryWordForms(std::shared_ptr<const WordLemmatizer> lemmatizer,
                                   std::shared_ptr<TaskQueue> mainQueue, std::shared_ptr<TaskQueue> workQueue)
    : lemmatizer_(std::move(lemmatizer)),
      mainQueue_(std::move(mainQueue)),
      workQueue_(std::move(workQueue)),
      state_(std::make_shared<State>()) {}

HistoryWordForms::~HistoryWordForms() = default;

namespace {

// At most three parts, kept without allocating: every keystroke of a search makes them for every item.
struct Parts {
    // These are views, so the `Searchable` and the `head` string they point into must outlive
    // them. `push_back` checks no bound; `searchableParts` adds at most three.
    std::array<std::u16string_view, 3> views;
    std::size_t count = 0;
    void push_back(std::u16string_view part) { views[count++] = part; }
    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
    std::u16string_view operator[](std::size_t k) const { return views[k]; }
    const std::u16string_view* begin() const { return views.data(); }
    const std::u16string_view* end() const { return views.data() + count; }
};

// What of an item the forms are taken from: copied cheaply, as texts are shared.
struct Searchable {
    UUID id;
    std::uint64_t version = 0;
    std::optional<ItemText> text;  // of a text item
    std::optional<std::u16string> title;
    std::optional<std::u16string> recognizedText;

    explicit Searchable(const ClipboardItem& item)
        : id(item.id), version(item.version), title(item.title), recognizedText(item.recognizedText) {
        if (item.isText()) text = item.text;
    }
};

// `head` keeps the part of a text still in its file that the forms take.
Parts searchableParts(const Searchable& item, std::u16string& head) {
    Parts parts;
    // A text still in its file is read only up to 80,000 units, and the view added below points
    // into the caller's `head`.
    if (item.text && !item.text->isRead()) {
        // Four units a character leave out only texts of very long graphemes.
        head = item.text->head(4 * maxCharacters);
        parts.push_back(graphemePrefix(head, maxCharacters));
    } else if (item.text) {
        parts.push_back(graphemePrefix(*item.text, maxCharacters));
    }
    if (item.title) parts.push_back(*item.title);
    if (item.recognizedText && !item.recognizedText->empty()) parts.push_back(*item.recognizedText);
    return parts;
}

std::u16string joined(const Parts& parts) {
    std::u16string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // The line break keeps the last word of one part from running into the first word of the
        // next.
        if (k != 0) out += u'\n';
        out += parts[k];
    }
    return out;
}

// The searchable text's hash, read eight bytes at a time: every search keystroke hashes every item.
std::size_t signatureOf(const Parts& parts) {
    // Four independent lanes, so that the multiplications overlap.
    std::uint64_t lanes[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                              0x27D4EB2F165667C5ull};
    // The multiplication carries differences only towards the higher bits; the shift brings them
    // back down, so that the next round spreads them again.
    auto mix = [](std::uint64_t& lane, std::uint64_t word) {
        lane = (lane ^ word) * 0xFF51AFD7ED558CCDull;
        lane ^= lane >> 29;
    };
    for (const auto part : parts) {
        std::size_t i = 0;
        // One round takes 16 units, four to a lane. Of 18 units the last two go to lanes 0 and 1
        // in the loop below.
        for (; i + 16 <= part.size(); i += 16) {
            std::uint64_t words[4];
            // Copied rather than read through a cast pointer, as the units need not be aligned for
            // 64-bit reads. The hash therefore depends on the machine's byte order.
            std::memcpy(words, part.data() + i, sizeof words);
            for (int lane = 0; lane < 4; ++lane) mix(lanes[lane], words[lane]);
        }
        for (; i < part.size(); ++i) mix(lanes[i & 3], part[i]);
        // The length marks where a part ends, so that "ab" with "c" hashes otherwise than "a" with
        // "bc".
        mix(lanes[0], part.size());
    }
    std::uint64_t hash = lanes[0];
    for (int lane = 1; lane < 4; ++lane) mix(hash, lanes[lane]);
    return static_cast<std::size_t>(hash);
}

}  // namespace

std::u16string HistoryWordForms::searchableText(const ClipboardItem& item) {
    std::u16string head;
    // The temporary `Searchable` lives until the end of this statement, by which time `joined` has
    // copied what the views show.
    return joined(searchableParts(Searchable(item), head));
}

void HistoryWordForms::State::add(const UUID& id, std::size_t signature, std::uint64_t version,
                                  std::map<std::u16string, Lemma> forms, bool verbatim) {
    // The old entry goes first, because its holders point into the forms that are about to be
    // replaced.
    if (const auto old = entries.find(id); old != entries.end()) remove(old);
    Entry& added = entries[id];
    added.signature = signature;
    added.version = version;
    added.forms = std::move(forms);
    added.verbatim = verbatim;
    // Pointers are taken only after the forms have moved into the entry. Both maps keep their
    // elements in place when others are added or removed, so the pointers hold until this entry is
    // removed.
    for (auto& [name, lemma] : added.forms) {
        auto& list = holders[name];
        lemma.slot = list.size();
        list.push_back({id, &lemma.forms, &lemma.folded, &added.version, verbatim});
    }
}

void HistoryWordForms::State::remove(std::unordered_map<UUID, Entry>::iterator entry) {
    // The stored slot spares a search through the list. With holders in slots 0, 1 and 2, removing
    // slot 0 moves the last one there, sets its slot to 0 and shortens the list to two.
    for (const auto& [lemma, held] : entry->second.forms) {
        const auto found = holders.find(lemma);
        if (found == holders.end()) continue;
        auto& list = found->second;
        // The last holder takes the removed one's slot.
        if (held.slot + 1 < list.size()) {
            list[held.slot] = list.back();
            entries.at(list[held.slot].id).forms.at(lemma).slot = held.slot;
        }
        list.pop_back();
        if (list.empty()) holders.erase(found);
    }
    entries.erase(entry);
}

void HistoryWordForms::prepare(const std::vector<ClipboardItem>& items) {
    // An item to read: its searchable text is made and hashed on the work queue, where a text still in its file
    // is read, and indexed only when the hash differs from the one of the text indexed, if any. The main thread
    // so only copies what is searched of the items, which share their texts.
    struct Job {
        Searchable item;
        std::optional<std::size_t> indexed;
    };
    const auto sameAsListed = [&] {
        const auto& listed = state_->listed;
        if (listed.size() != items.size()) return false;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!items[i].version || listed[i].first != items[i].id || listed[i].second != items[i].version)
                return false;
        return true;
    };
    if (sameAsListed()) return;
    state_->listed.clear();
    if (std::all_of(items.begin(), items.end(), [](const ClipboardItem& item) { return item.version != 0; }))
        for (const auto& item : items) state_->listed.emplace_back(item.id, item.version);
    std::vector<Job> batch;
    batch.reserve(items.size());
    state_->scheduled.reserve(items.size());
    // Each pass has its own number, starting at 1, so an entry just added with `listedIn` 0 counts
    // as unlisted until a later pass stamps it.
    const std::uint64_t preparation = ++state_->preparations;
    for (const auto& item : items) {
        auto it = state_->entries.find(item.id);
        std::optional<std::size_t> indexed;
        if (it != state_->entries.end()) {
            it->second.listedIn = preparation;
            if (item.version && it->second.version == item.version) continue;
            // With the version changed or unknown, the old hash goes along, so that the work queue
            // can tell an unchanged text without indexing it again.
            indexed = it->second.signature;
        }
        // An item stays in `scheduled` until its result reaches the main thread, and is not queued
        // a second time meanwhile.
        if (!state_->scheduled.insert(item.id).second) continue;
        batch.push_back({Searchable(item), indexed});
    }
    for (auto it = state_->entries.begin(); it != state_->entries.end();) {
        // Taken before `remove`, which erases the entry and makes `it` invalid; the iterators to
        // other entries stay good.
        const auto next = std::next(it);
        if (it->second.listedIn != preparation) state_->remove(it);
        it = next;
    }
    if (batch.empty()) return;

    std::weak_ptr<State> weakState = state_;
    auto lemmatizer = lemmatizer_;
    auto mainQueue = mainQueue_;
    // The version lives in the object; the main-thread task reaches it only while the state is alive.
    auto* versionOwner = this;
    workQueue_->post([batch = std::move(batch), weakState, lemmatizer, mainQueue, versionOwner] {
        struct Result {
            UUID id;
            std::size_t signature = 0;
            std::uint64_t version = 0;
            std::map<std::u16string, Lemma> forms;
            bool verbatim = false;
            bool unchanged = false;  // the text indexed already: only the version is new
            bool empty = false;      // nothing to search
        };
        // Shared, so that the main-thread task can move the forms out of it instead of copying
        // them.
        auto results = std::make_shared<std::vector<Result>>();
        results->reserve(batch.size());
        for (const auto& job : batch) {
            auto& result = results->emplace_back(Result{job.item.id, 0, job.item.version, {}});
            std::u16string head;
            const auto parts = searchableParts(job.item, head);
            // A single empty part comes from an empty text without a title, or from an empty title
            // alone.
            if (parts.empty() || (parts.size() == 1 && parts[0].empty())) {
                result.empty = true;
                continue;
            }
            result.signature = signatureOf(parts);
            // An item not indexed before has no hash here and so differs from any signature. Equal
            // hashes are taken as equal texts.
            if (job.indexed == result.signature) {
                result.unchanged = true;
                continue;
            }
            for (auto& [name, forms] : indexWords(*lemmatizer, joined(parts), result.verbatim)) {
                Lemma& lemma = result.forms[name];
                // Folded before the set is moved away on the next line, in the set's own order, so
                // that `folded[k]` belongs to the k-th form.
                for (const auto& form : forms) lemma.folded.push_back(fold(form));
                lemma.forms = std::move(forms);
            }
        }
        mainQueue->post([results, weakState, versionOwner] {
            auto state = weakState.lock();
            if (!state) return;
            bool added = false;
            for (auto& result : *results) {
                // Comes before the early exits below, so that an empty or unchanged item can be
                // queued again as well.
                state->scheduled.erase(result.id);
                if (result.empty) continue;
                if (result.unchanged) {
                    const auto entry = state->entries.find(result.id);
                    // The entry may have been removed while the work queue ran. The holders point
                    // at this version field, so they see the new number without being touched.
                    if (entry != state->entries.end() && entry->second.signature == result.signature)
                        entry->second.version = result.version;
                    continue;
                }
                state->add(result.id, result.signature, result.version, std::move(result.forms), result.verbatim);
                added = true;
            }
            // Grows once for the whole batch, and not at all when its items were just unchanged or
            // empty.
            if (added) versionOwner->version.set(versionOwner->version.peek() + 1);
        });
    });
}

const std::vector<HistoryWordForms::Holder>* HistoryWordForms::holders(const std::u16string& lemma) const {
    const auto found = state_->holders.find(lemma);
    return found == state_->holders.end() ? nullptr : &found->second;
}

std::set<std::u16string> HistoryWordForms::forms(const ClipboardItem& item, const std::u16string& lemma) const {
    const auto entry = state_->entries.find(item.id);
    if (entry == state_->entries.end()) return {};
    const auto found = entry->second.forms.find(lemma);
    return found == entry->second.forms.end() ? std::set<std::u16string>{} : found->second.forms;
}

std::vector<std::u16string> HistoryWordForms::term(const ClipboardItem& item, const std::u16string& token,
                                                   const std::optional<std::u16string>& lemma) const {
    std::vector<std::u16string> out{token};
    if (!lemma) return out;
    const auto entry = state_->entries.find(item.id);
    if (entry == state_->entries.end()) return out;
    const auto found = entry->second.forms.find(*lemma);
    if (found == entry->second.forms.end()) return out;  // most items: no case mapping on every keystroke
    // The same token comes item after item.
    thread_local std::u16string lastToken, lowerToken;
    // The second condition covers an empty `lowerToken`, as on a thread's first call, when nothing
    // has been converted yet.
    if (lastToken != token || lowerToken.empty()) {
        lastToken = token;
        lowerToken = lowercased(token);
    }
    // The token's own form is left out, as the token already stands first. "Кошки" with the forms
    // "кошка", "кошки" and "кошку" gives "Кошки", "кошка", "кошку".
    for (const auto& form : found->second.forms)
        if (form != lowerToken) out.push_back(form);
    return out;
}

}  // namespace tekstush
