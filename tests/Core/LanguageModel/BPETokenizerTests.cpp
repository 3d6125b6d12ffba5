/*
 * Checks the tokenizer against a small vocabulary built in memory, in which byte b has id 5 + b,
 * so that expected ids can be worked out by hand. The tests follow a text through the stages:
 * splitting into pre-tokens, merging each by rank, looking the pieces up, and decoding ids back to
 * text. Malformed vocabularies are tried next, and at the end vocabularies read from fixture
 * files. Pieces and merges are written in the byte alphabet, so a space inside an expected piece
 * has to go through `alphabet` first.
 */
#include "Core/LanguageModel/BPETokenizer.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>

using namespace tekstush;

namespace {

// The byte-alphabet text of UTF-8 input, as vocab.json and merges.txt write it.
std::string alphabet(std::string_view utf8Text) {
    std::u16string out;
    // The loop variable is unsigned because it indexes the table: the letter "п" is the bytes D0
    // BF, which become two characters, and a signed char would turn them into negative indices.
    for (unsigned char b : utf8Text) appendCodePoint(out, BPETokenizer::bytesToUnicode()[b]);
    return utf8(out);
}

// Vocabulary: the five special ids, then every byte of the alphabet at id 5 + byte, then `extra` tokens.
BPETokenizer tokenizer(std::string_view merges, const std::vector<std::string>& extra = {}) {
    Json vocab = Json::object();
    vocab["<pad>"] = 0;
    vocab["<s>"] = 1;
    vocab["</s>"] = 2;
    vocab["<unk>"] = 3;
    vocab["<mask>"] = 4;
    for (int b = 0; b < 256; ++b) vocab[alphabet(std::string(1, static_cast<char>(b)))] = 5 + b;
    // The 256 bytes take ids 5 to 260, so the first extra token is 261, the second 262, in the
    // order given.
    int next = 261;
    for (const auto& token : extra) vocab[token] = next++;
    auto created = BPETokenizer::create(vocab.dump(), merges);
    EXPECT_TRUE(created) << created.error().message;
    return *created;
}

// Mirrors the layout `tokenizer` builds, so the two must change together: 'a' is byte 97 and has
// id 102.
TokenID byteID(unsigned char b) {
    return 5 + b;
}

std::vector<std::string> preTokens(std::u16string_view text) {
    // No merges are needed here: splitting comes before merging, and the pieces are compared
    // before any rule could apply.
    return tokenizer("").preTokens(text);
}

}  // namespace

// Bytes without a visible character of their own take code points from U+0100 upwards in byte
// order. 0–32 take the first 33, 127–160 the next 34, and so 173 gets U+0100 + 67 = U+0143.
// Visible ones such as 'a' and 0xD0 stand for themselves.
TEST(BPETokenizer, ByteAlphabetIsGPT2s) {
    const auto& table = BPETokenizer::bytesToUnicode();
    EXPECT_EQ(table[32], U'\u0120');
    EXPECT_EQ(table[10], U'\u010A');
    EXPECT_EQ(table[0], U'\u0100');
    EXPECT_EQ(table[173], U'\u0143');
    EXPECT_EQ(table['a'], U'a');
    EXPECT_EQ(table[0xD0], U'\u00D0');
    // Two bytes sharing a character could not be told apart when decoding, so all 256 must differ.
    std::set<char32_t> distinct(table.begin(), table.end());
    EXPECT_EQ(distinct.size(), 256u);
}

// A word, number or symbol run takes one space before it, but no tab or newline. Of a longer run
// of white space the last character is split off: "a  b" gives "a", one space, then " b". At the
// end of the text the run stays whole. Contractions are matched in lower case only, so "IT'S"
// falls into three pieces.
TEST(BPETokenizer, PreTokenisation) {
    const std::string space = alphabet(" ");
    const struct {
        std::u16string text;
        std::vector<std::string> expected;
    } cases[] = {
        {u"", {}},
        {u"Hello world", {"Hello", space + "world"}},
        {u"a  b", {"a", space, space + "b"}},
        {u"a  ", {"a", space + space}},
        {u"it's", {"it", "'s"}},
        {u"IT'S", {"IT", "'", "S"}},
        {u"we'll they're", {"we", "'ll", space + "they", "'re"}},
        {u"a\tb", {"a", alphabet("\t"), "b"}},
        {u"x\n\ny", {"x", alphabet("\n"), alphabet("\n"), "y"}},
        {u"x \ty", {"x", space, alphabet("\t"), "y"}},
        {u"abc 123 ...", {"abc", space + "123", space + "..."}},
        {u"Привет, мир", {alphabet("Привет"), ",", alphabet(" мир")}},
        {u"hi 🙂!", {"hi", alphabet(" 🙂!")}},
        {u"12ab", {"12", "ab"}},
    };
    for (const auto& c : cases) EXPECT_EQ(preTokens(c.text), c.expected) << utf8(c.text);
}

TEST(BPETokenizer, EmptyInputs) {
    const auto t = tokenizer("");
    EXPECT_TRUE(t.encode(u"").empty());
    EXPECT_EQ(t.decode({}), u"");
}

