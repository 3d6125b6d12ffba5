/*
 * Checks the way from a selection to its translation: choosing the language pair, splitting the
 * text into kept and translated pieces, asking a session, and putting the answer back. The layout
 * decides what is sent, so its pieces must match the answer line by line; otherwise the answer
 * replaces the whole text. Small session classes stand in for a translation engine and show which
 * path a request took. Styles travel as indices, and the last tests follow them through both
 * paths.
 */
#include "Core/Panel/Translation.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

using Piece = TranslationLayout::Piece;

Piece kept(std::ptrdiff_t location, std::ptrdiff_t length) {
    return {Piece::Kind::kept, {location, length}};
}
Piece translated(std::ptrdiff_t location, std::ptrdiff_t length) {
    return {Piece::Kind::translated, {location, length}};
}

// Answers with canned text and remembers what it was asked.
class ScriptedSession final : public TranslationSession {
public:
    explicit ScriptedSession(std::u16string answer) : answer_(std::move(answer)) {}
    Result<std::u16string> translate(std::u16string_view text) override {
        // Recording every request lets a test check both the exact text sent and, by an empty
        // list, that nothing was sent.
        asked.emplace_back(text);
        return answer_;
    }
    std::vector<std::u16string> asked;

private:
    std::u16string answer_;
};

RichText bold(std::u16string_view plainPart, std::u16string_view boldPart) {
    RichText::Style strong;
    strong.isBold = true;
    // Index 0 is the plain style and index 1 the bold one; the runs expected in the tests below
    // refer to these positions.
    RichText::Builder builder({RichText::Style::plain, strong});
    builder.append(plainPart, 0);
    builder.append(boldPart, 1);
    return std::move(builder).build();
}

}  // namespace

