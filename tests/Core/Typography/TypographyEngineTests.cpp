/*
 * Tests the engine that runs rules over a text while keeping markup, code and links out of their
 * reach. Fragments are swapped for numbered labels, the start, default and end queues run on what
 * is left, with the default queue taking HTML blocks apart, and the fragments are then put back. A
 * small table of rules records or damages what it is shown, so the tests can see both the text
 * inside a queue and the final result.
 */
#include "Core/Typography/Typography.h"
#include "Core/Typography/TypographyCorrection.h"
#include "Core/Typography/TypographyRules.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tekstush {
namespace {

using Group = TypographySafeTags::Group;
using Q = TypographyQueue;

const std::u16string L = u"\uF000";  // a label's edge
std::u16string label(int n) {
    return L + u"tf" + utf16(std::to_string(n)) + L;
}

// What the rules of a test run saw, queue by queue.
std::vector<std::pair<std::string, std::u16string>> seen;

std::u16string record(const char* queue, const std::u16string& text) {
    seen.emplace_back(queue, text);
    return text;
}

// Rules that would wreck anything they are shown: every "a" becomes "X".
std::u16string wreck(const std::u16string& text, TypographyContext&) {
    // Recorded before the change, so the tests see the labels and the text as this rule received
    // them.
    record("default", text);
    return JSRegex(u"a", "g").replace(text, u"X");
}

// The first part of a name ties a rule to a locale, or to both through "common", and the flag
// after the queue tells whether it is on from the start. The rules that are off run only in tests
// that insert their names.
const std::vector<TypographyRule> testRules = {
    {"common/other/start", Q::start, true,
     [](const std::u16string& t, TypographyContext&) { return record("start", t); }},
    {"common/space/wreck", Q::default_, true, wreck},
    {"ru/dash/russianOnly", Q::default_, true, [](const std::u16string& t, TypographyContext&) { return t + u"[ru]"; }},
    {"en-US/dash/englishOnly", Q::default_, true,
     [](const std::u16string& t, TypographyContext&) { return t + u"[en]"; }},
    {"common/dash/offByDefault", Q::default_, false,
     [](const std::u16string& t, TypographyContext&) { return t + u"[off]"; }},
    {"common/other/throws", Q::default_, false,
     [](const std::u16string& t, TypographyContext&) -> std::u16string {
         // A start position past the end makes substr throw std::out_of_range for a text of any
         // length.
         return std::u16string(t).substr(t.size() + 1);
     }},
    {"common/other/takesAndThrows", Q::default_, false, nullptr,
     [](std::u16string&& t, TypographyContext&) -> std::u16string {
         // The move takes the caller's string before the throw, so the engine cannot go on with it
         // as it can after the rule above.
         std::u16string taken = std::move(t);
         return taken.substr(taken.size() + 1);
     }},
    {"common/other/end", Q::end, true, [](const std::u16string& t, TypographyContext&) { return record("end", t); }},
};
const TypographyRulesByQueue testTable = TypographyRules::groupByQueue(testRules);

// The two locale rules are removed so that their "[en]" and "[ru]" endings stay out of the
// expected texts; tests of the locale choice build their own engine.
Typography testEngine(TypographyLocale primary = TypographyLocale::english) {
    const auto secondary = primary == TypographyLocale::russian ? TypographyLocale::english : TypographyLocale::russian;
    Typography engine({primary, secondary}, testTable);
    engine.enabledRules.erase("ru/dash/russianOnly");
    engine.enabledRules.erase("en-US/dash/englishOnly");
    return engine;
}

class TypographyEngine : public ::testing::Test {
protected:
    // Clears the record between tests only; a test that looks at a second run alone must clear it
    // in between.
    void SetUp() override { seen.clear(); }
    std::vector<std::u16string> defaultTexts() const {
        std::vector<std::u16string> out;
        for (const auto& [queue, text] : seen)
            if (queue == "default") out.push_back(text);
        return out;
    }
};

TEST(TypographyLocales, PrimaryLocaleFollowsTheLetterCounts) {
    using TL = TypographyLocale;
    // With equal counts Russian wins, as in "ab вг", but a text with no letters at all is English.
    // "ёЁ ab" is Russian only if ё is counted in both cases, two against two, though it lies
    // outside the range а-я.
    const std::vector<std::pair<std::u16string, TL>> cases = {
        {u"Привет, world", TL::russian}, {u"Hello, мир", TL::english}, {u"12345", TL::english}, {u"", TL::english},
        {u"ab вг", TL::russian},         {u"ёЁ ab", TL::russian},
    };
    for (const auto& [text, primary] : cases) {
        const auto locales = typographyLocales(text);
        ASSERT_EQ(locales.size(), 2u);
        EXPECT_EQ(locales[0], primary) << utf8(text);
        EXPECT_NE(locales[1], primary);
    }
    TypographyContext context;
    context.locales = {TL::russian, TL::english};
    EXPECT_EQ(context.chars(), u"а-яёa-z");
    context.locales = {TL::english, TL::russian};
    EXPECT_EQ(context.chars(), u"a-zа-яё");
}

TEST_F(TypographyEngine, ProtectedFragmentsComeBackUntouched) {
    const Typography engine = testEngine();
    // Protection depends on the fragment: ftp and file links stay whole, while "mailto:a" is
    // treated as plain text. In "&lt;b&gt;a&lt;/b&gt;" only the entities are kept, and the "a"
    // between them is open to the rules.
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"a &amp; a &#171; &#xAB;", u"X &amp; X &#171; &#xAB;"},
        {u"a <code>a</code> a", u"X <code>a</code> X"},
        {u"a <!-- a --> a", u"X <!-- a --> X"},
        {u"a <CODE class=\"a\">a</CODE>", u"X <CODE class=\"a\">a</CODE>"},
        {u"a http://a.example/a?a=a a", u"X http://a.example/a?a=a X"},
        {u"a ftp://a.a file:///a mailto:a", u"X ftp://a.a file:///a mXilto:X"},
        {u"a <a href=\"https://a.a/\">a</a>", u"X <a href=\"https://a.a/\">X</a>"},
        {u"a &lt;b&gt;a&lt;/b&gt;", u"X &lt;b&gt;X&lt;/b&gt;"},
    };
    for (const auto& [input, output] : cases) EXPECT_EQ(engine.execute(input), output) << utf8(input);
}

