#include "Core/Autocorrect/SpellingCandidates.h"

#include "Core/FileBytes.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Keyboard/Languages.h"
#include "Core/Morphology/RussianMorphology.h"
#include "Core/ResidentPages.h"
#include "Core/Suggestions/FrequencyDictionary.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>

#include <stdlib.h>

namespace tekstush {
namespace {

using testing::en;
using testing::fileBytes;
using testing::ru;
using testing::writeBytes;

// Frequencies as the shipped dictionary gives them: 8 × log2 of occurrences per ten million words.
SpellingCandidates candidates(const RussianMorphology* morphology = nullptr) {
    const std::vector<SpellingIndex::Entry> russian{
        {u"здесь", 90}, {u"смесь", 20},  {u"дом", 80},   {u"девушка", 60}, {u"книга", 62},  {u"книгу", 64},
        {u"книги", 60}, {u"Москва", 40}, {u"моська", 0}, {u"зелёный", 60}, {u"зелены", 30},
    };
    const std::vector<SpellingIndex::Entry> english{
        {u"really", 95},  {u"relay", 30},
        {u"don't", 100},  {u"font", 40},
        {u"house", 50},   {u"address", 60},
        {u"a", 140},      {u"dress", 70},
        {u"vehicle", 60}, {u"vesical", SpellingCandidates::rareFrequency},
        {u"abs", 27},     {u"ABC", SpellingCandidates::unlistedFrequency},
        {u"pairs", 43},   {u"Paris", 75},
    };
    return SpellingCandidates(SpellingIndex::build(russian), SpellingIndex::build(english), morphology);
}

std::optional<std::u16string> corrected(const SpellingCandidates& c, std::u16string_view word, LayoutLanguage language,
                                        std::vector<std::u16string> context = {},
                                        const SpellingCandidates::KnownWord& isWord = {}) {
    const auto best = c.correction(word, context, language, isWord);
    if (!best) return std::nullopt;
    return best->text;
}

// A word typed in a language and its correction; none where it stays.
struct Typed {
    std::u16string_view typed;
    LayoutLanguage language;
    std::optional<std::u16string> expected;
};

void expectCorrections(const SpellingCandidates& c, std::span<const Typed> cases) {
    for (const auto& k : cases) EXPECT_EQ(corrected(c, k.typed, k.language), k.expected) << utf8(k.typed);
}

TEST(SpellingCandidates, TheMeantWordRanksFirst) {
    const SpellingCandidates c = candidates();
    const Typed cases[] = {
        {u"сдесь", ru, u"здесь"},  // a sound-alike letter in a common word, not a rare word
        {u"realy", en, u"really"},
        {u"dont", en, u"don't"},
        {u"Dont", en, u"don't"},       // the case is the corrector's to carry over
        {u"hxyse", en, std::nullopt},  // two arbitrary letters are no slip of a five-letter word
        {u"здесь", ru, std::nullopt},  // only other words are offered
        {u"zz", en, std::nullopt},
        // A rare word needs a cheap slip: an arbitrary letter is too much, two swapped are not.
        {u"vehical", en, std::nullopt},
        {u"vesicla", en, u"vesical"},
    };
    expectCorrections(c, cases);

    const auto all = c.guesses(u"сдесь", {}, ru);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].text, u"здесь");
    EXPECT_EQ(all[1].text, u"смесь");
    EXPECT_GT(all[0].score, all[1].score);
}

// A word typed in small letters that the dictionary writes with capitals or ё is that word, not a slip of
// a neighbour.
TEST(SpellingCandidates, WordsTheDictionaryWritesOtherwiseStay) {
    const SpellingCandidates c = candidates();
    const Typed cases[] = {
        {u"abc", en, std::nullopt},                                    // not abs
        {u"Abc", en, std::nullopt},     {u"paris", en, std::nullopt},  // not pairs
        {u"зеленый", ru, std::nullopt},                                // not зелены
        {u"abz", en, u"abs"},                                          // a slip near them still counts
        {u"parirs", en, u"pairs"},
    };
    expectCorrections(c, cases);
    // Unless the spell checker disowns that form.
    EXPECT_EQ(corrected(c, u"abc", en, {}, [](std::u16string_view w) { return w != u"ABC"; }), std::u16string(u"abs"));
}

