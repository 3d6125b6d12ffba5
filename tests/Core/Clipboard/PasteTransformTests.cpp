/*
 * Checks the paste transforms through tables of input and expected output, where nullopt means
 * that the transform refuses the input. A shared helper runs the rows and goes on after a
 * mismatch, naming the transform and the input. Further tests cover the transforms' names and
 * groups, their behaviour on empty text, and the options offered for a given text, which are a
 * narrower choice than what apply() can do.
 */
#include "Core/Clipboard/PasteTransform.h"

#include "Core/Foundation/Json.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using T = PasteTransform;

struct TransformCase {
    T transform;
    std::u16string input;
    std::optional<std::u16string> expected;
};

void checkTransforms(const std::vector<TransformCase>& cases) {
    for (const auto& c : cases) {
        auto name = std::string(pasteTransformNames.name(c.transform));
        auto got = PasteTransforms::apply(c.transform, c.input);
        // Presence is compared first and the texts only when both exist, so a row that differs in
        // presence fails without reading an empty optional.
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << name << ": " << utf8(c.input);
        if (got && c.expected) {
            EXPECT_EQ(utf8(*got), utf8(*c.expected)) << name << ": " << utf8(c.input);
        }
    }
}

TEST(PasteTransform, NamesTitlesAndGroups) {
    auto all = PasteTransforms::allCases();
    // A new transform has to be counted here, and its place in the list matters, because the group
    // starters below are collected in that order.
    ASSERT_EQ(all.size(), 20u);
    std::vector<std::string> starting;
    for (auto t : all) {
        EXPECT_EQ(pasteTransformNames.from(pasteTransformNames.name(t)), t);
        if (PasteTransforms::startsGroup(t)) starting.emplace_back(pasteTransformNames.name(t));
    }
    EXPECT_EQ(starting, (std::vector<std::string>{"uppercase", "numberWords", "camelCase", "sortedLines",
                                                  "switchLayout", "urlEncoded", "prettyJSON"}));
    // Names are matched with their case: "prettyJSON" exists, "PrettyJSON" does not.
    EXPECT_EQ(pasteTransformNames.from("PrettyJSON"), std::nullopt);
    EXPECT_EQ(PasteTransforms::title(T::snakeCase), u"snake_case");
    EXPECT_EQ(PasteTransforms::title(T::transliterated), u"Транслит, как в загранпаспорте");
}

TEST(PasteTransform, EmptyText) {
    for (auto t : PasteTransforms::allCases()) {
        // These eight accept empty text and return it empty; the others answer nullopt because
        // they find nothing to work on.
        bool always = t == T::trimmed || t == T::singleLine || t == T::uppercase || t == T::lowercase ||
                      t == T::capitalized || t == T::sentenceCase || t == T::urlEncoded || t == T::base64Encoded;
        auto got = PasteTransforms::apply(t, u"");
        EXPECT_EQ(got.has_value(), always) << pasteTransformNames.name(t);
        if (got) {
            EXPECT_TRUE(got->empty());
        }
    }
    // An empty result for an empty text changes nothing, so there is nothing to offer.
    EXPECT_TRUE(PasteTransforms::options(u"").empty());
}

// Sentence case lowers the rest of the text and starts a new sentence after a mark followed by a
// space, or after a line break. So "2.5 is" and the "g" of "e.g." stay as they are, but "this"
// after "e.g. " gets a capital. Digits are passed over until a letter comes, which turns "1st"
// into "1St".
TEST(PasteTransform, SpacesAndCase) {
    // Trimming leaves inner spaces alone, while a single line turns a whole run of tabs, breaks
    // and U+2028 into one space. Results can be longer than the input, as "ß" becomes "SS". The
    // layout switch works by key, so a comma becomes "б".
    checkTransforms({
        {T::singleLine, u"  hello   world \n", u"hello world"},
        {T::singleLine, u"a\tb\r\n\u2028c", u"a b c"},
        {T::trimmed, u"  hello   world \n", u"hello   world"},
        {T::uppercase, u"straße", u"STRASSE"},
        {T::lowercase, u"ПРИВЕТ World", u"привет world"},
        {T::capitalized, u"hELLO wORLD-wide\tпривет", u"Hello World-wide\tПривет"},
        {T::sentenceCase, u"привет. как дела?\nхорошо", u"Привет. Как дела?\nХорошо"},
        {T::sentenceCase, u"version 2.5 is OUT", u"Version 2.5 is out"},
        {T::sentenceCase, u"e.g. this", u"E.g. This"},
        {T::sentenceCase, u"1st place", u"1St place"},
        {T::sentenceCase, u"wow… «ну и ну»! да", u"Wow… «Ну и ну»! Да"},
        {T::numberWords, u"21", u"двадцать один"},
        {T::numberWords, u"twenty", std::nullopt},
        {T::transliterated, u"Москва", u"Moskva"},
        {T::switchLayout, u"ghbdtn, vbh!", u"приветб мир!"},
    });
}

