/*
 * Ranks what a misspelt word may have been, from one fuzzy index per language. The indexes come
 * from the counted words and the plain word lists, either freshly built or mapped from a copy on
 * disk whose header carries the hash of those sources. A look-up gathers index candidates, English
 * spelling twins and two-word splits under one score, sorts them, and lets Russian agreement
 * reorder the top. A correction is then the first in that order whose slip is cheap enough for the
 * word's length, so score decides the order and cost alone decides acceptance.
 */
#include "Core/Autocorrect/SpellingCandidates.h"

#include "Core/Autocorrect/EnglishSpellings.h"
#include "Core/Autocorrect/SpellingFix.h"
#include "Core/Autocorrect/TypoCost.h"
#include "Core/Foundation/CompactFile.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Morphology/RussianAgreement.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/Suggestions/FrequencyDictionary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tekstush {

namespace {

// 8 × log2 of ten million: the frequency of a word that every word is.
const double perTenMillion = 8 * std::log2(1e7);
// A missing space: as cheap as two swapped letters, dearer than a letter not doubled (adress).
constexpr double splitCost = TypoCost::swapStep;

// Looks at the first character only, so "iPhone" counts as lower case. Ё is tested apart because
// its code lies outside the А to Я range; capitals of other alphabets, accented Latin ones
// included, count as none.
bool startsWithBasicCapital(std::u16string_view word) {
    if (word.empty()) return false;
    const char16_t c = word.front();
    return (c >= u'A' && c <= u'Z') || (c >= u'А' && c <= u'Я') || c == u'Ё';
}

// Puts both sources on one scale, 8 × log2 of the weight: a weight of 1 gives 0 and each doubling
// adds 8. A word held by both sources is listed twice, the counted entry first.
std::vector<SpellingIndex::Entry> entries(const FrequencyDictionary& frequencies, LayoutLanguage language,
                                          std::u16string_view further) {
    std::vector<SpellingIndex::Entry> out;
    const FrequencyDictionary::Table* table = frequencies.table(language);
    // The extra one is for a last line without a newline. Blank lines are counted but not added,
    // so this is an upper bound.
    out.reserve((table ? table->size() : 0) +
                static_cast<std::size_t>(std::count(further.begin(), further.end(), u'\n')) + 1);
    if (table)
        for (std::size_t i = 0; i < table->size(); ++i)
            out.push_back({table->word(i), static_cast<float>(8 * std::log2(table->weights[i]))});
    while (!further.empty()) {
        // Without a newline find gives npos, which the minimum turns into the rest of the text.
        // The last line is thus taken whole, and the second minimum keeps end + 1 from stepping
        // past the end: for "да\nнет" three characters are removed, then three, not four.
        const std::size_t end = std::min(further.find(u'\n'), further.size());
        if (end > 0) out.push_back({further.substr(0, end), SpellingCandidates::unlistedFrequency});
        further.remove_prefix(std::min(end + 1, further.size()));
    }
    return out;
}

// The subtitles that count English words are American, so a British spelling would always lose to its
// American twin on frequency alone: both spellings of a word take the higher frequency, a form only the
// British dictionary lists (organised) joins the candidates, and the slip decides between them.
void addOtherSpellings(std::vector<SpellingIndex::Candidate>& found, std::u16string_view typed, int distance,
                       const SpellingCandidates::KnownWord& isWord) {
    // Bounds the calls to isWord for one typed word, not the variants looked at; those too far
    // from the typed word are dropped before they count.
    constexpr std::size_t maximumChecks = 12;
    std::size_t checks = 0;
    // Only the candidates present at the start are walked, since the loop appends to the same
    // vector. Indexes are used because an append may move the elements.
    const std::size_t listed = found.size();
    for (std::size_t i = 0; i < listed; ++i) {
        if (startsWithBasicCapital(found[i].word)) continue;
        for (std::u16string& other : EnglishSpellings::variants(SpellingIndex::folded(found[i].word))) {
            const auto same = std::find_if(found.begin(), found.end(), [&](const SpellingIndex::Candidate& c) {
                return SpellingIndex::folded(c.word) == other;
            });
            if (same != found.end()) {
                same->frequency = found[i].frequency = std::max(same->frequency, found[i].frequency);
                continue;
            }
            // Goes on instead of leaving the loop: a later variant may already be among the
            // candidates and still needs its frequency levelled, which costs no check.
            if (checks == maximumChecks) continue;
            const int apart = SpellingIndex::boundedDistance(typed, other, distance);
            if (apart > distance) continue;
            ++checks;
            if (isWord(other)) found.push_back({std::move(other), found[i].frequency, apart});
        }
    }
}

}  // namespace

