/*
 * Checks how a correction is split into marked runs of text for display, and how the links on
 * those runs are read back. A correction pairs the source text with its issues and the current
 * choice for each; runs turns that state and the mode into marks, and cycle changes the choice, so
 * the runs must be asked for again after it. The remaining tests cover the font chosen for a style
 * and the one-line preview of a transform.
 */
#include "Core/Foundation/Text.h"
#include "Core/Popup/CorrectionText.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using CorrectionText::Mark;
using CorrectionText::Mode;
using MarkedRun = CorrectionText::Run;

// "Превет мир ыыы": the first word has a suggestion, the last has none.
TextCorrection correction() {
    TextCorrection c;
    c.source = RichText::plainText(u"Превет мир ыыы");
    // Each range is a start and a length: "Превет" takes 0 to 5, and "ыыы" starts at 11, after 6 +
    // 1 + 3 + 1 characters. The texts must match the source at those places.
    c.issues = {{{0, 6}, u"Превет", {u"Привет"}}, {{11, 3}, u"ыыы", {}}};
    c.choices = {0, 0};
    return c;
}

TEST(CorrectionText, MarksAndLinksByState) {
    auto c = correction();
    EXPECT_EQ(CorrectionText::runs(c, Mode::spelling),
              (std::vector<MarkedRun>{{u"Привет", 0, Mark::corrected, "tekstush-correction://0"},
                                      {u" мир ", 0, Mark::none, std::nullopt},
                                      {u"ыыы", 0, Mark::unknownDottedRed, std::nullopt}}));
    // The only suggestion was chosen, so one step returns to the written word. Its link stays, so
    // another click can bring the suggestion back.
    c.cycle(0);  // back to the written word
    EXPECT_EQ(CorrectionText::runs(c, Mode::spelling)[0],
              (MarkedRun{u"Превет", 0, Mark::originalSolidRed, "tekstush-correction://0"}));
    EXPECT_EQ(CorrectionText::runs(c, Mode::typography)[0],
              (MarkedRun{u"Превет", 0, Mark::originalDottedGrey, "tekstush-correction://0"}));
}

TEST(CorrectionText, WithoutIssuesTheSourceKeepsItsStylesAndLinks) {
    TextCorrection c;
    RichText::Style link;
    link.link = "https://example.org";
    c.source.string = u"см. сайт";
    c.source.styles = {RichText::Style::plain, link};
    // The second run covers the last four of the eight characters, "сайт", and points to the link
    // style at index 1.
    c.source.runs = {{{0, 4}, 0}, {{4, 4}, 1}};
    const auto runs = CorrectionText::runs(c, Mode::spelling);
    ASSERT_FALSE(runs.empty());
    for (const auto& run : runs) EXPECT_EQ(run.mark, Mark::none);
    EXPECT_EQ(runs.back().link, "https://example.org");
}

// The two functions differ on purpose in what they accept: the scheme alone, in exact case, makes
// a correction link, while an issue number needs the whole rest to be an integer. A sign is
// allowed, so -1 comes back as it is and is not checked against a range.
TEST(CorrectionText, ReadsOnlyWellFormedCorrectionLinks) {
    struct Case {
        std::string url;
        std::optional<int> issue;
        bool isCorrection;
    };
    for (const auto& c : std::vector<Case>{{"tekstush-correction://0", 0, true},
                                           {"tekstush-correction://12", 12, true},
                                           {"tekstush-correction://+3", 3, true},
                                           {"tekstush-correction://-1", -1, true},
                                           {"tekstush-correction://abc", std::nullopt, true},
                                           {"tekstush-correction://", std::nullopt, true},
                                           {"tekstush-correction://1x", std::nullopt, true},
                                           {"Tekstush-Correction://1", std::nullopt, false},
                                           {"https://example.org/1", std::nullopt, false},
                                           {"no scheme", std::nullopt, false}}) {
        EXPECT_EQ(CorrectionText::issue(c.url), c.issue) << c.url;
        EXPECT_EQ(CorrectionText::isCorrectionLink(c.url), c.isCorrection) << c.url;
    }
    EXPECT_EQ(CorrectionText::link(7), "tekstush-correction://7");
}

TEST(StyleFont, SizesAndTraits) {
    EXPECT_FALSE(styleFont(RichText::Style::plain, 16));
    RichText::Style code;
    code.scale = 1.5;
    code.isMonospaced = true;
    const auto font = styleFont(code, 16);
    ASSERT_TRUE(font);
    // 16 × 1.5 gives 24, and the monospaced style takes a further tenth off, which leaves 21.6.
    EXPECT_NEAR(font->pointSize, 21.6, 1e-9);
    EXPECT_TRUE(font->monospaced);
    EXPECT_FALSE(font->underlined);
    RichText::Style link;
    link.link = "https://example.org";
    link.isBold = true;
    EXPECT_TRUE(styleFont(link, 16)->underlined);
    EXPECT_TRUE(styleFont(link, 16)->semibold);
    EXPECT_EQ(styleFont(link, 16)->pointSize, 16);
}

TEST(TransformsPreview, FirstNonBlankLineCut) {
    EXPECT_EQ(TransformsPreview::preview(u"\n   \n\t два  слова  \nдальше"), u"два  слова");
    // The line separator and the carriage return end a line, and a no-break space counts as blank,
    // so the second line is the first with text.
    EXPECT_EQ(TransformsPreview::preview(u"\u2028\u00A0\rвторая"), u"вторая");
    // The ellipsis comes on top of the 60 characters kept; a line of exactly 60 is not cut.
    EXPECT_EQ(TransformsPreview::preview(std::u16string(61, u'я')), std::u16string(60, u'я') + u"…");
    EXPECT_EQ(TransformsPreview::preview(std::u16string(60, u'я')), std::u16string(60, u'я'));
    EXPECT_EQ(TransformsPreview::preview(u""), u"");
    EXPECT_EQ(TransformsPreview::preview(u"  \n\t\n"), u"");
}

}  // namespace
}  // namespace tekstush
