#include "Core/Text/TextCorrection.h"
#include "Core/Text/TextDiff.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <optional>

#include <random>

namespace tekstush {
namespace {

using Segment = TextCorrection::Segment;
using State = TextCorrection::State;

TextCorrection correctionOf(const RichText& source, std::vector<TextIssue> issues) {
    TextCorrection c{source, std::move(issues)};
    c.choices.assign(c.issues.size(), 0);
    return c;
}

TEST(TextCorrection, CyclesThroughSuggestionsThenTheWord) {
    TextCorrection c = correctionOf(RichText::plainText(u"малоко"), {{{0, 6}, u"малоко", {u"молоко", u"молока"}}});
    const std::vector<std::pair<std::u16string, State>> expected = {{u"молоко", State::corrected},
                                                                    {u"молока", State::corrected},
                                                                    {u"малоко", State::original},
                                                                    {u"молоко", State::corrected}};
    for (const auto& [word, state] : expected) {
        EXPECT_EQ(c.corrected().string, word);
        EXPECT_EQ(c.segments(), std::vector<Segment>{Segment::issue(0, word, state, 0)});
        c.cycle(0);
    }
    c.cycle(-1);
    c.cycle(1);
    EXPECT_EQ(c.choices, std::vector<int>{1});
}

TEST(TextCorrection, IssueWithoutSuggestionsStaysOnItsWord) {
    TextCorrection c = correctionOf(RichText::plainText(u"ab zz"), {{{3, 2}, u"zz", {}}});
    c.cycle(0);
    EXPECT_EQ(c.choices, std::vector<int>{0});
    EXPECT_EQ(c.corrected().string, u"ab zz");
    EXPECT_EQ(c.segments().back(), Segment::issue(0, u"zz", State::unknown, 0));
}

TEST(TextCorrection, SegmentsFollowStyleRunsAndDropOuterWhiteSpace) {
    RichText::Builder builder({RichText::Style::plain, RichText::Style{.isBold = true}});
    builder.append(u"  \nab ", 0);
    builder.append(u"cd ef", 1);
    builder.append(u" \n", 0);
    const RichText source = std::move(builder).build();  // "  \nab cd ef \n"
    const TextCorrection c = correctionOf(source, {{{7, 1}, u"d", {u"D"}}});
    EXPECT_EQ(c.segments(),
              (std::vector<Segment>{Segment::plain(u"ab ", 0), Segment::plain(u"c", 1),
                                    Segment::issue(0, u"D", State::corrected, 1), Segment::plain(u" ef", 1)}));
    EXPECT_EQ(c.corrected().string, u"  \nab cD ef \n");

    const TextCorrection atFront = correctionOf(source, {{{0, 3}, u"  \n", {u""}}});
    EXPECT_EQ(atFront.segments().front(), Segment::issue(0, u"", State::corrected, 0));
}

struct HunkCase {
    std::u16string from, to;
    std::vector<TextDiff::Hunk> hunks;
};

TEST(TextDiff, HunksWidenPureChangesAndMergeTouchingOnes) {
    const std::vector<HunkCase> cases = {
        {u"abc", u"abc", {}},
        {u"", u"", {}},
        {u"abc", u"abXc", {{{1, 1}, {1, 2}}}},
        {u"", u"abc", {{{0, 0}, {0, 3}}}},
        {u"abc", u"", {{{0, 3}, {0, 0}}}},
        {u"abc", u"Xabc", {{{0, 1}, {0, 2}}}},
        {u"abc", u"abcX", {{{2, 1}, {2, 2}}}},
        {u"a\nXb", u"a\nb", {{{2, 2}, {2, 1}}}},
        {u"a\nX", u"a\n", {{{1, 2}, {1, 1}}}},
        {u"axbyc", u"aXbYc", {{{1, 1}, {1, 1}}, {{3, 1}, {3, 1}}}},
        {u"abcd", u"aXcd", {{{1, 1}, {1, 1}}}},
        {u"a b", u"a\u00A0b", {{{1, 1}, {1, 1}}}},
        // two deletions one scalar apart touch once widened
        {u"aXbYc", u"abc", {{{0, 4}, {0, 2}}}},
        // an emoji before the change counts two units
        {u"\U0001F600ab", u"\U0001F600aXb", {{{2, 1}, {2, 2}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextDiff::hunks(c.from, c.to), c.hunks) << utf8(c.from) << " → " << utf8(c.to);
}

// The old string with each hunk's new text put in place of its old text; none when the hunks overlap or go
// backwards.
std::optional<std::u16string> applied(const std::u16string& a, const std::u16string& b,
                                      const std::vector<TextDiff::Hunk>& hunks) {
    std::u16string rebuilt;
    std::ptrdiff_t cursor = 0;
    for (const auto& h : hunks) {
        if (h.oldRange.location < cursor) return std::nullopt;
        rebuilt += a.substr(cursor, h.oldRange.location - cursor);
        rebuilt += b.substr(h.newRange.location, h.newRange.length);
        cursor = h.oldRange.end();
    }
    return rebuilt + a.substr(cursor);
}

// Random edits over a small alphabet: the script is as short as the longest common subsequence allows, and
// putting each hunk's new text in place of its old text rebuilds the new string.
TEST(TextDiff, ScriptIsShortestAndHunksRebuildTheNewText) {
    std::mt19937 random(42);
    auto randomText = [&](std::size_t maxLength) {
        std::u16string s;
        const std::size_t length = random() % (maxLength + 1);
        for (std::size_t i = 0; i < length; ++i) s += u"abc\n"[random() % 4];
        return s;
    };
    auto lcs = [](const std::u16string& a, const std::u16string& b) {
        std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
        for (std::size_t i = 1; i <= a.size(); ++i)
            for (std::size_t j = 1; j <= b.size(); ++j)
                t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
        return t[a.size()][b.size()];
    };
    for (int round = 0; round < 400; ++round) {
        const std::u16string a = randomText(14), b = randomText(14);
        ASSERT_EQ(TextDiff::editLength(a, b), a.size() + b.size() - 2 * lcs(a, b)) << utf8(a) << " → " << utf8(b);
        ASSERT_EQ(applied(a, b, TextDiff::hunks(a, b)), b) << utf8(a) << " → " << utf8(b);
    }
}

// A change at every second character is past what the shortest script may cost: the stretches left are
// reported whole, and the hunks still rebuild the new text.
TEST(TextDiff, DenseChangesStillRebuildTheNewText) {
    std::u16string a, b;
    for (int i = 0; i < 10000; ++i) {
        a += u"- ";
        b += i % 3 ? u"\u00A0— " : u"- ";
    }
    const auto hunks = TextDiff::hunks(a, b);
    ASSERT_FALSE(hunks.empty());
    EXPECT_EQ(hunks.front().oldRange.location, 2);  // the first change is found where it is
    EXPECT_EQ(applied(a, b, hunks), b);
}

// Thousands of changes spread over many lines, too many for the whole text's shortest script, as a long
// selection's typography makes them: each line is compared with its counterpart, so the hunks are the lines'
// own, none of them spanning lines, instead of stretches reported whole.
TEST(TextDiff, ManyChangedLinesAreComparedLineByLine) {
    std::u16string a, b;
    std::vector<std::pair<std::u16string, std::u16string>> lines;
    for (int line = 0; line < 200; ++line) {
        std::u16string from, to;
        for (int i = 0; i < 50; ++i) {
            from += u"- ";
            to += (i + line) % 3 ? u"\u00A0— " : u"- ";
        }
        if (line % 7 == 0) to += u"x";  // a line that grows at its end
        lines.emplace_back(from, to);
        const std::u16string_view newline = line + 1 < 200 ? u"\n" : u"";
        a += from + std::u16string(newline);
        b += to + std::u16string(newline);
    }
    std::vector<TextDiff::Hunk> expected;
    std::ptrdiff_t aAt = 0, bAt = 0;
    for (const auto& [from, to] : lines) {
        for (TextDiff::Hunk hunk : TextDiff::hunks(from, to)) {
            hunk.oldRange.location += aAt;
            hunk.newRange.location += bAt;
            expected.push_back(hunk);
        }
        aAt += static_cast<std::ptrdiff_t>(from.size()) + 1;
        bAt += static_cast<std::ptrdiff_t>(to.size()) + 1;
    }
    const auto hunks = TextDiff::hunks(a, b);
    EXPECT_EQ(hunks, expected);
    EXPECT_EQ(applied(a, b, hunks), b);
}

}  // namespace
}  // namespace tekstush