// The morphology is borrowed, not owned, and must outlive this object; null turns agreement off.
SpellingCandidates::SpellingCandidates(SpellingIndex russian, SpellingIndex english,
                                       const RussianMorphology* morphology)
    : russian_(std::move(russian)), english_(std::move(english)), morphology_(morphology) {}

std::shared_ptr<const SpellingCandidates> SpellingCandidates::build(const FrequencyDictionary& frequencies,
                                                                    std::u16string_view russianWords,
                                                                    std::u16string_view englishWords,
                                                                    const RussianMorphology* morphology,
                                                                    std::stop_token stop) {
    SpellingIndex russian = SpellingIndex::build(entries(frequencies, LayoutLanguage::russian, russianWords), stop);
    // Asked after each index, because one built while a stop was requested may lack words. The
    // caller gets null rather than candidates with gaps.
    if (stop.stop_requested()) return nullptr;
    SpellingIndex english = SpellingIndex::build(entries(frequencies, LayoutLanguage::english, englishWords), stop);
    if (stop.stop_requested()) return nullptr;
    return std::make_shared<const SpellingCandidates>(std::move(russian), std::move(english), morphology);
}

// MARK: The compact copy

namespace {

// The header with the lengths of both indexes' tables, then the Russian index's compact tables and the English
// one's. In the processor's byte order, which the header tells. The magic's last byte is the version: a change of
// how the index is built or laid out changes it, so that copies made by an older program are made again.
struct CompactHeader {
    // Written and read as raw bytes, so the order and width of the fields are the file format. The
    // magic takes 8 bytes and the two 32-bit fields 8 more, which puts the first 64-bit field at
    // offset 16 with no hidden padding.
    char magic[8];
    std::uint32_t byteOrder;
    std::uint32_t reserved;
    std::uint64_t sources;  // the hash of what the candidates were built from
    std::uint64_t bodyBytes;
    std::uint64_t bodyHash;
    SpellingIndex::Lengths russian, english;
};
// The body follows the header directly, so this keeps its start on an 8-byte boundary of the file.
static_assert(sizeof(CompactHeader) % 8 == 0);
constexpr char compactMagic[8] = {'T', 'K', 'S', 'P', 'E', 'L', '\0', '\2'};
// Read on a processor of the other byte order this becomes 0x04030201, and the copy is refused.
constexpr std::uint32_t byteOrderMark = 0x01020304;
constexpr std::uint64_t maximumCompactBytes = 512u << 20;

// Each list's length goes in before its text, so that the border between the lists counts: "аб"
// with "в" and "а" with "бв" would otherwise feed in the same characters.
std::uint64_t sourcesHash(const FrequencyDictionary& frequencies, std::u16string_view russianWords,
                          std::u16string_view englishWords) {
    ContentHash hash;
    hash.addValue(frequencies.fingerprint());
    hash.addValue(russianWords.size());
    hash.add(russianWords);
    hash.addValue(englishWords.size());
    hash.add(englishWords);
    return hash.value();
}

}  // namespace

