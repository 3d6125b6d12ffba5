/*
 * Checks styled text held as one UTF-16 string, a list of runs and a table of styles that the runs
 * index. Texts are put together by a builder over a shared three-style table, then cut, edited,
 * trimmed, compared or turned into attributed pieces and back. Runs are compared exactly, so a
 * missed merge fails even when the string is right. Ranges are written as start and length, not
 * start and end.
 */
#include "Core/RichText/RichText.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tekstush {
namespace {

using StyleRun = RichText::Run;
using Style = RichText::Style;

Style bold() {
    Style s;
    s.isBold = true;
    return s;
}

// A table of [plain, bold, italic], as a formatting capture would make it.
std::vector<Style> table() {
    Style italic;
    italic.isItalic = true;
    return {Style::plain, bold(), italic};
}

RichText build(std::initializer_list<std::pair<std::u16string, int>> pieces) {
    RichText::Builder builder(table());
    for (const auto& [text, style] : pieces) builder.append(text, style);
    return std::move(builder).build();
}

TEST(RichTextBuilder, MergesEqualNeighboursAndRepairsBadIndices) {
    EXPECT_EQ(build({{u"", 1}}).runs, std::vector<StyleRun>{});
    EXPECT_EQ(build({{u"ab", 1}, {u"cd", 1}}).runs, (std::vector<StyleRun>{{{0, 4}, 1}}));
    EXPECT_EQ(build({{u"ab", 1}, {u"cd", 0}, {u"ef", 1}}).runs,
              (std::vector<StyleRun>{{{0, 2}, 1}, {{2, 2}, 0}, {{4, 2}, 1}}));
    // Neither -1 nor 3 is an index of the three-entry table. Both become 0, and the two repaired
    // pieces then merge into one run of four.
    EXPECT_EQ(build({{u"ab", -1}, {u"cd", 3}}).runs, (std::vector<StyleRun>{{{0, 4}, 0}}));

    RichText::Builder builder(table());
    builder.append(u"x", 2);
    // The 7 became 0 when the inner text was built. Its first run has style 2 like the x before
    // it, so they join across the seam: 1 + 2 units give {0, 3}.
    builder.append(build({{u"ab", 2}, {u"cd", 7}}));
    const RichText result = std::move(builder).build();
    EXPECT_EQ(result.string, u"xabcd");
    EXPECT_EQ(result.runs, (std::vector<StyleRun>{{{0, 3}, 2}, {{3, 2}, 0}}));
}

TEST(RichTextQueries, StyleAtSliceAndFormatting) {
    const RichText text = build({{u"ab", 1}, {u"cd", 2}});
    EXPECT_EQ(text.style(0), 1);
    EXPECT_EQ(text.style(2), 2);
    // Position 4 is past the last character and still answers with the last run's style. A text
    // without runs has none to give.
    EXPECT_EQ(text.style(4), 2);
    EXPECT_EQ(RichText{}.style(0), std::nullopt);

    EXPECT_EQ(text.slice({1, 2}), build({{u"b", 1}, {u"c", 2}}));
    // Past the end, without length, or wholly before 0: each gives an empty text but keeps the
    // style table.
    for (TextRange outside : {TextRange{10, 3}, TextRange{1, 0}, TextRange{-5, 2}}) {
        const RichText empty = text.slice(outside);
        EXPECT_TRUE(empty.string.empty());
        EXPECT_TRUE(empty.runs.empty());
        EXPECT_EQ(empty.styles, text.styles);
    }

    EXPECT_FALSE(build({{u"ab", 0}}).hasFormatting());  // the table's bold style is unused
    EXPECT_TRUE(build({{u"ab", 0}, {u"c", 1}}).hasFormatting());
    Style scaled;
    scaled.scale = 1.15;
    EXPECT_TRUE((RichText{u"a", {{{0, 1}, 0}}, {scaled}}).hasFormatting());
    Style linked;
    linked.link = "https://example.org";
    EXPECT_TRUE((RichText{u"a", {{{0, 1}, 0}}, {linked}}).hasFormatting());
}

TEST(RichTextStyle, EqualityAndHashTreatSignedZeroAlike) {
    // 0.0 and -0.0 compare equal but differ in their bits. An unordered_set needs equal keys to
    // hash alike, so a hash of the raw bits would break it.
    Style zero, negativeZero;
    zero.scale = 0.0;
    negativeZero.scale = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(Style::Hash{}(zero), Style::Hash{}(negativeZero));
    std::unordered_set<Style, Style::Hash> set{Style::plain, bold(), Style::plain};
    EXPECT_EQ(set.size(), 2u);
}

TEST(RichTextReplacing, AppliesInOrderAndSkipsOverlapsAndOverruns) {
    const RichText text = build({{u"0123", 0}, {u"456789", 1}});
    // The edit at 5 is listed second but starts first. It covers 5 to 7, so the edit at 6 falls
    // inside it and is dropped.
    EXPECT_EQ(text.replacing({{{6, 1}, u"x"}, {{5, 3}, u"Y"}}).string, u"01234Y89");
    // Units 8 to 12 run past the length of 10, so the edit is skipped whole, not cut to fit.
    EXPECT_EQ(text.replacing({{{8, 5}, u"x"}}).string, text.string);
    const RichText atEnd = text.replacing({{{10, 0}, u"!"}});
    EXPECT_EQ(atEnd.string, u"0123456789!");
    EXPECT_EQ(atEnd.runs.back(), (StyleRun{{4, 7}, 1}));
    // Several insertions at one place all apply, in the given order; inserted text takes the style there.
    const RichText inserted = text.replacing({{{4, 0}, u"a"}, {{4, 0}, u"b"}, {{0, 1}, u"Z"}});
    EXPECT_EQ(inserted.string, u"Z123ab456789");
    EXPECT_EQ(inserted.runs, (std::vector<StyleRun>{{{0, 4}, 0}, {{4, 8}, 1}}));
}

TEST(RichTextEdges, TrimmedParagraphsAndEdges) {
    EXPECT_EQ(RichText::trimmed({0, 6}, u"  ab  "), (TextRange{2, 2}));
    // Blank text trims to an empty range at its end, not at its start.
    EXPECT_EQ(RichText::trimmed({0, 3}, u"   "), (TextRange{3, 0}));
    EXPECT_EQ(RichText::trimmed({0, 4}, u"\u2028a\u00A0\n"), (TextRange{1, 1}));

    const auto paragraphs = build({{u"a\n\n b \r\nc\u2029", 0}}).paragraphs();
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(paragraphs[0].string, u"a");
    EXPECT_EQ(paragraphs[1].string, u"b");
    EXPECT_EQ(paragraphs[2].string, u"c");
    EXPECT_EQ(build({{u"a\n\n b ", 0}}).paragraphs().size(), 2u);

    const RichText core = build({{u"ab", 1}, {u"cd", 2}});
    // Just the blank edges of the argument are used, not its letters. The leading spaces join the
    // first run and the line feed joins the last.
    const RichText edged = core.withEdges(u"  xyz\n");
    EXPECT_EQ(edged.string, u"  abcd\n");
    EXPECT_EQ(edged.runs, (std::vector<StyleRun>{{{0, 4}, 1}, {{4, 3}, 2}}));
    // The text's own edges are replaced, so they vanish when the argument has none. A text of
    // blanks alone comes back as it was.
    EXPECT_EQ(build({{u" ab ", 1}}).withEdges(u"xyz"), build({{u"ab", 1}}));
    EXPECT_EQ(build({{u"   ", 1}}).withEdges(u" x "), build({{u"   ", 1}}));
}

TEST(RichTextLetters, SameLettersIgnoresCasePunctuationSpacesAndDigits) {
    EXPECT_TRUE(RichText::sameLetters(u"Привет, мир!", u"привет мир"));
    EXPECT_TRUE(RichText::sameLetters(u"a1b2", u"AB"));
    EXPECT_FALSE(RichText::sameLetters(u"молоко", u"малоко"));
    EXPECT_FALSE(RichText::sameLetters(u"e\u0301", u"e"));  // the accent belongs to the letter
}

TEST(RichTextAttributed, RoundTripsAndContinuesMissingStyles) {
    const RichText text = build({{u"ab", 1}, {u"cd", 2}});
    const AttributedText attributed = text.attributedString();
    EXPECT_EQ(attributed, (AttributedText{{u"ab", 1}, {u"cd", 2}}));
    EXPECT_EQ(RichText::fromAttributed(attributed, table(), 0), text);

    const RichText rebuilt = RichText::fromAttributed({{u"ab", 2}, {u"cd", std::nullopt}, {u"ef", 1}}, table(), 0);
    EXPECT_EQ(rebuilt.runs, (std::vector<StyleRun>{{{0, 4}, 2}, {{4, 2}, 1}}));
    // With no piece before it, the first takes the fallback 1. The 9 is outside the table and ends
    // up as 1 too.
    const RichText leading = RichText::fromAttributed({{u"ab", std::nullopt}, {u"cd", 9}}, table(), 1);
    EXPECT_EQ(leading.runs, (std::vector<StyleRun>{{{0, 4}, 1}}));
    // The fallback is checked as well: 5 is outside the table and becomes 0.
    EXPECT_EQ(RichText::fromAttributed({{u"ab", std::nullopt}}, table(), 5).runs, (std::vector<StyleRun>{{{0, 2}, 0}}));
}

}  // namespace
}  // namespace tekstush