TEST_F(TypographyEngine, LabelsAreNumberedInTheOrderOfHiding) {
    testEngine().execute(u"&amp; <!-- c --> <b>y</b> http://e.com");
    EXPECT_EQ(defaultTexts(), std::vector<std::u16string>{label(0) + u" " + label(1) + u" " + label(2) + u"y" +
                                                          label(3) + u" " + label(4)});

    seen.clear();
    // A link inside a tag attribute is hidden with its tag, before links are.
    testEngine().execute(u"<a href=\"http://e.com\">x</a> http://f.com");
    EXPECT_EQ(defaultTexts(), std::vector<std::u16string>{label(0) + u"x" + label(1) + u" " + label(2)});
}

TEST_F(TypographyEngine, HTMLBlocksAreTypographedApart) {
    const std::u16string out = testEngine().execute(u"a<p>a</p>a<h2 id=\"a\">a</h2>");
    EXPECT_EQ(out, u"X<p>X</p>X<h2 id=\"a\">X</h2>");
    EXPECT_EQ(defaultTexts(), (std::vector<std::u16string>{u"a\uF001", label(0) + u"a" + label(1), u"\uF001a\uF001",
                                                           label(2) + u"a" + label(3), u"\uF001"}));

    // Text without markup is one part, and part separators of its own are dropped.
    seen.clear();
    EXPECT_EQ(testEngine().execute(u"a\uF001a"), u"XX");
    EXPECT_EQ(defaultTexts(), std::vector<std::u16string>{u"a\uF001a"});
}

