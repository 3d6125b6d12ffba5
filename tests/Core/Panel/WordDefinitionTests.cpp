/*
 * Checks dictionary lookup from the files on disk to the entry that is shown. DictDatabase finds a
 * headword in the index and reads its articles from a packed or plain data file; WordDefinition
 * decides whether a text can be looked up, flattens the article, and the entry parser splits it
 * into headword, grammar note, senses and sections. The parser and the flattening are tested apart
 * and then together on small fixtures. The last test needs databases installed on the machine.
 */
#include "Core/Panel/WordDefinition.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tekstush;

namespace {

using Entry = DictionaryEntry;

// The build has to define TEKSTUSH_FIXTURES_DIR, since the path is formed when the test program
// starts.
const std::filesystem::path fixtures = std::filesystem::path(TEKSTUSH_FIXTURES_DIR) / "Panel";

std::string fileBytes(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as stored, which matters because the reads below are compared by
    // byte offset.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace

namespace tekstush {
// GoogleTest finds this overload by the namespace of its argument, so it must stay in tekstush; in
// the unnamed namespace above, a failed comparison would not print the entry's fields.
void PrintTo(const DictionaryEntry& entry, std::ostream* out) {
    *out << "[" << utf8(entry.headword) << "] [" << utf8(entry.grammar) << "]";
    for (const auto& sense : entry.senses) *out << " {" << utf8(sense) << "}";
    for (const auto& section : entry.sections) *out << " " << utf8(section.title) << ": {" << utf8(section.text) << "}";
}
}  // namespace tekstush

TEST(DictionaryEntry, ParsesArticles) {
    struct Case {
        const char* name;
        std::u16string article;
        std::optional<Entry> expected;
    };
    // The first word becomes the headword, text before sense 1 the grammar note, and a capitalised
    // marker word opens a section up to the next marker. Senses must count up without a gap: in "1
    // first 3 third" the 3 stays in the text because 2 is missing. A marker with nothing after it
    // yields no section but is still removed from the sense.
    const Case cases[] = {
        {"empty", u" \n\t", std::nullopt},
        {"sections in article order",
         u"run |rʌn| verb 1 move fast. PHRASES run away flee. DERIVATIVES runner | running ORIGIN Old English.",
         Entry{u"run",
               u"|rʌn| verb",
               {u"move fast."},
               {{u"Phrases", u"run away flee."}, {u"Derivatives", u"runner · running"}, {u"Origin", u"Old English."}}}},
        {"a marker at the end has no section", u"word 1 a sense ORIGIN", Entry{u"word", u"", {u"a sense"}, {}}},
        {"a marker word inside a section is a marker", u"go 1 move ORIGIN from PHRASES as in",
         Entry{u"go", u"", {u"move"}, {{u"Origin", u"from"}, {u"Phrases", u"as in"}}}},
        {"numbered senses with bullets", u"кот, -а, м. 1 Животное • домашний кот 2 Мужчина 3 (перен.) Хитрец",
         Entry{u"кот,", u"-а, м.", {u"Животное\n• домашний кот", u"Мужчина", u"(перен.) Хитрец"}, {}}},
        {"a missing number ends the senses", u"w 1 first 3 third", Entry{u"w", u"", {u"first 3 third"}, {}}},
        {"numbers followed by a digit, a comma or a stop are no markers", u"w 1. a 1, b 12 c",
         Entry{u"w", u"", {u"1. a 1, b 12 c"}, {}}},
        {"russian grammar note", u"малоко ср. (разг.) Молоко плохого качества.",
         Entry{u"малоко", u"ср. (разг.)", {u"Молоко плохого качества."}, {}}},
        {"english grammar note", u"abacus |ˈabəkəs| noun a frame with rows of wires",
         Entry{u"abacus", u"|ˈabəkəs| noun", {u"a frame with rows of wires"}, {}}},
        {"no numbers and no note", u"cat /kæt/ кошка", Entry{u"cat", u"", {u"/kæt/ кошка"}, {}}},
        {"headword alone, line feeds as spaces", u"слово\n", Entry{u"слово", u"", {}, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Entry::parsing(c.article), c.expected) << c.name;
    }
}

TEST(WordDefinition, DecidesWhatCanBeLookedUp) {
    // The longest text allowed has 60 characters. Line breaks at the ends do no harm, but one
    // inside the text, U+2028 included, rules it out, as does a text without letters.
    const std::pair<std::u16string, bool> cases[] = {
        {u"", false},           {u"  \t", false},     {std::u16string(61, u'ы'), false}, {u"12345", false},
        {u"two\nlines", false}, {u"a\u2028b", false}, {std::u16string(60, u'ы'), true},  {u"look up", true},
        {u"  word  ", true},    {u"word\n", true},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(WordDefinition::canLookUp(text), expected) << utf8(text);
}

TEST(WordDefinition, BuildsTheDictionaryLinkAndOpensOnlyWebAndMailLinks) {
    // The word is trimmed and then escaped as UTF-8 bytes, so that a slash or question mark inside
    // it cannot be taken for a part of the link.
    EXPECT_EQ(WordDefinition::dictionaryURL(u" a/b&c "), "dict://a%2Fb%26c");
    EXPECT_EQ(WordDefinition::dictionaryURL(u"кот?#=+"), "dict://%D0%BA%D0%BE%D1%82%3F%23%3D%2B");
    for (const char* url : {"https://example.org/x", "HTTP://example.org", "mailto:a@b.c"})
        EXPECT_TRUE(WordDefinition::isOpenableLink(url)) << url;
    // A known scheme is not enough: "http:" and "mailto:" with nothing behind them are refused
    // too.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "dict://cat", "http:", "mailto:", "x"})
        EXPECT_FALSE(WordDefinition::isOpenableLink(url)) << url;
}

TEST(DictDatabase, ReadsTheIndexAndBothKindsOfDataFile) {
    // The digits are those of base 64, most significant first: B is 1 and 9 is 61, so "B9" is 1 *
    // 64 + 61 = 125. An empty text is no number rather than zero.
    EXPECT_EQ(decodeDictNumber("A"), 0u);
    EXPECT_EQ(decodeDictNumber("B9"), 125u);
    EXPECT_EQ(decodeDictNumber("/"), 63u);
    EXPECT_EQ(decodeDictNumber("a-b"), std::nullopt);
    EXPECT_EQ(decodeDictNumber(""), std::nullopt);

    const std::string plain = fileBytes(fixtures / "tiny.dict");
    const std::string zipped = fileBytes(fixtures / "tiny.dict.dz");
    // Every stretch, including ones that cross chunk borders, reads as the plain text has it.
    for (std::size_t offset = 0; offset < plain.size(); offset += 7) {
        for (std::size_t length : {1u, 50u, 130u}) {
            // A stretch reaching past the end gives no value, while substr would just return less,
            // so the length is cut to what remains.
            std::size_t clipped = std::min(length, plain.size() - offset);
            EXPECT_EQ(readDictzip(zipped, offset, clipped), plain.substr(offset, clipped)) << offset << "+" << length;
        }
    }
    EXPECT_FALSE(readDictzip(zipped, plain.size() - 1, 10));
    EXPECT_FALSE(readDictzip(zipped.substr(0, 40), 0, 10));
    EXPECT_FALSE(readDictzip("not gzip at all", 0, 1));

    // The same database read through the dictzip file and, without one, through the plain file.
    const auto copy = std::filesystem::temp_directory_path() / ("tekstush-dict-" + std::to_string(::getpid()));
    std::filesystem::create_directories(copy);
    std::filesystem::copy_file(fixtures / "tiny.index", copy / "tiny.index",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(fixtures / "tiny.dict", copy / "tiny.dict",
                               std::filesystem::copy_options::overwrite_existing);
    // The base path has no extension. Beside the first one lie both data files; beside the copy
    // there is just the plain one, which forces the other way of reading.
    for (const auto& base : {fixtures / "tiny", copy / "tiny"}) {
        DictDatabase database(base);
        auto cats = database.articles("CAT");
        ASSERT_TRUE(cats) << base;
        ASSERT_EQ(cats->size(), 2u);
        EXPECT_EQ((*cats)[0], "cat /kæt/\nкошка\n");
        EXPECT_TRUE((*cats)[1].starts_with("Cat \\Cat\\"));
        // A word that is not found gives an empty list, not a missing value. The database's own
        // information entry is hidden in the same way, and a beginning such as "ca" does not
        // match.
        EXPECT_EQ(database.articles("00databaseinfo"), std::vector<std::string>{});
        EXPECT_EQ(database.articles("ca"), std::vector<std::string>{});
        // A tab separates the columns of an index line, so a query holding one must not match a
        // headword together with the start of its offset.
        EXPECT_EQ(database.articles("cat\tCT"), std::vector<std::string>{});
    }
    std::filesystem::remove_all(copy);
    // Files that cannot be read give no value, which keeps this apart from a word without
    // articles.
    EXPECT_FALSE(DictDatabase(fixtures / "missing").articles("cat"));
}

TEST(WordDefinition, FlattensDictArticlesIntoSensesAndLooksThemUp) {
    WordDefinition definitions({fixtures / "tiny"});
    EXPECT_EQ(
        definitions.lookUp(u" abacus\n"),
        (Entry{u"abacus",
               u"noun",
               {u"a tablet placed on top of a column", u"a calculator that slides counters on rods [syn: abacus]"},
               {}}));
    // The part of speech of the first sense becomes the grammar note; the sense with another one
    // carries it in brackets.
    EXPECT_EQ(
        definitions.lookUp(u"run"),
        (Entry{
            u"run", u"noun", {u"a score in baseball", u"(verb) move fast by using one's feet", u"stretch out"}, {}}));
    // The database holds two articles for this word, and the entry shows the first.
    EXPECT_EQ(definitions.lookUp(u"cat"), (Entry{u"cat", u"", {u"/kæt/ кошка"}, {}}));
    EXPECT_EQ(definitions.lookUp(u"dog"), std::nullopt);
    EXPECT_EQ(definitions.lookUp(u"two\nlines"), std::nullopt);

    // The parser leaves "1." in the text, as a case above shows, so flattening has to rewrite the
    // sense numbers. It also removes the braces around references and the source note in square
    // brackets.
    auto webster = WordDefinition::flattened(
        u"Cat \\Cat\\ (k[a^]t), n.\n   1. Any animal of the family {Felidae}.\n      [1913 Webster]\n\n   2. A strong "
        u"vessel.\n");
    EXPECT_EQ(
        Entry::parsing(webster),
        (Entry{u"Cat", u"\\Cat\\ (k[a^]t), n.", {u"Any animal of the family Felidae.", u"A strong vessel."}, {}}));
}

TEST(WordDefinition, ReadsTheInstalledDatabases) {
    auto definitions = WordDefinition::installed("/usr/share/dictd");
    auto entry = definitions.lookUp(u"abacus");
    // Stops here with a hint on setup, before the entry is dereferenced.
    ASSERT_TRUE(std::filesystem::exists("/usr/share/dictd/wn.index"))
        << "the DICT databases are missing: scripts/setup installs them";
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->headword, u"abacus");
    EXPECT_EQ(entry->grammar, u"noun");
    // A lower bound, because the content of installed databases is not under the control of this
    // test.
    EXPECT_GE(entry->senses.size(), 2u);
}