TEST(PasteTransform, Identifiers) {
    // One unit over the limit: 256 units are still converted, 257 are refused.
    std::u16string tooLong(257, u'a');
    // A run of capitals ends before the capital that starts the next word, so "loadXMLDocument"
    // splits into load, XML and Document. Digits stay with the letters before them, and a
    // combining mark stays with its letter. Text with a line break or without a single word is
    // refused.
    checkTransforms({
        {T::camelCase, u"loadXMLDocument", u"loadXmlDocument"},
        {T::snakeCase, u"loadXMLDocument", u"load_xml_document"},
        {T::kebabCase, u"loadXMLDocument", u"load-xml-document"},
        {T::snakeCase, u"user_id-value", u"user_id_value"},
        {T::camelCase, u"  v2Api  ", u"v2Api"},
        {T::kebabCase, u"abc123 ABC123 123abc", u"abc123-abc123-123abc"},
        {T::camelCase, u"новая переменная", u"новаяПеременная"},
        {T::snakeCase, u"И\u0306огурт Ёлка", u"и\u0306огурт_ёлка"},
        {T::camelCase, tooLong, std::nullopt},
        {T::snakeCase, tooLong, std::nullopt},
        {T::kebabCase, tooLong, std::nullopt},
        {T::camelCase, std::u16string(256, u'a'), std::u16string(256, u'a')},
        {T::camelCase, u"one\ntwo", std::nullopt},
        {T::snakeCase, u"one\ntwo", std::nullopt},
        {T::kebabCase, u"one\ntwo", std::nullopt},
        {T::snakeCase, u"--- ...", std::nullopt},
    });
}

TEST(PasteTransform, Lines) {
    // A final line break is kept but does not count as a line, so "single\n" has nothing to sort.
    // Sorting ignores case and compares digits as numbers, which puts file2 before file10.
    // Removing duplicates is stricter: case and trailing spaces count, and only canonically equal
    // spellings merge, with the first one kept.
    checkTransforms({
        {T::sortedLines, u"b\na\n", u"a\nb\n"},
        {T::sortedLines, u"file10\nfile2", u"file2\nfile10"},
        {T::sortedLines, u"b\r\na\r\n", u"a\nb\n"},
        {T::sortedLines, u"Банан\nабрикос\nяблоко", u"абрикос\nБанан\nяблоко"},
        {T::sortedLines, u"a\nb", u"a\nb"},
        {T::sortedLines, u"single", std::nullopt},
        {T::sortedLines, u"single\n", std::nullopt},
        {T::sortedLines, u"\n", std::nullopt},
        {T::uniqueLines, u"a\na\nb", u"a\nb"},
        {T::uniqueLines, u"a\nA\na \na", u"a\nA\na "},
        {T::uniqueLines, u"\u0435\u0308\n\u0451", u"\u0435\u0308"},  // canonically equal
        {T::uniqueLines, u"single", std::nullopt},
    });
}

