/*
 * Checks how a rich copy of a selection becomes styled text and goes back out as HTML or RTF. The
 * importers read markup into a string, runs and a style table, and HTML attributes such as colour
 * sit in a second table under the same indices. The make function accepts a copy only when it
 * carries formatting and its letters match the selected plain text. The object it returns later
 * writes back the kinds of copy that were offered.
 */
#include "Core/RichText/SelectionFormatting.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

using namespace tekstush;

namespace {

RichText::Style styled(bool bold, bool italic = false) {
    RichText::Style style;
    style.isBold = bold;
    style.isItalic = italic;
    return style;
}

// Fills just the last field, the HTML. Tests that offer RTF as well set that field afterwards.
RichClipboard html(std::string text) {
    return {std::nullopt, std::nullopt, std::nullopt, std::move(text)};
}

}  // namespace

TEST(SelectionFormatting, SanitizesScriptsMediaAndResources) {
    // Covers a script body with quotes and a line break, an upper-case tag, unquoted attributes
    // and a nested source element. Scripts and media go together with their contents, which leaves
    // four letters in one paragraph.
    const std::string dirty =
        "<p>a<script type=x>alert('x')\n</script>b<IMG src=http://x/y.png>c<video><source src=v.mp4></video>"
        "<link rel=stylesheet href=http://x/s.css><iframe src=http://x></iframe>d</p>";
    const std::string clean = SelectionFormatting::sanitized(dirty);
    EXPECT_EQ(clean, "<p>abcd</p>");
    auto imported = SelectionFormatting::importHTML(dirty);
    EXPECT_EQ(imported.text.string, u"abcd");
    // The reader itself never shows a script's or a style sheet's text either.
    EXPECT_EQ(SelectionFormatting::importHTML("x<style>p{}</style><script>y</script>z").text.string, u"xz");
}

TEST(SelectionFormatting, ImportsHTMLIntoStylesAndAttributes) {
    auto imported = SelectionFormatting::importHTML(
        "<p>plain <b>bold</b> <span style=\"font-weight:700;color:red\">red</span> "
        "<span style=\"font-weight:bold;color:blue\">blue</span></p>"
        "<p><a href=\"https://example.org/?a=1&amp;b=2\"><u>link</u></a> <i>it</i> <s>gone</s> <code>x()</code>"
        " &laquo;q&raquo;&#x41;&#66;</p>");
    EXPECT_EQ(imported.text.string, u"plain bold red blue\nlink it gone x() «q»AB");
    const auto& styles = imported.text.styles;
    // Bold red and bold blue: equal styles, different attributes.
    ASSERT_EQ(imported.attributes.size(), styles.size());
    // Gives the style index, which also serves for the attributes. It takes the first occurrence
    // of the word, so the word must exist and not appear inside an earlier one.
    auto styleAt = [&](std::u16string_view word) {
        auto at = imported.text.string.find(word);
        return *imported.text.style(at);
    };
    EXPECT_EQ(styles[styleAt(u"red")], styled(true));
    EXPECT_EQ(styles[styleAt(u"blue")], styled(true));
    // Equal styles keep separate indices when their attributes differ. Merging them would lose one
    // of the colours.
    EXPECT_NE(styleAt(u"red"), styleAt(u"blue"));
    EXPECT_EQ(imported.attributes[styleAt(u"red")].color, "red");
    const auto& link = styles[styleAt(u"link")];
    EXPECT_EQ(link.link, "https://example.org/?a=1&b=2");
    // The u element inside the link leaves no underline in the style.
    EXPECT_FALSE(link.isUnderlined);
    EXPECT_TRUE(styles[styleAt(u"it")].isItalic);
    EXPECT_TRUE(styles[styleAt(u"gone")].isStruckThrough);
    EXPECT_TRUE(styles[styleAt(u"x()")].isMonospaced);
    EXPECT_EQ(styles[styleAt(u"plain")], RichText::Style::plain);
}

TEST(SelectionFormatting, ScalesHeadingsAgainstTheBodySize) {
    struct Case {
        double size;
        double scale;
    };
    // Against a body of 13 points, 24 is 1.85 times the size and 40 is 3.08 times, and both stop
    // at 1.6. A 14 is 1.08 times, which is too close to count and comes out as 1.0.
    for (const auto& [size, scale] : {Case{24, 1.6}, Case{16, 1.25}, Case{14, 1.0}, Case{15, 1.15}, Case{40, 1.6}}) {
        FormattingAttributes attributes;
        attributes.pointSize = size;
        EXPECT_DOUBLE_EQ(SelectionFormatting::style(attributes, 13).scale, scale) << size;
    }
    // With no point size and a body size of 0 there is no ratio to take, and the scale must still
    // be 1.0.
    FormattingAttributes any;
    EXPECT_DOUBLE_EQ(SelectionFormatting::style(any, 0).scale, 1.0);
}

