// No text the user can see names a macOS thing: every string literal of the program is read.

#include "Core/Foundation/Files.h"
#include "Core/Foundation/PlatformNames.h"
#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tekstush {
namespace {

// The string literals of a C++ source, comments left out.
std::vector<std::string> literals(const std::string& source) {
    // Each branch below leaves i on the last character it consumed, because the loop's own ++i
    // steps past it. A failed search has to leave the loop at once: npos plus one wraps to 0 and
    // would start the scan over.
    std::vector<std::string> found;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i);
            if (i == std::string::npos) break;
            // Moves to the slash of the closing pair; the loop then steps beyond it.
            ++i;
        } else if (source[i] == '\'') {
            // A character literal, or a digit separator.
            if (i + 3 < source.size() && source[i + 1] == '\\')
                i = std::min(source.find('\'', i + 3), source.size());
            else if (i + 2 < source.size() && source[i + 2] == '\'')
                i += 2;
        } else if (source.compare(i, 2, "R\"") == 0) {
            // The delimiter sits between the quote and the parenthesis. For R"x(a)x" it is x, so
            // the literal ends at )x" and its text is a. Quotes and backslashes inside are
            // ordinary characters, so this form has to be tested before the plain quote.
            const auto open = source.find('(', i);
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const auto end = source.find(close, open);
            if (open == std::string::npos || end == std::string::npos) break;
            found.push_back(source.substr(open + 1, end - open - 1));
            i = end + close.size() - 1;
        } else if (source[i] == '"') {
            std::string text;
            for (++i; i < source.size() && source[i] != '"'; ++i) {
                // Drops the backslash and keeps the character after it, so an escaped quote
                // becomes part of the text instead of ending it.
                if (source[i] == '\\' && i + 1 < source.size()) ++i;
                text += source[i];
            }
            found.push_back(std::move(text));
        }
    }
    return found;
}

TEST(PlatformNames, FindsANameAsAWordOfItsOwn) {
    EXPECT_EQ(PlatformNames::macOSName(u"Нужен доступ «Универсальный доступ»…"), u"Универсальный доступ");
    EXPECT_EQ(PlatformNames::macOSName(u"Показать в Finder"), u"Показать в Finder");
    EXPECT_EQ(PlatformNames::macOSName(u"на этом Mac"), u"Mac");
    // The same three letters inside a longer word are no match, and an empty result means nothing
    // was found.
    EXPECT_EQ(PlatformNames::macOSName(u"MacRoman, Macintosh"), u"");
    EXPECT_EQ(PlatformNames::macOSName(u"Нужен доступ «Специальные возможности»…"), u"");
    // The wording offered in place of a name must itself pass the check, or following the table
    // would still fail the source scan below.
    for (const auto& replacement : PlatformNames::replacements)
        EXPECT_EQ(PlatformNames::macOSName(replacement.linux), u"") << utf8(replacement.linux);
}

TEST(PlatformNames, FindsAKeyGlyphWhereverItStands) {
    EXPECT_EQ(PlatformNames::macOSName(u"Новая строка — Alt+⏎."), u"⏎");
    // One glyph is reported even when another touches it, with no word boundary needed between
    // them.
    EXPECT_EQ(PlatformNames::macOSName(u"⌘⌫"), u"⌘");
    EXPECT_EQ(PlatformNames::macOSName(u"Tab допечатает"), u"");
    for (const auto& glyph : PlatformNames::keyGlyphs)
        EXPECT_EQ(PlatformNames::macOSName(glyph.linux), u"") << utf8(glyph.linux);
}

TEST(PlatformNames, NoTextOfTheProgramNamesAMacOSThing) {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(TEKSTUSH_SOURCE_DIR) / "src";
    std::size_t read = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const auto extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".h") continue;
        // The table of names is skipped, since its own entries would be reported as findings.
        if (entry.path().filename() == "PlatformNames.h") continue;
        const auto text = readFile(entry.path(), 1 << 22);
        ASSERT_TRUE(text) << entry.path();
        ++read;
        // Only literals are checked, so comments and identifiers in the sources may name macOS
        // things freely.
        for (const auto& literal : literals(*text)) {
            const auto name = PlatformNames::macOSName(utf16(literal));
            EXPECT_TRUE(name.empty()) << fs::relative(entry.path(), source).string() << ": \"" << literal << "\" names "
                                      << utf8(name);
        }
    }
    // Guards against an empty pass: with a wrong directory or extension filter, no file would be
    // read and no expectation above would fail.
    EXPECT_GT(read, 100u);
}

// The shipped pictures and records the user may see the text of.
TEST(PlatformNames, NoResourceNamesAMacOSThing) {
    namespace fs = std::filesystem;
    std::size_t read = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TEKSTUSH_SOURCE_DIR) / "resources")) {
        const auto extension = entry.path().extension();
        if (extension != ".svg" && entry.path().filename() != "LanguageModelArchive.json") continue;
        const auto text = readFile(entry.path(), 1 << 22);
        ASSERT_TRUE(text) << entry.path();
        ++read;
        // The whole file is searched here, markup and keys included, because literals()
        // understands only C++ source.
        EXPECT_TRUE(PlatformNames::macOSName(utf16(*text)).empty()) << entry.path().filename().string();
    }
    // As with the sources, a walk that finds too few files must fail.
    EXPECT_GT(read, 10u);
}

}  // namespace
}  // namespace tekstush
