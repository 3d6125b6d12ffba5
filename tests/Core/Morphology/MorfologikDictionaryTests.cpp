#include "Core/Morphology/MorfologikDictionary.h"

#include "Core/Morphology/MorphologyFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace tekstush {
namespace {

using test::fixtureBytes;
using DictionaryKind = MorfologikDictionary::Failure::Kind;
using Entry = MorfologikDictionary::Entry;

const std::u16string smallInfo = u"fsa.dict.separator=+\nfsa.dict.encoding=windows-1251\nfsa.dict.encoder=SUFFIX\n";

MorfologikDictionary small() {
    auto dictionary = MorfologikDictionary::open(std::string(TEKSTUSH_FIXTURES_DIR) + "/Morphology", "small");
    EXPECT_TRUE(dictionary);
    return std::move(*dictionary);
}

TEST(MorfologikDictionaryMetadata, ReadsKeyValueLines) {
    const struct {
        std::u16string info;
        std::optional<MorfologikDictionary::Failure> failure;
    } cases[] = {
        {u"fsa.dict.encoding=x\nfsa.dict.encoder=SUFFIX",
         MorfologikDictionary::Failure{DictionaryKind::missingAttribute, "separator"}},
        {u"fsa.dict.separator=+\nfsa.dict.encoder=SUFFIX",
         MorfologikDictionary::Failure{DictionaryKind::missingAttribute, "encoding"}},
        {u"fsa.dict.separator=+\nfsa.dict.encoding=x",
         MorfologikDictionary::Failure{DictionaryKind::missingAttribute, "encoder"}},
        {u"fsa.dict.separator=++\nfsa.dict.encoding=x\nfsa.dict.encoder=SUFFIX",
         MorfologikDictionary::Failure{DictionaryKind::invalidSeparator, "++"}},
        {u"fsa.dict.separator=+\nfsa.dict.encoding=x\nfsa.dict.encoder=PREFIX",
         MorfologikDictionary::Failure{DictionaryKind::unsupported, "fsa.dict.encoder=PREFIX"}},
        {smallInfo + u"fsa.dict.output-conversion=a b\nfsa.dict.input-conversion=c d\n",
         MorfologikDictionary::Failure{DictionaryKind::unsupported, "fsa.dict.input-conversion"}},
        {smallInfo + u"fsa.dict.output-conversion=a b\n",
         MorfologikDictionary::Failure{DictionaryKind::unsupported, "fsa.dict.output-conversion"}},
        {u"fsa.dict.separator=+\r\nfsa.dict.encoding=x\r\nfsa.dict.encoder=suffix\r\n", std::nullopt},
        // Later keys win; comments, blank lines and lines without a delimiter are skipped.
        {u"fsa.dict.separator=++\n# fsa.dict.encoder=PREFIX\n! x=y\n\n  just words\n"
         u"\t fsa.dict.separator : + \u2028fsa.dict.encoding:x\u2029fsa.dict.encoder = Suffix\f",
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto metadata = MorfologikDictionary::Metadata::make(c.info);
        if (c.failure) {
            ASSERT_FALSE(metadata) << utf8(c.info);
            EXPECT_EQ(metadata.error(), *c.failure) << utf8(c.info);
        } else {
            ASSERT_TRUE(metadata) << utf8(c.info);
            EXPECT_EQ(metadata->separator, u"+");
            EXPECT_EQ(metadata->encoding, "x");
        }
    }
}

TEST(MorfologikDictionary, OpeningFailsWithTheFirstProblem) {
    const auto automaton = fixtureBytes("small.dict");
    auto fail = [&](std::vector<std::uint8_t> bytes, std::u16string_view info) {
        auto dictionary = MorfologikDictionary::make(std::move(bytes), info);
        EXPECT_FALSE(dictionary);
        return dictionary ? std::string() : MorfologikDictionary::describe(dictionary.error());
    };
    EXPECT_EQ(fail(automaton, u"fsa.dict.encoding=windows-1251"), "missingAttribute(\"separator\")");
    EXPECT_EQ(fail({1, 2, 3}, smallInfo), "notAutomaton");
    EXPECT_EQ(fail(automaton, u"fsa.dict.separator=+\nfsa.dict.encoding=no-such\nfsa.dict.encoder=SUFFIX"),
              "unknown(\"no-such\")");
    EXPECT_EQ(fail(automaton, u"fsa.dict.separator=ā\nfsa.dict.encoding=windows-1251\nfsa.dict.encoder=SUFFIX"),
              "invalidSeparator(\"ā\")");
    EXPECT_EQ(
        fail(automaton, u"fsa.dict.separator=\U0001F408\nfsa.dict.encoding=windows-1251\nfsa.dict.encoder=SUFFIX"),
        "invalidSeparator(\"\U0001F408\")");
    EXPECT_TRUE(MorfologikDictionary::make(automaton, smallInfo));
}

TEST(MorfologikDictionary, AMissingFileIsReportedAsTheDictFile) {
    const auto folder = std::filesystem::temp_directory_path() / "tekstush-morphology-open";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto dictionary = MorfologikDictionary::open(folder, "Missing");
    ASSERT_FALSE(dictionary);
    EXPECT_EQ(dictionary.error(), (MorfologikDictionary::OpenError{MorfologikDictionary::FileError{
                                      MorfologikDictionary::FileError::Kind::noSuchFile, "Missing.dict"}}));
    std::filesystem::copy_file(std::string(TEKSTUSH_FIXTURES_DIR) + "/Morphology/small.dict", folder / "Only.dict");
    dictionary = MorfologikDictionary::open(folder, "Only");  // the .info file is the one missing
    ASSERT_FALSE(dictionary);
    EXPECT_EQ(MorfologikDictionary::describe(dictionary.error()),
              "The file “Only.dict” couldn’t be opened because there is no such file.");
    std::filesystem::remove_all(folder);
}

// An opened dictionary's automaton is the file mapped, not a copy on the heap: the process maps the file for as
// long as the dictionary (or a copy of it) is open. A file cut short is refused as a short automaton is.
TEST(MorfologikDictionary, OpenedAutomatonIsTheFileMapped) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tekstush-morphology-map-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string fixtures = std::string(TEKSTUSH_FIXTURES_DIR) + "/Morphology/";
    std::filesystem::copy_file(fixtures + "small.dict", folder / "Mapped.dict");
    std::filesystem::copy_file(fixtures + "small.info", folder / "Mapped.info");
    const auto mapsHold = [](const std::filesystem::path& file) {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.ends_with(file.string())) return true;
        return false;
    };
    {
        std::optional<MorfologikDictionary> copy;
        {
            auto dictionary = MorfologikDictionary::open(folder, "Mapped");
            ASSERT_TRUE(dictionary);
            EXPECT_TRUE(mapsHold(folder / "Mapped.dict"));
            copy = *dictionary;
        }
        EXPECT_TRUE(mapsHold(folder / "Mapped.dict"));
        EXPECT_EQ(copy->lookup(u"кот"), (std::vector<Entry>{{u"кот", u"NN:Masc:Sin:Nom"}}));
    }
    EXPECT_FALSE(mapsHold(folder / "Mapped.dict"));