// Encoding works on UTF-8 bytes and writes a space as %20, so decoding leaves "+" as it is. One
// broken escape refuses the whole text, and so does a text without escapes.
TEST(PasteTransform, UrlAndBase64) {
    // Base64 may be wrapped over lines and use either alphabet, but a space inside it is refused.
    // Padding may be missing if the length fits: the 10 characters of "YWJjZGVmZw" give 6 bytes
    // and then 1. Nine characters would leave one over, whose 6 bits cannot fill a byte.
    checkTransforms({
        {T::urlEncoded, u"a b+c/привет~", u"a%20b%2Bc%2F%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82~"},
        {T::urlDecoded, u"%D0%bf%D1%80%D0%B8", u"при"},
        {T::urlDecoded, u"a+b%20c", u"a+b c"},
        {T::urlDecoded, u"100%", std::nullopt},
        {T::urlDecoded, u"a%2", std::nullopt},
        {T::urlDecoded, u"a%zz", std::nullopt},
        {T::urlDecoded, u"%FF%FE", std::nullopt},  // not UTF-8
        {T::urlDecoded, u"plain", std::nullopt},
        {T::base64Encoded, u"Привет", u"0J/RgNC40LLQtdGC"},
        {T::base64Encoded, u"ab", u"YWI="},
        {T::base64Encoded, u"abcd", u"YWJjZA=="},
        {T::base64Decoded, u"0J/RgNC40LLQtdGC", u"Привет"},
        {T::base64Decoded, u"  0J/RgNC4\r\n0LLQtdGC\n", u"Привет"},
        {T::base64Decoded, u"0J_RgNC40LLQtdGC", u"Привет"},
        {T::base64Decoded, u"YWJjZGVmZw", u"abcdefg"},  // URL-safe, padding left off
        {T::base64Decoded, u"YWJjZA==", u"abcd"},
        {T::base64Decoded, u"YWJj", std::nullopt},          // shorter than 8 characters
        {T::base64Decoded, u"YWJjAGRl", std::nullopt},      // "abc\0de"
        {T::base64Decoded, u"77u/YWJjZA==", std::nullopt},  // a byte-order mark first
        {T::base64Decoded, u"YWJj ZGVm", std::nullopt},
        {T::base64Decoded, u"YWJjZGVmZ", std::nullopt},  // length 1 modulo 4
        {T::base64Decoded, u"YW=jZGVm", std::nullopt},
        {T::base64Decoded, u"//79/Pv6+fg=", std::nullopt},  // not UTF-8
        {T::base64Decoded, u"CQoNIGFiYw==", u"\t\n\r abc"},
    });
}

TEST(PasteTransform, Json) {
    const std::u16string object = uR"({"a":1,"b":[1, 2],"c":{ }})";
    const std::u16string pretty = u"{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": {}\n}";
    // The string holds colons, commas, braces and escaped quotes that must not be taken for
    // structure, and -1.5e3 must come out as written, not as another spelling of the number.
    const std::u16string tricky = uR"( [ {"k": "a: b, {c} \"d\" [e]"}, -1.5e3, true, null ] )";
    // Only an object or array at the top is accepted, so "42" and a bare string are refused though
    // they are valid JSON. Empty containers stay on one line even in the pretty form.
    checkTransforms({
        {T::prettyJSON, object, pretty},
        {T::compactJSON, object, uR"({"a":1,"b":[1,2],"c":{}})"},
        {T::compactJSON, pretty, uR"({"a":1,"b":[1,2],"c":{}})"},
        {T::prettyJSON, u"[]", u"[]"},
        {T::compactJSON, u"[]", u"[]"},
        {T::compactJSON, u"{ }", u"{}"},
        {T::prettyJSON, u"{ }", u"{}"},
        {T::compactJSON, tricky, uR"([{"k":"a: b, {c} \"d\" [e]"},-1.5e3,true,null])"},
        {T::prettyJSON, tricky, u"[\n  {\n    \"k\": \"a: b, {c} \\\"d\\\" [e]\"\n  },\n  -1.5e3,\n  true,\n  null\n]"},
        {T::prettyJSON, u"42", std::nullopt},
        {T::prettyJSON, u"\"text\"", std::nullopt},
        {T::prettyJSON, u"{\"a\":}", std::nullopt},
        {T::compactJSON, u"[1,]", std::nullopt},
        {T::compactJSON, u"[1] // note", std::nullopt},
    });
    // Valid JSON of 1,048,580 units, counting the brackets and quotes, so it is refused for its
    // size alone.
    std::u16string big = u"[\"" + std::u16string(1'048'576, u'a') + u"\"]";
    EXPECT_FALSE(PasteTransforms::apply(T::compactJSON, big));
}

TEST(PasteTransform, Options) {
    std::vector<T> offered;
    for (const auto& option : PasteTransforms::options(u"hello")) offered.push_back(option.transform);
    // Lowercasing would leave "hello" as it is, so it is not offered. Changing the text is not
    // enough, though: Base64 encoding would alter it and is missing too. Two options with the same
    // result, here "Hello", both stay.
    EXPECT_EQ(offered, (std::vector<T>{T::uppercase, T::capitalized, T::sentenceCase}));

    auto json = PasteTransforms::options(u"{\"a\":1}");
    ASSERT_FALSE(json.empty());
    // The input is already compact, so the pretty form is the last option.
    EXPECT_EQ(json.back(), (PasteTransforms::Option{T::prettyJSON, u"{\n  \"a\": 1\n}"}));

    // The longest text that still gets options has 100,000 units; one more gives an empty list.
    EXPECT_TRUE(PasteTransforms::options(std::u16string(100'001, u'a')).empty());
    EXPECT_FALSE(PasteTransforms::options(std::u16string(100'000, u'a')).empty());
}

}  // namespace
}  // namespace tekstush