std::string SpellingCandidates::compact(std::uint64_t sources) const {
    // Room for the header is kept first and filled last, since it needs the size and hash of the
    // body behind it. The Russian tables must come before the English ones, as the reader splits
    // the body at the Russian length.
    std::string out(sizeof(CompactHeader), '\0');
    out += russian_.compact();
    out += english_.compact();
    CompactHeader header{};
    std::memcpy(header.magic, compactMagic, sizeof compactMagic);
    header.byteOrder = byteOrderMark;
    header.sources = sources;
    header.bodyBytes = out.size() - sizeof header;
    header.bodyHash = contentHash(std::string_view(out).substr(sizeof header));
    header.russian = russian_.lengths();
    header.english = english_.lengths();
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

// Gives null for a copy that does not fit, which leaves the caller to build one. The check run on
// the file's bytes also fills the header and the Russian length used once the file is mapped.
std::shared_ptr<const SpellingCandidates> SpellingCandidates::mapped(const std::filesystem::path& path,
                                                                     std::uint64_t sources,
                                                                     const RussianMorphology* morphology) {
    // All that is checked comes from reading the file: the mapping itself is left untouched until a look-up.
    CompactHeader header;
    std::size_t russianBytes = 0;
    auto file = mapCompactFile(path, maximumCompactBytes, sizeof header,
                               [&](std::string_view bytes) -> std::optional<std::uint64_t> {
                                   std::memcpy(&header, bytes.data(), sizeof header);
                                   // The layout is judged before the table lengths are used: with
                                   // another magic or byte order those numbers would mean nothing.
                                   if (std::memcmp(header.magic, compactMagic, sizeof compactMagic) != 0 ||
                                       header.byteOrder != byteOrderMark || header.sources != sources)
                                       return std::nullopt;
                                   const auto russian = SpellingIndex::compactBytes(header.russian);
                                   const auto english = SpellingIndex::compactBytes(header.english);
                                   // The lengths come from the file, so they must add up to
                                   // exactly the stated body. The sum is taken in 64 bits so that
                                   // it cannot wrap where size_t is narrower.
                                   if (!russian || !english || *russian + std::uint64_t{*english} != header.bodyBytes)
                                       return std::nullopt;
                                   russianBytes = *russian;
                                   return header.bodyHash;
                               });
    if (!file || file->bytes().size() != sizeof header + header.bodyBytes) return nullptr;
    // Both indexes share ownership of the mapping, so it lasts as long as either of them refers to
    // it.
    auto shared = std::make_shared<const MappedFile>(std::move(*file));
    const std::string_view body = shared->bytes().substr(sizeof header);
    auto candidates = std::make_shared<SpellingCandidates>(
        SpellingIndex::fromCompact(header.russian, body, shared),
        SpellingIndex::fromCompact(header.english, body.substr(russianBytes), shared), morphology);
    candidates->mapped_ = true;
    return candidates;
}

std::shared_ptr<const SpellingCandidates> SpellingCandidates::load(
    const FrequencyDictionary& frequencies, std::u16string_view russianWords, std::u16string_view englishWords,
    const RussianMorphology* morphology, const std::filesystem::path& path, std::stop_token stop) {
    // All the sources are hashed on every load, even when the copy turns out to be usable; that is
    // how a changed word list is noticed.
    const std::uint64_t sources = sourcesHash(frequencies, russianWords, englishWords);
    return mappedOrBuilt(
        path, Log::autocorrect, "the spelling candidates", [&] { return mapped(path, sources, morphology); },
        [&] { return build(frequencies, russianWords, englishWords, morphology, stop); },
        [&](const SpellingCandidates& built) { return built.compact(sources); });
}

// The limit rises in steps: 0.6 up to four letters, 1.2 for five to seven, 1.6 from eight. In a
// short word even one slip changes much of what was typed.
double SpellingCandidates::costLimit(std::size_t letters) {
    if (letters <= 4) return 0.6;
    if (letters <= 7) return 1.2;
    return 1.6;
}

std::vector<SpellingCandidates::Guess> SpellingCandidates::guesses(std::u16string_view word,
                                                                   std::span<const std::u16string> context,
                                                                   LayoutLanguage language,
                                                                   const KnownWord& isWord) const {
    std::vector<Guess> out;
    const SpellingIndex& words = index(language);
    const std::u16string typed = SpellingIndex::folded(word);
    if (typed.size() < 2 || typed.size() > SpellingIndex::maximumWordLength) return out;
    // Up to four letters only one edit is allowed, as two would reach a great many unrelated short
    // words.
    const int distance = typed.size() <= 4 ? 1 : SpellingIndex::maximumDistance;
    // Taken from the word as typed, because folding has already removed the case from the other
    // copy.
    const bool typedLowercase = !startsWithBasicCapital(word);
    std::vector<SpellingIndex::Candidate> found = words.candidates(typed, distance);
    if (language == LayoutLanguage::english && isWord) addOtherSpellings(found, typed, distance, isWord);
    for (SpellingIndex::Candidate& candidate : found) {
        const std::u16string meant = SpellingIndex::folded(candidate.word);
        // A candidate equal after folding is the typed word itself; at no cost it would tend to
        // outrank real corrections.
        if (meant == typed) continue;
        const double cost = TypoCost::between(typed, meant, language);
        // Dividing by 8 gives halvings of frequency. A weight of 1024 is 80 / 8 = 10; a slip of
        // cost 0.5 takes off 3 and leaves 7, and a capitalised name for a lower-case word falls to
        // −1.
        double score = candidate.frequency / 8.0 - costWeight * cost;
        if (typedLowercase && startsWithBasicCapital(candidate.word)) score -= namePenalty;
        out.push_back({std::move(candidate.word), score, cost, candidate.frequency <= rareFrequency});
    }
    if (isWord) {
        const auto& function = WordCorrector::functionWords(language);
        for (std::size_t at = 1; at < typed.size(); ++at) {
            const std::u16string left = typed.substr(0, at), right = typed.substr(at);
            // One half must be a function word, or many unknown words would fall apart into two
            // rare ones. This set look-up also spares most positions the calls to isWord.
            if (!function.contains(left) && !function.contains(right)) continue;
            // A one-letter word beside the same letter is more likely that letter typed twice.
            if ((left.size() == 1 && left[0] == right[0]) || (right.size() == 1 && right[0] == left.back())) continue;
            if (!isWord(left) || !isWord(right)) continue;
            // Adding logarithms multiplies the weights, and taking off ten million's once restores
            // the scale: weights 100,000 and 1,000 give 132.9 + 79.7 − 186.0 = 26.6, a weight of
            // 10. A half the index does not hold counts as unlisted.
            const float* leftFrequency = words.frequency(left);
            const float* rightFrequency = words.frequency(right);
            // Two words together are as common as both of them at once, taken apart: "a dress" is far
            // rarer than "dress", and rarer than "address".
            const double together = (leftFrequency ? *leftFrequency : unlistedFrequency) +
                                    (rightFrequency ? *rightFrequency : unlistedFrequency) - perTenMillion;
            // The rare flag keeps its default of false, so a split is held to the full cost limit
            // however uncommon it is.
            out.push_back({left + u' ' + right, together / 8.0 - costWeight * splitCost, splitCost});
        }
    }
    const auto better = [](const Guess& a, const Guess& b) { return a.score > b.score; };
    std::stable_sort(out.begin(), out.end(), better);

    if (language == LayoutLanguage::russian && morphology_ && !context.empty()) {
        if (const auto requirement = RussianAgreement::requirement(context, *morphology_)) {
            // Relies on the sort above, as only the front of the list is weighed. Agreement moves
            // the score and leaves the cost alone, so it can change which guess comes first but
            // not which ones a correction may accept.
            const std::size_t weighed = std::min(out.size(), agreementDepth);
            for (std::size_t i = 0; i < weighed; ++i) {
                // A split has no single form to compare with the word before, so it keeps its
                // score.
                if (out[i].text.find(u' ') != std::u16string::npos) continue;
                switch (RussianAgreement::verdict(morphology_->readings(SpellingIndex::folded(out[i].text)),
                                                  *requirement)) {
                    case RussianAgreement::Verdict::agrees:
                        out[i].score += agreementWeight;
                        break;
                    case RussianAgreement::Verdict::disagrees:
                        out[i].score -= agreementWeight;
                        break;
                    case RussianAgreement::Verdict::unknown:
                        break;
                }
            }
            // The whole list is sorted again, since a guess that lost points may now belong below
            // ones that were not weighed.
            std::stable_sort(out.begin(), out.end(), better);
        }
    }
    return out;
}

std::optional<SpellingCandidates::Guess> SpellingCandidates::correction(std::u16string_view word,
                                                                        std::span<const std::u16string> context,
                                                                        LayoutLanguage language,
                                                                        const KnownWord& isWord) const {
    // A word the dictionary writes with capitals or ё (ABC, Paris, ещё) is that word typed plainly, not a
    // slip of another one: its case and ё are left to the corrector's other stages.
    for (const SpellingIndex::Candidate& same : index(language).candidates(word, 0))
        if (same.word != SpellingIndex::folded(same.word) && (!isWord || isWord(same.word))) return std::nullopt;
    // For a rare guess the limit is halved: 0.3, 0.6 or 0.8 by length. A better-ranked guess that
    // costs too much is passed over, and the next affordable one is taken.
    const double limit = costLimit(word.size());
    for (Guess& guess : guesses(word, context, language, isWord))
        if (guess.cost <= (guess.rare ? limit * rareLimitShare : limit)) return std::move(guess);
    return std::nullopt;
}

}  // namespace tekstush
