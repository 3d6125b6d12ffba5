/*
 * Fixes what counts as code and what counts as prose. The rules work at three levels: a single
 * line is matched against markers, statements and command shapes, a text is judged by the share of
 * its lines that pass, and an application id can mark a code tool. The last tests feed lines that
 * make regular expressions backtrack, and check that the answer still comes and that one timeout
 * ends pattern matching for that text only.
 */
#include "Core/Clipboard/CodeDetection.h"

#include "Core/Foundation/IcuRegex.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using namespace CodeDetection;

TEST(CodeDetection, CodeLines) {
    // Many cases come in near pairs where one detail decides: $ ls is a prompt but $100 is a
    // price, and cat notes.txt names a file where cat notes could be plain words. A command must
    // be in lower case, as Ls -la shows, while SELECT passes in either case.
    const struct {
        std::u16string line;
        bool code;
    } cases[] = {
        // Line-start markers.
        {u"// comment", true},
        {u"/* block", true},
        {u"<!-- note -->", true},
        {u"#!/bin/sh", true},
        {u"#include <vector>", true},
        {u"#pragma once", true},
        {u"$ ls", true},
        {u"```swift", true},
        {u"#hashtag", false},
        {u"$100", false},
        // Braces and brackets.
        {u"if x {", true},
        {u"} else", true},
        {u"{ a }", true},
        {u"value }", false},
        {u"[]", true},
        {u"({[]});,", true},
        // Statements ending in a semicolon.
        {u"return x;", true},
        {u"Hello world;", false},
        {u"token;", true},
        {u"a (b);", true},
        {u"const total = 1;", true},
        {u"see the notes;", false},
        // Operators and arrows.
        {u"a->b", true},
        {u"f() -> Int", true},
        {u"a -> b", false},
        {u"x => x", true},
        {u"std::vector", true},
        {u"a && b", true},
        {u"${HOME}", true},
        {u"Price ->", false},
        // Markup and declarations.
        {u"<div class=\"x\">", true},
        {u"< not a tag", false},
        {u"func run() {", true},
        {u"public static func main()", true},
        {u"let x: Int", true},
        {u"def main():", true},
        {u"class Foo", true},
        {u"class is over", false},
        {u"type Alias", true},
        {u"let me know", false},
        // Python blocks and imports.
        {u"for x in items:", true},
        {u"for i, j in pairs:", true},
        {u"else:", true},
        {u"try:", true},
        {u"with open(f) as g:", true},
        {u"while true:", true},
        {u"for example:", false},
        {u"import os", true},
        {u"import React from \"react\";", true},
        {u"from os import path", true},
        {u"import the goods", false},
        // Shell commands.
        {u"ls -la", true},
        {u"ls", false},
        {u"Ls -la", false},
        {u"git status", true},
        {u"cat notes.txt", true},
        {u"cat notes", false},
        {u"echo hello | wc", true},
        {u"make -j8", true},
        {u"open ~/Desktop", true},
        {u"find me a job", false},
        {u"sort of", false},
        {u"ls, then", false},
        // SQL.
        {u"SELECT * FROM t", true},
        {u"SELECT", false},
        {u"select * from t", true},
        {u"update user settings", false},
        {u"delete from t where id = 1", true},
        {u"INSERT INTO t VALUES (1)", true},
        {u"WITH x AS (SELECT 1)", true},
        // Calls and assignments.
        {u"print(\"hi\")", true},
        {u"await fetch(url)", true},
        {u"console.log(value)", true},
        {u"console.log(x)", false} /* reads like a plural marker */,
        {u"file(s)", false},
        {u"bus(es)", false},
        {u"city(ies)", false},
        {u"the result of foo(bar)", true},
        {u"call me (maybe)", false},
        {u"x = 1", true},
        {u"obj.field[\"k\"] += 2", true},
        {u"export PATH=/usr/bin", true},
        {u"a = ", false},
        {u"2 = 3", false},
        {u"Привет мир", false},
        {u"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isCodeLine(c.line), c.code) << utf8(c.line);
}

TEST(CodeDetection, TextsByShareOfCodeLines) {
    // A text wholly in brackets counts when it is empty inside or holds a quote or a colon; [1, 2]
    // has neither and is refused.
    const struct {
        std::u16string text;
        bool code;
    } cases[] = {
        {u"{}", true},
        {u"[]", true},
        {u"{\"a\": 1}", true},
        {u"[\"a\"]", true},
        {u"[1, 2]", false},
        {u"[see: notes]", true},
        {u"x = 1\n  indented prose\nplain prose", true},  // 2 × (1 + 1) ≥ 3
        {u"x = 1\nplain prose\nmore prose", false},       // 2 ≥ 3 fails
        {u"  only indented\n\tprose here", false},        // indentation alone is never code
        {u"x = 1\n\n\n\nprose", true},                    // blank lines do not count
        {u"Привет!\nКак дела?", false},
        {u"", false},
        {u"def f():\r\n    return 1\r\n", true},
        {u"a = 1\u2028b = 2", true},
    };
    for (const auto& c : cases) EXPECT_EQ(looksLikeCode(c.text), c.code) << utf8(c.text);
}

TEST(CodeDetection, OnlyTheFirstFortyLinesCount) {
    std::u16string text;
    for (int i = 0; i < 40; ++i) text += u"plain words here\n";
    EXPECT_FALSE(looksLikeCode(text + u"x = 1"));
    std::u16string mixed;
    // Twenty code lines among forty meet the share exactly, 2 × 20 ≥ 40, so half is enough.
    for (int i = 0; i < 20; ++i) mixed += u"plain words here\nx = 1\n";
    EXPECT_TRUE(looksLikeCode(mixed));
}

TEST(CodeDetection, Prose) {
    // One Cyrillic word is enough for prose, but English words need company: three are refused and
    // four pass. Punctuation around a word does not spoil it, as the quotation marks and the comma
    // show. A text without words is not prose.
    const struct {
        std::u16string text;
        bool prose;
    } cases[] = {
        {u"Привет мир", true},
        {u"Привет", true},
        {u"hello world", false},
        {u"one two three", false},
        {u"the quick brown fox jumps", true},
        {u"words — with a dash between", true},
        {u"«Цитата», сказал он.", true},
        {u"it's the user’s file", true},
        {u"x = y + z; return", false},
        {u"a b c d e f g h i =", true},  // nine of ten tokens are words: at least 80 per cent
        {u"a b = c = d", false},         // three of five
        {u"", false},
        {u" \n ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(looksLikeProse(c.text), c.prose) << utf8(c.text);
}

TEST(CodeDetection, CodeApplications) {
    EXPECT_TRUE(isCodeApp("com.apple.Terminal"));
    EXPECT_TRUE(isCodeApp("com.microsoft.VSCode"));
    EXPECT_TRUE(isCodeApp("com.jetbrains.pycharm"));
    EXPECT_TRUE(isCodeApp("com.sublimetext.4"));
    EXPECT_TRUE(isCodeApp("org.gnome.Terminal"));
    EXPECT_TRUE(isCodeApp("org.kde.konsole"));
    EXPECT_TRUE(isCodeApp("jetbrains-idea"));
    EXPECT_FALSE(isCodeApp("org.mozilla.firefox"));
    EXPECT_FALSE(isCodeApp("com.jetbrains"));
    EXPECT_FALSE(isCodeApp(""));
    EXPECT_FALSE(isCodeApp(std::nullopt));
}

TEST(CodeDetection, BacktrackingLinesStayBounded) {
    // Lines shaped to make a pattern try every split; the answer must come and match the rules' intent.
    const std::u16string longName = u"1" + std::u16string(3998, u'a') + u"(";
    EXPECT_FALSE(isCodeLine(longName));
    // Two letters in the brackets, since a single one may be read as a plural marker, as
    // console.log(x) is in the table above.
    EXPECT_TRUE(isCodeLine(u"1" + std::u16string(3998, u'a') + u"(xy)"));
    // A with line that lacks the rest of its statement: the long run of spaces can be divided in
    // many ways before the match fails.
    const std::u16string spaces = u"with" + std::u16string(3990, u' ') + u"x:";
    EXPECT_FALSE(isCodeLine(spaces));
    std::u16string imports = u"import";
    while (imports.size() < 3990) imports += u" x from";
    EXPECT_FALSE(isCodeLine(imports + u" y"));
}

TEST(CodeDetection, OneRunawayLineStopsThePatternsForTheRestOfTheText) {
    std::u16string text;
    // Forty lines are as many as code detection looks at. Each is 100 units long before its line
    // break: 4 + 94 + 2.
    for (int i = 0; i < 40; ++i) text += u"with" + std::u16string(94, u' ') + u"x:\n";
    // The counter runs on for the whole thread, so only its growth tells about this text.
    const auto before = IcuRegex::timeoutsOnThisThread();
    EXPECT_FALSE(looksLikeCode(text));
    // One timeout for forty lines of the same shape: after the first, the rest of the text is
    // judged without the patterns.
    EXPECT_EQ(IcuRegex::timeoutsOnThisThread() - before, 1u);
    // The next text has every pattern again.
    EXPECT_TRUE(looksLikeCode(u"x = 1"));
}

}  // namespace
}  // namespace tekstush