TEST(TranslationPair, NormalisesNamesAndResolves) {
    // Chinese codes are reduced to a script, whatever their case or separator. The others come
    // back untouched, so pt_BR keeps its underscore and EN its capitals.
    const std::pair<const char*, const char*> normalized[] = {
        {"zh_CN", "zh-Hans"}, {"ZH-sg", "zh-Hans"}, {"zh", "zh-Hans"}, {"zh-HK", "zh-Hant"},
        {"zh_TW", "zh-Hant"}, {"pt_BR", "pt_BR"},   {"EN", "EN"},
    };
    for (const auto& [code, expected] : normalized) EXPECT_EQ(TranslationPair::normalized(code), expected) << code;
    // An empty first part is skipped, so "-de" gives "de"; with nothing but separators the code is
    // returned whole.
    const std::pair<const char*, const char*> bases[] = {
        {"pt_BR", "pt"}, {"zh-Hans", "zh"}, {"EN", "en"}, {"-de", "de"}, {"--", "--"}};
    for (const auto& [code, expected] : bases) EXPECT_EQ(TranslationPair::baseCode(code), expected) << code;

    EXPECT_EQ(TranslationPair::name("en"), u"Английский");
    EXPECT_EQ(TranslationPair::name("de_AT"), u"Немецкий");
    EXPECT_EQ(TranslationPair::name("qqx"), u"Qqx");

    struct Case {
        std::optional<std::string> detected;
        std::string preferred;
        std::optional<TranslationPair> expected;
    };
    // A target with the same base language as the source is replaced: en with en-GB goes to ru, ru
    // with ru goes to en. The two Chinese codes differ in script but share the base zh, so they
    // also fall back to en. The preferred code is trimmed, and without a detected language there
    // is no pair.
    const Case cases[] = {
        {"en", "", TranslationPair{"en", "ru"}},
        {"ru", "ru", TranslationPair{"ru", "en"}},
        {"en", "en-GB", TranslationPair{"en", "ru"}},
        {"zh-CN", "zh_TW", TranslationPair{"zh-Hans", "en"}},
        {"de", " \tfr ", TranslationPair{"de", "fr"}},
        {std::nullopt, "ru", std::nullopt},
        {"", "ru", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslationPair::resolve(c.detected, c.preferred), c.expected) << c.detected.value_or("none");
}

TEST(LanguageDetector, NamesTheDominantScriptsLanguage) {
    // In the mixed sample 12 Latin letters outweigh 6 Cyrillic ones, hence English. Kana among the
    // Han characters means Japanese, Han alone means Chinese, and a text without letters names no
    // language.
    const std::pair<std::u16string, std::optional<std::string>> cases[] = {
        {u"Привет, мир", "ru"},       {u"Hello, world", "en"},
        {u"Привіт, їжак", "uk"},      {u"Привет, world and more", "en"},
        {u"12345 !!!", std::nullopt}, {u"", std::nullopt},
        {u"日本語のテキスト", "ja"},  {u"中文文本", "zh-Hans"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LanguageDetector::dominantLanguage(text), expected) << utf8(text);
}

TEST(TranslationLayout, KeepsMarkersIndentationAndLetterlessLines) {
    struct Case {
        std::u16string source;
        std::vector<Piece> pieces;
    };
    // Pieces cover the source without gaps, and neighbouring kept stretches merge. In the first
    // case the line break at 5 joins the marker at 6 and 7 as kept(5, 3), and the end from 11 on,
    // two breaks and "123", becomes kept(11, 5).
    const Case cases[] = {
        {u"• One\n• Two\n\n123", {kept(0, 2), translated(2, 3), kept(5, 3), translated(8, 3), kept(11, 5)}},
        {u"1. a\n2) b\nc) d\n12\te",
         {kept(0, 3), translated(3, 1), kept(4, 4), translated(8, 1), kept(9, 4), translated(13, 1), kept(14, 4),
          translated(18, 1)}},
        // Four digits, an upper-case letter, a bullet without a space: no marker.
        {u"1234. a\nB) b\n•c", {translated(0, 7), kept(7, 1), translated(8, 4), kept(12, 1), translated(13, 2)}},
        {u"  \u00A0- item  \r\n", {kept(0, 5), translated(5, 4), kept(9, 4)}},
        {u"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(TranslationLayout(c.source).pieces, c.pieces) << utf8(c.source);
}

TEST(PanelTranslator, PutsTheAnswerBackIntoTheList) {
    const RichText source = RichText::plainText(u"• Один\n• Два\n\n123");
    {
        // The line break at the end does not count as a third line, so the two answer lines still
        // match the two translated pieces and go back between their markers.
        ScriptedSession session(u"One\nTwo\n");
        auto result = PanelTranslator::translate(source, session);
        ASSERT_TRUE(result);
        EXPECT_EQ(session.asked, std::vector<std::u16string>{u"Один\nДва"});
        EXPECT_EQ(result->string, u"• One\n• Two\n\n123");
    }
    {
        // A different number of lines: the whole answer, trimmed, without the markers.
        ScriptedSession session(u"  One and two  \n");
        auto result = PanelTranslator::translate(source, session);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->string, u"One and two");
    }
    {
        // Without letters there is nothing to translate: the source comes back unchanged, outer
        // spaces included, and the session is not asked.
        ScriptedSession session(u"never");
        auto result = PanelTranslator::translate(RichText::plainText(u" 42 — 17 "), session);
        EXPECT_EQ(result, RichText::plainText(u" 42 — 17 "));
        EXPECT_TRUE(session.asked.empty());
    }
}

TEST(PanelTranslator, GivesEachAnswerLineTheStyleOfItsSourceLine) {
    // A plain first line and a bold second one; the service drops the styles.
    RichText source = bold(u"- один\n- ", u"два");
    // This session has no attributed override, so even a source with a bold part reaches it as
    // plain text, and the styles have to be restored from the layout.
    ScriptedSession session(u"one\n\ntwo\nthree");
    TranslationLayout layout(source.string);
    // The first run covers "one" and its break, 4 units in the plain style; the other 10 units,
    // from the blank line to the end of "three", take the bold style of the second piece.
    RichText plain = layout.plainTranslation(u"one\n\ntwo\nthree", source);
    // The blank line already takes the style of the next piece; extra lines keep the last one.
    EXPECT_EQ(plain.runs, (std::vector<RichText::Run>{{{0, 4}, 0}, {{4, 10}, 1}}));
    auto result = PanelTranslator::translate(source, session);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->string, u"one\n\ntwo\nthree");  // three answer lines for two pieces
    EXPECT_EQ(layout.request(source).string, u"один\nдва");
}

TEST(TranslationService, EveryPairIsUnsupportedWithoutAnEngine) {
    UnavailableTranslationService service;
    EXPECT_FALSE(service.isSupported({"en", "ru"}));
    EXPECT_EQ(service.session({"en", "ru"}), nullptr);
}

TEST(PanelTranslator, SendsStylesThroughAServiceThatCarriesThem) {
    // Echoes the stretches upper-cased, keeping their style indices.
    class AttributedSession final : public TranslationSession {
    public:
        // Failing here makes the assertion on the result reveal a styled source that went down the
        // plain path.
        Result<std::u16string> translate(std::u16string_view) override { return failure("plain path taken"); }
        std::optional<Result<AttributedText>> translateAttributed(const AttributedText& text) override {
            AttributedText answer;
            for (const auto& stretch : text) answer.push_back({uppercased(stretch.text), stretch.richStyle});
            return Result<AttributedText>(answer);
        }
    } session;
    RichText source = bold(u"1. один ", u"два");
    auto result = PanelTranslator::translate(source, session);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->string, u"1. ОДИН ДВА");
    // The kept marker takes 3 units, the plain word and its space 5 more, so the first run is 8
    // long and the bold word follows with 3.
    EXPECT_EQ(result->runs, (std::vector<RichText::Run>{{{0, 8}, 0}, {{8, 3}, 1}}));

    // A plain selection never takes the attributed path.
    ScriptedSession plain(u"one");
    EXPECT_EQ(PanelTranslator::translate(RichText::plainText(u"один"), plain)->string, u"one");
}