TEST(BPETokenizer, SpecialAndUnknownIDsDecodeToNothing) {
    const auto t = tokenizer("");
    const Tokens ids{0, 1, 2, 3, 4};
    EXPECT_EQ(t.decode(ids), u"");
    // The highest id in this vocabulary is 260. An id past it and a negative one are both skipped,
    // and their neighbours still decode.
    const Tokens withUnknown{byteID('a'), 99999, -7, byteID('b')};
    EXPECT_EQ(t.decode(withUnknown), u"ab");
}

// The rule on the earliest line wins, wherever its pair stands in the text. With "b c" before "a
// b", "abc" becomes "a", "bc" and stops there, since no rule joins those two. `bpe` does not
// consult the vocabulary: "abc" comes out whole although it has no id here.
TEST(BPETokenizer, MergesFollowRanks) {
    const struct {
        std::string merges;
        std::string preToken;
        std::vector<std::string> expected;
    } cases[] = {
        {"a b\nab c\n", "abc", {"abc"}},
        {"b c\na b\n", "abc", {"a", "bc"}},
        {"a a\n", "aaa", {"aa", "a"}},
        {"a a\n", "aaaa", {"aa", "aa"}},
        {"", "abc", {"a", "b", "c"}},
        {"a b\n", "x", {"x"}},
        // The leftmost of equal pairs merges first, and every occurrence of the best pair merges in one pass.
        {"a b\nb a\n", "abab", {"ab", "ab"}},
        {"b a\na b\n", "abab", {"a", "ba", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokenizer(c.merges).bpe(c.preToken), c.expected) << c.merges << c.preToken;
}

TEST(BPETokenizer, MergesFileLines) {
    // Two spaces in a row and three pieces are no rule; "#version" lines are skipped wherever they stand;
    // a repeated rule keeps its first rank.
    const std::string merges = "#version: 0.2\nb  c\nx y z\na b\n#version again\nb c\na b\n\n";
    const auto t = tokenizer(merges);
    // "a b" outranks "b c", so "ab" forms first; "b c" then finds no "b" left to join.
    EXPECT_EQ(t.bpe("abc"), (std::vector<std::string>{"ab", "c"}));
    // Rank 0 although three lines come before it: skipped lines use up no rank.
    EXPECT_EQ(t.rank("a", "b"), 0);
    EXPECT_EQ(t.rank("b", "c"), 1);
    // Split at its space, the header would look like a rule of two pieces, so it has to be
    // recognised by its start.
    EXPECT_EQ(t.rank("#version:", "0.2"), std::nullopt);
    EXPECT_EQ(t.rank("#version", "again"), std::nullopt);
    EXPECT_EQ(t.rank("b", ""), std::nullopt);
}

TEST(BPETokenizer, EncodeMapsPiecesToIDs) {
    const auto t = tokenizer("a b\nab c\n", {"ab", "abc"});
    const Tokens abc{262};
    EXPECT_EQ(t.encode(u"abc"), abc);
    // The space belongs to the second pre-token, " c". No rule joins those two bytes, so each
    // keeps its own id.
    const Tokens ab_c{261, byteID(' '), byteID('c')};
    EXPECT_EQ(t.encode(u"ab c"), ab_c);
    // A merged piece missing from the vocabulary stands as id 3.
    const auto missing = tokenizer("a b\n");
    // The merge still happens when its result has no id; the encoder does not go back to the ids
    // of "a" and "b".
    const Tokens unknown{BPETokenizer::unknownID, byteID('c')};
    EXPECT_EQ(missing.encode(u"abc"), unknown);
}

TEST(BPETokenizer, MissingCharacterBecomesUnknown) {
    Json vocab = {{"a", 5}, {"b", 6}};
    const auto t = BPETokenizer::create(vocab.dump(), "");
    ASSERT_TRUE(t);
    // The missing "c" keeps its place as the unknown id instead of vanishing, so "a" and "b" do
    // not become neighbours.
    const Tokens expected{5, BPETokenizer::unknownID, 6};
    EXPECT_EQ(t->encode(u"acb"), expected);
}

// Bytes of all tokens are joined before they are read as UTF-8. A letter split over two tokens
// therefore comes out whole, while its first byte alone gives one replacement character.
TEST(BPETokenizer, HalfALetterDecodesToReplacement) {
    const auto t = tokenizer("");
    const std::string letter = "п";  // D0 BF
    const Tokens first{byteID(static_cast<unsigned char>(letter[0]))};
    const Tokens both{byteID(static_cast<unsigned char>(letter[0])), byteID(static_cast<unsigned char>(letter[1]))};
    EXPECT_EQ(t.decode(first), u"\uFFFD");
    EXPECT_EQ(t.decode(both), u"п");
}

TEST(BPETokenizer, CharacterOutsideAlphabetDecodesAsItself) {
    // "€" and a plain space are not in the byte alphabet, which writes a space as "Ġ". They pass
    // through unchanged, while the "Ġ" of the last token turns into a space.
    Json vocab = {{"€", 5}, {"a b", 6}, {"Ġx", 7}};
    const auto t = BPETokenizer::create(vocab.dump(), "");
    ASSERT_TRUE(t);
    const Tokens ids{5, 6, 7};
    EXPECT_EQ(t->decode(ids), u"€a b x");
}

TEST(BPETokenizer, RoundTrip) {
    // Both rules apply in "Hello world", whose second word becomes "Ġw", "or", "l", "d". Both
    // results have ids, as has every byte, so nothing is lost to the unknown id.
    const auto t = tokenizer("Ġ w\no r\n", {"Ġw", "or"});
    for (std::u16string text : {u"Hello world", u"  leading and trailing  ",
                                u"Съешь же ещё этих мягких французских булок", u"emoji 🙂🚀 and ZWJ 👩‍💻",
                                u"tabs\tand\nnew\r\nlines", u"mixed: abc123, ёлка-палка!", u"\u00A0no-break\u2009thin"})
        EXPECT_EQ(t.decode(t.encode(text)), text) << utf8(text);
}

TEST(BPETokenizer, RejectsMalformedVocabulary) {
    // The last id is a whole number but needs more than 32 bits; it must be refused, not cut down
    // to some other id.
    const struct {
        std::string json;
        std::string message;
    } cases[] = {
        {"{\"a\": 1,", "vocab.json is not valid JSON"},
        {"[1, 2]", "vocab.json is not a token → id map"},
        {"{\"a\": \"1\"}", "vocab.json is not a token → id map"},
        {"{\"a\": 1.5}", "vocab.json is not a token → id map"},
        {"{\"a\": 99999999999}", "vocab.json is not a token → id map"},
    };
    for (const auto& c : cases) {
        const auto t = BPETokenizer::create(c.json, "");
        ASSERT_FALSE(t) << c.json;
        // Only the start is compared, which leaves room for details after it.
        EXPECT_TRUE(t.error().message.starts_with(c.message)) << t.error().message;
    }
}

TEST(BPETokenizer, FixtureFilesGiveKnownIDs) {
    const auto vocab = readFile(TEKSTUSH_FIXTURES_DIR "/LanguageModel/vocab.json", 1 << 20);
    const auto merges = readFile(TEKSTUSH_FIXTURES_DIR "/LanguageModel/merges.txt", 1 << 20);
    ASSERT_TRUE(vocab && merges);
    const auto t = BPETokenizer::create(*vocab, *merges);
    ASSERT_TRUE(t) << t.error().message;
    // A word's token includes the space before it: " мир" is the single id 275, while "мир" at the
    // start of a text takes three.
    const struct {
        std::u16string text;
        Tokens ids;
    } cases[] = {
        {u"Hello world", {269, 265}},
        {u"Hello мир", {269, 275}},
        {u"Hello, мир!", {269, byteID(','), 275, byteID('!')}},
        {u"мир", {270, 271, 272}},
        {u"Hello  world", {269, byteID(' '), 265}},
        {u"Hello\n", {269, byteID('\n')}},
        {u"🙂", {byteID(0xF0), byteID(0x9F), byteID(0x99), byteID(0x82)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t->encode(c.text), c.ids) << utf8(c.text);
        EXPECT_EQ(t->decode(c.ids), c.text);
    }
}

// The published GPT-2 vocabulary and merges with the ids their own encoder gives (tools/fixtures/gpt2_golden.js)
// for texts with Russian, English, punctuation, digits, emoji, contractions and runs of white space.
TEST(BPETokenizer, PublishedGPT2IDs) {
    const auto vocab = readFile(TEKSTUSH_FIXTURES_DIR "/LanguageModel/gpt2/encoder.json", 4 << 20);
    const auto merges = readFile(TEKSTUSH_FIXTURES_DIR "/LanguageModel/gpt2/vocab.bpe", 4 << 20);
    const auto cases = readFile(TEKSTUSH_FIXTURES_DIR "/LanguageModel/gpt2/cases.json", 4 << 20);
    ASSERT_TRUE(vocab && merges && cases);
    const auto t = BPETokenizer::create(*vocab, *merges);
    ASSERT_TRUE(t) << t.error().message;
    const auto json = parseJson(*cases);
    ASSERT_TRUE(json && json->is_array());
    // A cut-down or empty case file would otherwise pass without checking much.
    ASSERT_GE(json->size(), 500u);
    std::size_t differing = 0, roundTrips = 0;
    for (const auto& c : *json) {
        const std::u16string text = *jsonText(c["text"]);
        const Tokens ids = c["ids"].get<Tokens>();
        const Tokens encoded = t->encode(text);
        differing += encoded != ids;
        EXPECT_EQ(encoded, ids) << c["text"].dump();
        // Ids 0-4 are the model's special tokens and decode to nothing; GPT-2 has punctuation there.
        if (std::none_of(ids.begin(), ids.end(), BPETokenizer::isSpecial)) {
            EXPECT_EQ(t->decode(ids), text) << c["text"].dump();
            ++roundTrips;
        }
    }
    EXPECT_EQ(differing, 0u);
    // Keeps the filter on special ids from quietly leaving out most of the round trips.
    EXPECT_GE(roundTrips, 400u);
}