TEST(SpellingCandidates, SplitsIntoKnownWords) {
    const SpellingCandidates c = candidates();
    const std::set<std::u16string> known{u"в", u"дом", u"а", u"девушка"};
    const auto isWord = [&](std::u16string_view w) { return known.contains(std::u16string(w)); };
    EXPECT_EQ(corrected(c, u"вдом", ru, {}, isWord), std::u16string(u"в дом"));
    EXPECT_EQ(corrected(c, u"вдом", ru), std::nullopt);  // no split without the known-word test; дом is too far
    // A letter not doubled is likelier than a space left out after an article.
    const std::set<std::u16string> english{u"a", u"dress", u"address"};
    EXPECT_EQ(
        corrected(c, u"adress", en, {}, [&](std::u16string_view w) { return english.contains(std::u16string(w)); }),
        std::u16string(u"address"));
    // A one-letter word beside the same letter is that letter typed twice.
    EXPECT_EQ(corrected(c, u"девушкаа", ru, {}, isWord), std::u16string(u"девушка"));
}

// The frequencies come from American texts; the British dictionary lists its spellings without one.
TEST(SpellingCandidates, BritishSpellingIsNeverTurnedAmerican) {
    const std::vector<SpellingIndex::Entry> english{
        {u"organize", 60},     {u"organise", SpellingCandidates::unlistedFrequency},
        {u"organization", 70}, {u"organisation", SpellingCandidates::unlistedFrequency},
        {u"organized", 62},    {u"colour", SpellingCandidates::unlistedFrequency},
        {u"color", 70},        {u"centre", SpellingCandidates::unlistedFrequency},
        {u"center", 72},
    };
    const SpellingCandidates c(SpellingIndex::build({}), SpellingIndex::build(english), nullptr);
    // The speller knows derived British forms the index lacks.
    const std::set<std::u16string> known{u"organise", u"organised", u"organize", u"organized",    u"colour",
                                         u"color",    u"centre",    u"center",   u"organisation", u"organization"};
    const auto isWord = [&](std::u16string_view w) { return known.contains(std::u16string(w)); };
    const struct {
        std::u16string_view typed, meant;
    } cases[] = {
        {u"organiise", u"organise"},
        {u"organizze", u"organize"},
        {u"organisaton", u"organisation"},
        {u"organizaton", u"organization"},
        {u"orgainsed", u"organised"},
        {u"orgainzed", u"organized"},
        {u"colourr", u"colour"},
        {u"colorr", u"color"},
        {u"cnetre", u"centre"},
        {u"cneter", u"center"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(corrected(c, k.typed, en, {}, isWord), std::u16string(k.meant)) << utf8(k.typed);
}

TEST(SpellingCandidates, TheWordBeforeDecidesBetweenForms) {
    const SpellingCandidates c = candidates(&RussianMorphology::bundled());
    EXPECT_EQ(corrected(c, u"книгв", ru, {u"интересная"}), std::u16string(u"книга"));
    EXPECT_EQ(corrected(c, u"книгв", ru, {u"читаю", u"интересную"}), std::u16string(u"книгу"));
    EXPECT_EQ(corrected(c, u"книгв", ru, {u"без"}), std::u16string(u"книги"));
    EXPECT_EQ(corrected(c, u"книгв", ru), std::u16string(u"книгу"));  // the most common form alone
}

TEST(SpellingCandidates, NamesAreOfferedForCapitalisedWordsFirst) {
    const SpellingCandidates c = candidates();
    EXPECT_EQ(corrected(c, u"Моска", ru), std::u16string(u"Москва"));
    EXPECT_EQ(corrected(c, u"моска", ru), std::u16string(u"моська"));
}

// Every guess for a word with all it says, for comparing two sets of candidates.
std::string described(const SpellingCandidates& c, std::u16string_view word, LayoutLanguage language) {
    std::string out;
    for (const auto& guess : c.guesses(word, {}, language))
        out += utf8(guess.text) + ":" + std::to_string(guess.score) + ":" + std::to_string(guess.cost) +
               (guess.rare ? ":rare " : " ");
    const float* frequency = c.index(language).frequency(word);
    return out + "| " + (frequency ? std::to_string(*frequency) : "none");
}

// The candidates read through their compact copy answer every word as the ones built on the heap: the shipped
// frequency dictionary's words, each also with a slip, in both languages, with word lists of both kinds (words
// in other letter cases, with ё, unlisted ones).
TEST(SpellingCandidates, TheCompactCopyAnswersAsTheBuiltOnes) {
    const auto& frequencies = FrequencyDictionary::bundled();
    ASSERT_NE(frequencies.table(ru), nullptr);
    const std::u16string russianWords = u"ёжик\nЁлка\nкоммит\nМосква\nзелёный\n";
    const std::u16string englishWords = u"colour\nABC\nParis\norganise\n";
    char pattern[] = "/tmp/tekstush-candidates-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    const auto compact = root / "cache" / "SpellingCandidates.compact";

    const auto built = SpellingCandidates::build(frequencies, russianWords, englishWords, nullptr);
    const auto mapped = SpellingCandidates::load(frequencies, russianWords, englishWords, nullptr, compact);
    ASSERT_NE(built, nullptr);
    ASSERT_NE(mapped, nullptr);
    EXPECT_FALSE(built->isMapped());
    EXPECT_TRUE(mapped->isMapped());
    for (const auto language : {ru, en}) {
        EXPECT_EQ(mapped->index(language).size(), built->index(language).size());
        const FrequencyDictionary::Table& table = *frequencies.table(language);
        std::vector<std::u16string> words{u"ежик", u"елка", u"комит", u"москва", u"colur", u"abc", u"paris"};
        for (std::size_t i = 0; i < table.size(); i += 97) {
            std::u16string word(table.word(i));
            words.push_back(word);
            if (word.size() < 3) continue;
            std::swap(word[1], word[2]);
            words.push_back(word);
        }
        for (const auto& word : words)
            ASSERT_EQ(described(*mapped, word, language), described(*built, word, language)) << utf8(word);
    }
    std::filesystem::remove_all(root);
}

// The copy is checked by reading the file, not through its mapping: a program that has not looked a word up holds
// none of its pages, which the system may count as the program's own memory.
TEST(SpellingCandidates, ReadingTheCompactCopyBackTouchesNoneOfItsPages) {
    const auto& frequencies = FrequencyDictionary::bundled();
    char pattern[] = "/tmp/tekstush-candidates-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    const auto compact = root / "SpellingCandidates.compact";
    ASSERT_NE(SpellingCandidates::load(frequencies, u"коммит\n", u"colour\n", nullptr, compact), nullptr);
    const auto mapped = SpellingCandidates::load(frequencies, u"коммит\n", u"colour\n", nullptr, compact);
    ASSERT_NE(mapped, nullptr);
    ASSERT_TRUE(mapped->isMapped());
    EXPECT_EQ(testing::residentKilobytes(compact), 0);
    EXPECT_FALSE(mapped->guesses(u"комит", {}, ru).empty());
    EXPECT_GT(testing::residentKilobytes(compact), 0);  // the measure sees what a look-up touches
    std::filesystem::remove_all(root);
}

// The copy is made once (0600 in a 0700 folder) and read at the next start; made again when its sources change or
// it is damaged in any way, and never read past its end; when none can be written, the candidates are built on
// the heap.
TEST(SpellingCandidates, TheCompactCopyIsMadeAgainWhenDamagedOrStale) {
    const auto frequencies = FrequencyDictionary::parse("@ru\n0здесь 90\n0смесь 20\n@en\n0really 95\n0relay 30\n");
    const std::u16string russianWords = u"коммит\n", englishWords = u"colour\n";
    char pattern[] = "/tmp/tekstush-candidates-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    const auto compact = root / "cache" / "Tekstush" / "SpellingCandidates.compact";
    const auto load = [&] {
        return SpellingCandidates::load(frequencies, russianWords, englishWords, nullptr, compact);
    };
    const auto answers = [](const SpellingCandidates& c) {
        return described(c, u"сдесь", ru) + described(c, u"комит", ru) + described(c, u"realy", en) +
               described(c, u"colur", en);
    };
    const auto heap = SpellingCandidates::build(frequencies, russianWords, englishWords, nullptr);
    const std::string expected = answers(*heap);
    ASSERT_NE(expected.find("здесь"), std::string::npos);

    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    const auto first = load();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isMapped());
    EXPECT_EQ(answers(*first), expected);
    EXPECT_EQ(std::filesystem::status(compact).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(compact.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    const std::string good = fileBytes(compact);
    EXPECT_EQ(good.substr(24), heap->compact(0).substr(24));  // the heap's tables, whatever the sources
    const auto made = std::filesystem::last_write_time(compact);
    const auto again = load();
    EXPECT_TRUE(again->isMapped());
    EXPECT_EQ(answers(*again), expected);
    EXPECT_EQ(std::filesystem::last_write_time(compact), made);  // read, not made again
    EXPECT_FALSE(sink->contains("damaged"));

    // The header: magic (8), byte order (4), 4 reserved, the sources' hash, the body's length and its hash, the
    // lengths of the Russian index's tables (48 bytes) and of the English one's; then the tables.
    constexpr std::size_t russianLengths = 40, englishLengths = 88, body = 136;
    ASSERT_GT(good.size(), body + 200);
    const auto changed = [&](std::size_t at, std::string_view bytes) {
        std::string out = good;
        out.replace(at, bytes.size(), bytes);
        return out;
    };
    const auto flipped = [&](std::size_t at) {
        std::string out = good;
        out[at] = static_cast<char>(out[at] ^ 0x10);
        return out;
    };
    const std::string damaged[] = {
        "",
        good.substr(0, 10),
        good.substr(0, body),
        good.substr(0, body + 48),
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        good + "x",
        good + std::string(8, '\0'),
        changed(0, "X"),               // magic
        changed(8, "\x01"),            // byte order
        flipped(16),                   // made from other sources
        flipped(24),                   // the body's length
        flipped(32),                   // the body's hash
        flipped(russianLengths),       // a table's length
        flipped(englishLengths + 4),   // another
        flipped(englishLengths + 28),  // the texts' length
        flipped(body + 4),             // a word's start
        flipped(good.size() / 2),      // somewhere in the tables
        flipped(good.size() - 9),      // the English texts
    };
    for (std::size_t k = 0; k < std::size(damaged); ++k) {
        SCOPED_TRACE(k);
        writeBytes(compact, damaged[k]);
        const auto loaded = load();
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(loaded->isMapped());
        EXPECT_EQ(answers(*loaded), expected);
        EXPECT_EQ(fileBytes(compact), good);
    }
    EXPECT_TRUE(sink->contains("damaged or out of date"));

    // Other words of the spell checker: a copy of their own.
    const auto other = SpellingCandidates::load(frequencies, u"комод\n", englishWords, nullptr, compact);
    EXPECT_NE(fileBytes(compact), good);
    EXPECT_NE(described(*other, u"комот", ru).find("комод"), std::string::npos);
    EXPECT_EQ(described(*other, u"комит", ru).find("коммит"), std::string::npos);
    // Another frequency dictionary: the same.
    const auto fewer = FrequencyDictionary::parse("@ru\n0смесь 20\n");
    const auto otherFrequencies = SpellingCandidates::load(fewer, russianWords, englishWords, nullptr, compact);
    EXPECT_EQ(described(*otherFrequencies, u"сдесь", ru).find("здесь"), std::string::npos);

    // A copy that cannot be made: built on the heap, answering the same.
    std::filesystem::remove_all(compact.parent_path());
    writeBytes(compact.parent_path(), "a file where the folder goes");
    const auto unmapped = load();
    ASSERT_NE(unmapped, nullptr);
    EXPECT_FALSE(unmapped->isMapped());
    EXPECT_EQ(answers(*unmapped), expected);
    setLogSink(nullptr);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tekstush