TEST(SelectionFormatting, AcceptsOnlyMatchingFormattedCopies) {
    // One font, no decorations: the plain path.
    EXPECT_FALSE(SelectionFormatting::make(html("<p>just text</p>"), u"just text"));
    // A list is formatting enough.
    EXPECT_TRUE(SelectionFormatting::make(html("<ul><li>one</li><li>two</li></ul>"), u"one\ntwo"));
    // Letters that are not the selection's.
    EXPECT_FALSE(SelectionFormatting::make(html("<b>other</b>"), u"selected"));
    // Not UTF-8, or nothing but RTF to read.
    EXPECT_FALSE(SelectionFormatting::make(html("<b>\xff\xfe</b>"), u"x"));
    EXPECT_FALSE(SelectionFormatting::make({u"x", "{\\rtf1 x}", std::nullopt, std::nullopt}, u"x"));

    auto formatting = SelectionFormatting::make(html("<h1>Title</h1><p>body <b>bold</b></p>"), u"Title\nbody bold ");
    ASSERT_TRUE(formatting);
    // The selection's own trailing space, in the last run's style.
    EXPECT_EQ(formatting->text().string, u"Title\nbody bold ");
    EXPECT_EQ(formatting->text().styles[formatting->text().runs.back().style], styled(true));
    EXPECT_DOUBLE_EQ(formatting->text().styles[*formatting->text().style(0)].scale, 1.6);
    EXPECT_TRUE(formatting->writesHTML());
    EXPECT_FALSE(formatting->writesRTF());
}

TEST(SelectionFormatting, FormattedCopiesCarryWhatTheCopyOffered) {
    RichClipboard both = html("<b style=\"color:red\">жир</b> и <b style=\"color:blue\">синий</b>");
    // This RTF holds no text, so the words and colours have to come from the HTML. It still counts
    // as offered, so an RTF copy is written too.
    both.rtf = "{\\rtf1}";
    auto formatting = SelectionFormatting::make(both, u"жир и синий");
    ASSERT_TRUE(formatting);
    EXPECT_TRUE(formatting->writesRTF());
    EXPECT_TRUE(formatting->writesHTML());
    auto copy = formatting->formattedText(formatting->text());
    EXPECT_EQ(copy.plain, u"жир и синий");
    ASSERT_TRUE(copy.html);
    EXPECT_NE(copy.html->find("color:red;\">жир</span>"), std::string::npos) << *copy.html;
    EXPECT_NE(copy.html->find("color:blue;\">синий</span>"), std::string::npos) << *copy.html;
    ASSERT_TRUE(copy.rtf);
    EXPECT_TRUE(copy.rtf->starts_with("{\\rtf1"));
    // The codes are decimal UTF-16 units: 1078, 1080 and 1088 spell жир. The question mark after
    // each is for readers without Unicode, and fs24 means 12 points because RTF counts in half
    // points.
    EXPECT_NE(copy.rtf->find("{\\b\\f0\\fs24 \\u1078?\\u1080?\\u1088?}"), std::string::npos) << *copy.rtf;

    auto htmlOnly = SelectionFormatting::make(html("<i>a</i> b"), u"a b");
    ASSERT_TRUE(htmlOnly);
    auto plainCopy = htmlOnly->formattedText(htmlOnly->text());
    EXPECT_FALSE(plainCopy.rtf);
    EXPECT_TRUE(plainCopy.html);
}

TEST(SelectionFormatting, ImportsRTF) {
    // The font and colour tables, the generator, the info group and the picture must leave no
    // text. The bytes ea, ee and f2 are кот in code page 1251. RTF numbers are signed 16-bit, so
    // -3999 means 65536 - 3999 = 61537, which is U+F061. The question mark after each such number
    // is a substitute and is skipped.
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\fmodern Courier New;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator Writer;}{\\info{\\title secret}}\n"
        "\\pard\\fs48\\b Title\\b0\\fs26\\par\n"
        "plain {\\b bold} {\\i it}{\\ul u}\\ulnone  {\\strike s} {\\f1 code()} \\'ea\\'ee\\'f2 \\u1105?\\u-3999?\\par\n"
        "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/\"}}{\\fldrslt {\\ul link}}}"
        "{\\pict\\pngblip 89504e47}\\par}";
    auto imported = SelectionFormatting::importRTF(rtf);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->text.string, u"Title\nplain bold itu s code() кот ё\uF061\nlink");
    // Returns the style itself, taken at the first unit of the match. A search for "u s" therefore
    // tests the letter u alone.
    auto styleAt = [&](std::u16string_view word) {
        return imported->text.styles[*imported->text.style(imported->text.string.find(word))];
    };
    EXPECT_TRUE(styleAt(u"Title").isBold);
    EXPECT_DOUBLE_EQ(styleAt(u"Title").scale, 1.6);
    EXPECT_EQ(styleAt(u"plain"), RichText::Style::plain);
    EXPECT_TRUE(styleAt(u"bold").isBold);
    EXPECT_TRUE(styleAt(u"itu").isItalic);
    EXPECT_TRUE(styleAt(u"u s").isUnderlined);
    EXPECT_TRUE(styleAt(u"s code").isStruckThrough);
    EXPECT_TRUE(styleAt(u"code()").isMonospaced);
    EXPECT_EQ(styleAt(u"link").link, "https://example.org/");
    EXPECT_FALSE(styleAt(u"link").isUnderlined);

    EXPECT_FALSE(SelectionFormatting::importRTF("<b>not rtf</b>"));
    // Deep nesting is refused rather than followed.
    EXPECT_FALSE(SelectionFormatting::importRTF("{\\rtf1" + std::string(10000, '{')));

    // RTF wins over HTML when both are offered; both are still written back.
    RichClipboard both = html("<i>other</i>");
    both.rtf = "{\\rtf1 {\\b word}}";
    auto formatting = SelectionFormatting::make(both, u"word");
    ASSERT_TRUE(formatting);
    EXPECT_TRUE(formatting->text().styles[formatting->text().runs[0].style].isBold);
    EXPECT_TRUE(formatting->writesHTML());
}