TEST_F(TypographyEngine, ElementsAreFoundAsTheLazyPatternWould) {
    // An opening is paired with the first closing after it, without counting nested openings. In
    // "<code>a<code>a</code>a</code>" the protected stretch ends at the first "</code>", so the
    // third "a" changes.
    const struct {
        std::u16string in, out;
    } cases[] = {
        // Untouched elements, any case, with attributes; an opening never closed hides nothing.
        {u"a<CODE class=\"a\">a</code>a", u"X<CODE class=\"a\">a</code>X"},
        {u"<pre>a<code>a</code>a</pre>a", u"<pre>a<code>a</code>a</pre>X"},
        {u"<code>a<code>a</code>a</code>", u"<code>a<code>a</code>X</code>"},
        {u"<code>a<codex>a</code>", u"<code>a<codex>a</code>"},
        {u"<code a>a", u"<code a>X"},
        {u"<code\na>a</code>a", u"<code\na>a</code>X"},
        {u"<code>a<code>a", u"<code>X<code>X"},
        // Separate parts: only closed ones, the closing of the same name.
        {u"<P>a</p>a<h1>a</h2>a", u"<P>X</p>X<h1>X</h2>X"},
        {u"<p>a<p>a</p>a", u"<p>X<p>X</p>X"},
    };
    for (const auto& c : cases) EXPECT_EQ(testEngine().execute(c.in), c.out) << utf8(c.in);
}

TEST_F(TypographyEngine, LineEndsBecomeLineFeedsEvenWithEveryRuleOff) {
    Typography engine = testEngine();
    engine.enabledRules.clear();
    // The pair \r\n gives one line feed, while \n\r in the other order gives two.
    EXPECT_EQ(engine.execute(u"a\r\nb\rc\n\r"), u"a\nb\nc\n\n");
    EXPECT_TRUE(seen.empty());
}

TEST_F(TypographyEngine, EmptyTextRunsNoQueue) {
    EXPECT_EQ(testEngine().execute(u""), u"");
    EXPECT_TRUE(seen.empty());
    testEngine().execute(u" ");
    EXPECT_EQ(seen.front().first, "start");
    EXPECT_EQ(seen.back().first, "end");
}

TEST_F(TypographyEngine, OnlyCommonAndPrimaryLocaleRulesThatAreEnabledRun) {
    Typography english({TypographyLocale::english, TypographyLocale::russian}, testTable);
    EXPECT_EQ(english.execute(u"b"), u"b[en]");
    Typography russian({TypographyLocale::russian, TypographyLocale::english}, testTable);
    EXPECT_EQ(russian.execute(u"b"), u"b[ru]");
    russian.enabledRules.insert("common/dash/offByDefault");
    russian.enabledRules.erase("common/space/wreck");
    // The unchanged "a" shows that the erased rule did not run, and the endings come in the order
    // of the table.
    EXPECT_EQ(russian.execute(u"a"), u"a[ru][off]");
}

TEST_F(TypographyEngine, RunsConcurrently) {
    // Rules here keep no state of their own; the recording one is left out.
    Typography engine({TypographyLocale::english, TypographyLocale::russian}, testTable);
    engine.enabledRules = {"en-US/dash/englishOnly"};
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (engine.execute(u"a <b>&amp;</b> http://e.com") == u"a <b>&amp;</b> http://e.com[en]") ++good;
        });
    // The threads hold engine and good by reference, so they must end before either goes out of
    // scope and before the count is read. Four threads of 50 runs make 200.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good.load(), 200);
}