    std::filesystem::resize_file(folder / "Mapped.dict", 8);
    auto cut = MorfologikDictionary::open(folder, "Mapped");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(),
              (MorfologikDictionary::OpenError{MorfologikFSA::Failure{MorfologikFSA::Failure::Kind::truncated}}));
    std::filesystem::remove_all(folder);
}

TEST(MorfologikDictionary, DecodesLemmasAndTags) {
    const auto dictionary = small();
    const struct {
        std::u16string word;
        std::vector<Entry> entries;
    } cases[] = {
        {u"кот", {{u"кот", u"NN:Masc:Sin:Nom"}}},
        {u"кота", {{u"кот", u"NN:Masc:Sin:R"}, {u"кот", u"NN:Masc:Sin:V"}}},
        {u"люди", {{u"человек", u"NN:Masc:PL:Nom"}}},     // "@" replaces the whole form
        {u"шли", {{u"идти", u"VB:Past:PL"}}},             // a cut longer than the form keeps none of it
        {u"нет", {{u"нет", std::nullopt}}},               // no separator after the lemma: no tag
        {u"да", {{u"да", std::nullopt}}},                 // nothing after the separator: no tag
        {u"оно", {{std::nullopt, u"PNN:Neut:Sin:Nom"}}},  // no lemma bytes at all
        {u"ёж", {{u"ёж", u"NN:Masc:Sin:Nom"}}},
        {u"ко", {}},     // only a prefix of stored forms
        {u"котик", {}},  // an accepted sequence without a separator
        {u"коты+", {}},  // contains the separator
        {u"кот+A", {}},
        {u"кот\u0101", {}},  // not in the code page
        {u"Кот", {}},        // the dictionary itself is case-sensitive
        {u"", {}},
        {u"собака", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(dictionary.lookup(c.word), c.entries) << utf8(c.word);
}

}  // namespace
}  // namespace tekstush
