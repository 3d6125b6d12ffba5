#include "Platform/Linux/HunspellSpellChecker.h"

#include "Core/Autocorrect/ExtraWords.h"
#include "Core/Autocorrect/SystemSpelling.h"
#include "Core/Foundation/Log.h"
#include "Core/LayoutSwitch/LayoutCorrector.h"
#include "Core/Morphology/RussianMorphology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unordered_set>

namespace tekstush {
namespace {

using Text = std::optional<std::u16string>;
constexpr auto ru = LayoutLanguage::russian;
constexpr auto en = LayoutLanguage::english;

std::shared_ptr<HunspellSpellChecker> checker() {
    static const auto shared = std::make_shared<HunspellSpellChecker>(HunspellSpellChecker::systemDictionaries,
                                                                      frequentWordTest(FrequentWords::bundled()));
    return shared;
}

const SystemSpelling& spelling() {
    static const SystemSpelling shared(checker(), morphologyLemmas(RussianMorphology::bundled()),
                                       ExtraWords::bundled());
    return shared;
}

TEST(HunspellSpelling, SystemDictionariesAreThere) {
    EXPECT_TRUE(checker()->hasDictionary("ru"));
    EXPECT_TRUE(checker()->hasDictionary("en"));
    EXPECT_FALSE(checker()->hasDictionary("de"));
}

TEST(HunspellSpelling, KnownWords) {
    const struct {
        std::u16string word;
        LayoutLanguage language;
        bool known;
    } cases[] = {
        {u"привет", ru, true},
        {u"Привет", ru, true},
        {u"ПРИВЕТ", ru, true},
        {u"ёлка", ru, true},
        {u"елка", ru, true},
        {u"кошками", ru, true},
        {u"Москва", ru, true},
        {u"москва", ru, false},  // a proper name in lower case
        {u"превет", ru, false},
        {u"карова", ru, false},
        {u"коммит", ru, true},  // jargon from the extra words
        {u"задеплоить", ru, true},
        {u"ВКонтакте", ru, true},  // a name with two capitals, from the extra words
        {u"ПРивет", ru, false},    // Shift held a letter too long
        {u"Санкт-Петербурге", ru, true},
        {u"hello", en, true},
        {u"Hello", en, true},
        {u"receive", en, true},
        {u"recieve", en, false},
        {u"teh", en, false},
        {u"Kubernetes", en, true},
        {u"frontend", en, true},
        {u"привет", en, false},  // the other language's dictionary
        {u"hello", ru, false},
        {u"", ru, false},
        {std::u16string(500, u'а'), ru, false},
        // British spelling is as right as American.
        {u"colour", en, true},
        {u"color", en, true},
        {u"organise", en, true},
        {u"favourite", en, true},
        {u"centre", en, true},
        {u"colur", en, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(spelling().isWord(cases[i].word, cases[i].language), cases[i].known) << "case " << i;
}

TEST(HunspellSpelling, DictionaryWordsAsTheyStand) {
    // Hashed: ordered, the Russian list's words took most of the case under the sanitizers.
    const auto lines = [](std::u16string_view words) {
        std::unordered_set<std::u16string> out;
        for (std::size_t start = 0; start < words.size();) {
            const std::size_t end = std::min(words.find(u'\n', start), words.size());
            out.emplace(words.substr(start, end - start));
            start = end + 1;
        }
        return out;
    };
    const auto russian = lines(checker()->dictionaryWords("ru"));
    const auto english = lines(checker()->dictionaryWords("en"));
    EXPECT_GT(russian.size(), 100000u);
    EXPECT_TRUE(russian.contains(u"привет"));
    EXPECT_TRUE(russian.contains(u"Москва"));
    EXPECT_FALSE(russian.contains(u""));
    EXPECT_TRUE(english.contains(u"colour"));  // en_GB
    EXPECT_TRUE(english.contains(u"color"));   // en_US
    // Affix flags and morphological fields are not part of a word.
    EXPECT_TRUE(std::none_of(english.begin(), english.end(), [](const std::u16string& word) {
        return word.find_first_of(u"/\t ") != std::u16string::npos;
    }));
    EXPECT_TRUE(checker()->dictionaryWords("de").empty());
}

// Dictionaries as files may hold them: a byte order mark, a code page of their own, escaped slashes,
// morphological fields after a tab, Windows line ends and words too long for Hunspell.
TEST(HunspellSpelling, DictionaryWordsOfOddlyWrittenFiles) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "odd-dictionaries";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, std::string_view text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    // KOI8-R: "привет", "мир" and "ёж".
    write("ru_RU.aff", "SET KOI8-R\n");
    write("ru_RU.dic", "3\n\xd0\xd2\xc9\xd7\xc5\xd4/AB\n\xcd\xc9\xd2\tpo:noun\r\n\xa3\xd6\n");
    const std::string longWord(101, 'x'), longestWord(100, 'y');
    write("en_US.aff", "SET UTF-8\n");
    write("en_US.dic",
          "\xEF\xBB\xBF"
          "6\nAC\\/DC/M\nand/or\nnaïve/S\r\n\n" +
              longWord + "\n" + longestWord + "/Z\n\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 po:x");
    write("en_GB.aff", "SET UTF-8\n");
    write("en_GB.dic", "1\ncolour/MS\n");
    HunspellSpellChecker odd(folder);
    EXPECT_EQ(odd.dictionaryWords("ru"), u"привет\nмир\nёж\n");
    EXPECT_EQ(odd.dictionaryWords("en"), u"AC/DC\nand\nnaïve\n" + std::u16string(100, u'y') + u"\nпривет\ncolour\n");
    std::filesystem::remove_all(folder);
}

TEST(HunspellSpelling, CorrectionsAndGuesses) {
    const struct {
        std::u16string word;
        std::optional<std::u16string> context;
        LayoutLanguage language;
        Text expected;
    } cases[] = {
        {u"превет", std::nullopt, ru, u"привет"},    {u"карова", u"белая", ru, u"корова"},
        {u"recieve", std::nullopt, en, u"receive"},  {u"teh", u"in", en, u"the"},
        {u"привет", std::nullopt, ru, std::nullopt},  // known words are never corrected
        {u"коммит", u"сделал", ru, std::nullopt},    {u"hello", std::nullopt, en, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(spelling().correction(cases[i].word, cases[i].context, cases[i].language), cases[i].expected)
            << "case " << i;
    const auto guesses = spelling().guesses(u"превет", std::nullopt, ru);
    ASSERT_FALSE(guesses.empty());
    EXPECT_EQ(guesses.front(), u"привет");
    EXPECT_TRUE(spelling().guesses(std::u16string(500, u'ж'), std::nullopt, ru).empty());
}

TEST(HunspellSpelling, CommonWordsGoFirst) {
    HunspellSpellChecker plain;
    const auto unranked = plain.guesses(u"превет", u"", "ru");
    ASSERT_GT(unranked.size(), 1u);
    EXPECT_NE(unranked.front(), u"привет");  // Hunspell's own order, which the ranking is there to mend
    const auto ranked = checker()->guesses(u"превет", u"", "ru");
    EXPECT_EQ(ranked.size(), unranked.size());
    EXPECT_TRUE(std::is_permutation(ranked.begin(), ranked.end(), unranked.begin()));
}

TEST(HunspellSpelling, IgnoredWordsAreReplaced) {
    HunspellSpellChecker own;
    EXPECT_FALSE(own.knows(u"зюзюблик", "ru"));
    own.setIgnoredWords({u"зюзюблик"});
    EXPECT_TRUE(own.knows(u"зюзюблик", "ru"));
    EXPECT_TRUE(own.knows(u"зюзюблик", "en"));  // ignored in every language
    own.setIgnoredWords({u"blorptastic"});
    EXPECT_FALSE(own.knows(u"зюзюблик", "ru"));
    EXPECT_TRUE(own.knows(u"blorptastic", "en"));

    // Suggestions follow the ignored words, even for a word just asked about.
    const auto suggests = [&own](std::u16string_view word, std::u16string_view expected) {
        const auto all = own.guesses(word, u"", "en");
        return std::find(all.begin(), all.end(), expected) != all.end();
    };
    EXPECT_TRUE(suggests(u"blorptastik", u"blorptastic"));
    own.setIgnoredWords({});
    EXPECT_FALSE(suggests(u"blorptastik", u"blorptastic"));
    own.setIgnoredWords({u"blorptastic"});
    EXPECT_TRUE(suggests(u"blorptastik", u"blorptastic"));
}

TEST(HunspellSpelling, MissingDictionariesKnowNothing) {
    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    HunspellSpellChecker none(std::filesystem::path(testing::TempDir()) / "no-dictionaries-here");
    setLogSink(std::make_shared<StderrLogSink>());
    EXPECT_TRUE(sink->contains("The ru_RU spelling dictionary is missing"));
    EXPECT_FALSE(none.knows(u"привет", "ru"));
    EXPECT_EQ(none.correction(u"превет", u"", "ru"), std::nullopt);
    none.setIgnoredWords({u"коммит"});
    EXPECT_FALSE(none.knows(u"коммит", "ru"));
}

TEST(HunspellSpelling, ManyThreadsShareOneChecker) {
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                const bool russian = (t + i) % 2 == 0;
                if (checker()->knows(russian ? u"привет" : u"hello", russian ? "ru" : "en") != true) ++wrong;
                if (i % 50 == 0 &&
                    checker()->guesses(russian ? u"превет" : u"helo", u"", russian ? "ru" : "en").empty())
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace tekstush