// A failing rule is logged and skipped, the others still run; one that had taken the text over may have lost it,
// so the text comes back as it was given, as a part of it cut short would replace the user's selection.
TEST_F(TypographyEngine, AFailingRuleIsLoggedAndLosesNoText) {
    struct Row {
        const char* rule;
        std::u16string text, result;
    };
    // After the first failure the other rules' work stands, so "a" still becomes "X". After the
    // second the input returns whole, with its \r\n and its "a" as they were, though line ends are
    // otherwise normalised.
    const Row rows[] = {
        {"common/other/throws", u"a", u"X"},
        {"common/other/takesAndThrows", u"a\r\nb", u"a\r\nb"},
    };
    for (const auto& row : rows) {
        const auto sink = std::make_shared<CapturingLogSink>();
        setLogSink(sink);
        Typography engine = testEngine();
        engine.enabledRules.insert(row.rule);
        EXPECT_EQ(engine.execute(row.text), row.result) << row.rule;
        EXPECT_TRUE(sink->contains(std::string("Typography rule ") + row.rule + " failed")) << row.rule;
    }
    // The sink is global, so it must be put back for later tests. The checks in the loop use
    // EXPECT, so a mismatch does not return before this line.
    setLogSink(std::make_shared<StderrLogSink>());
}

TEST(TypographySafeTags, LabelsReadBack) {
    TypographySafeTags tags;
    const std::u16string first = tags.pasteLabel(Group::own, u"&amp;");
    const std::u16string second = tags.pasteLabel(Group::html, u"<b class=x>");
    const std::u16string third = tags.pasteLabel(Group::url, u"http://e.com");
    EXPECT_EQ(first, label(0));
    EXPECT_EQ(third, label(2));
    EXPECT_EQ(tags.tag(second), (TypographySafeTags::Tag{Group::html, u"<b class=x>"}));
    EXPECT_EQ(tags.tag(label(7)), std::nullopt);

    const std::u16string text = u"x" + first + u"y" + second;  // x L t f 0 L y L t f 1 L
    // The text has 12 characters, with the first label at 1 to 5 and the second at 7 to 11. The
    // previous label is read back from its closing edge, the next one forward from its opening
    // edge. Past the end, the first search gives a lone edge and the second an empty string.
    EXPECT_EQ(TypographySafeTags::prevLabel(text, 5), first);
    EXPECT_EQ(TypographySafeTags::prevLabel(text, text.size() - 1), second);
    EXPECT_EQ(TypographySafeTags::prevLabel(text, 99), L);
    EXPECT_EQ(TypographySafeTags::prevLabel(text, 0), u"");
    EXPECT_EQ(TypographySafeTags::prevLabel(u"abc", 2), u"");
    EXPECT_EQ(TypographySafeTags::nextLabel(text, 1), first);
    EXPECT_EQ(TypographySafeTags::nextLabel(text, 7), second);
    EXPECT_EQ(TypographySafeTags::nextLabel(text, text.size() - 1), u"");
    EXPECT_EQ(TypographySafeTags::nextLabel(text, 99), u"");
}

TEST(TypographySafeTags, DescribesHiddenFragments) {
    using Info = TypographySafeTags::TagInfo;
    // The first flag after the name is set for "<b>", for the span and for links, the second for
    // "</b>". Neither is set for "<B>", so case matters, nor for a block such as "<div>". The name
    // ends at a no-break space too, and an entity has no name.
    const std::vector<std::pair<TypographySafeTags::Tag, Info>> cases = {
        {{Group::html, u"<b>"}, {Group::html, u"b", true, false}},
        {{Group::html, u"</b>"}, {Group::html, u"/b", false, true}},
        {{Group::html, u"<B>"}, {Group::html, u"B", false, false}},
        {{Group::html, u"<span\u00A0class=x>"}, {Group::html, u"span", true, false}},
        {{Group::html, u"<div>"}, {Group::html, u"div", false, false}},
        {{Group::html, u"&lt;"}, {Group::html, std::nullopt, false, false}},
        {{Group::url, u"http://e.com"}, {Group::url, std::nullopt, true, false}},
        {{Group::own, u"&amp;"}, {Group::own, std::nullopt, false, false}},
    };
    for (const auto& [tag, info] : cases) EXPECT_EQ(TypographySafeTags::info(tag), info) << utf8(tag.second);
    EXPECT_EQ(TypographySafeTags::info(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tekstush
