#include "Core/Autocorrect/Values/CannedText.h"

#include "Core/Suggestions/Values/SuggestionPhrase.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

const UUID a = *UUID::parse("11111111-2222-4333-8444-555555555555");
const UUID b = *UUID::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
const UUID c = *UUID::parse("00000000-0000-4000-8000-00000000000c");

std::string element(const UUID& id, const std::string& members) {
    return R"({"id":")" + id.string() + "\"" + (members.empty() ? "" : "," + members) + "}";
}

TEST(CannedText, TolerantListDecoding) {
    const std::string data = "[" + element(a, R"("text":"a")") + R"(,{"text":"без id"},)" +
                             element(b, R"("text":"b","suggests":"yes")") + "," + element(b, R"("abbreviation":5)") +
                             ",[]," + element(c, R"("text":null,"abbreviation":"тлф","suggests":true,"other":[1])") +
                             "," + R"({"id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","suggests":null})" + "]";
    EXPECT_EQ(CannedText::decodeList(data),
              (std::vector<CannedText>{{a, u"a", u"", false}, {c, u"", u"тлф", true}, {b, u"", u"", false}}));
    for (const char* broken : {"", "{}", R"({"id":"11111111-2222-4333-8444-555555555555"})", "[", "\"[]\""}) {
        EXPECT_TRUE(CannedText::decodeList(broken).empty()) << broken;
        EXPECT_TRUE(TextReplacement::decodeList(broken).empty()) << broken;
    }
}

TEST(CannedText, EncodedListReadsBack) {
    const std::vector<CannedText> texts{{a, u"Адрес:\n{ввод:Город}", u"адр", true}, {b, u"", u"", false}};
    const auto data = CannedText::encodeList(texts);
    EXPECT_EQ(CannedText::decodeList(data), texts);
    EXPECT_EQ(data.find(R"({"id":"11111111-2222-4333-8444-555555555555","text":")"), 1u) << data;
    EXPECT_NE(data.find(R"("abbreviation":"","suggests":false})"), std::string::npos) << data;
    EXPECT_EQ(CannedText::encodeList({}), "[]");
}

TEST(TextReplacementValue, Decoding) {
    const std::string data = "[" + element(a, R"("trigger":"спс","replacement":"спасибо")") + "," +
                             element(b, R"("trigger":1)") + "," + element(c, "") + "]";
    EXPECT_EQ(TextReplacement::decodeList(data),
              (std::vector<TextReplacement>{{a, u"спс", u"спасибо"}, {c, u"", u""}}));
}

TEST(CannedText, MergingTheOlderLists) {
    const UUID d = *UUID::parse("00000000-0000-4000-8000-00000000000d");
    // A phrase equal to a replacement's trimmed text marks it; the others are appended as typed.
    EXPECT_EQ(CannedText::merging({{a, u"спс", u"спасибо"}}, {{b, u" спасибо "}, {c, u"до встречи"}}),
              (std::vector<CannedText>{{a, u"спасибо", u"спс", true}, {c, u"до встречи", u"", true}}));
    // Only the first equal text is marked; comparison is case-sensitive; blank phrases are kept.
    EXPECT_EQ(CannedText::merging({{a, u"x", u"Да\n"}, {b, u"y", u"Да"}}, {{c, u"да"}, {d, u"Да"}}),
              (std::vector<CannedText>{{a, u"Да\n", u"x", true}, {b, u"Да", u"y", false}, {c, u"да", u"", true}}));
    EXPECT_EQ(CannedText::merging({}, {{a, u"  "}, {b, u"  "}}),
              (std::vector<CannedText>{{a, u"  ", u"", true}, {b, u"  ", u"", true}}));
    // A blank phrase never marks a blank replacement.
    EXPECT_EQ(CannedText::merging({{a, u"t", u" "}}, {{b, u""}}),
              (std::vector<CannedText>{{a, u" ", u"t", false}, {b, u"", u"", true}}));
    // A phrase may mark an entry appended by an earlier phrase.
    EXPECT_EQ(CannedText::merging({}, {{a, u"привет"}, {b, u"привет "}}),
              (std::vector<CannedText>{{a, u"привет", u"", true}}));
}

}  // namespace
}  // namespace tekstush
