#include "Core/Clipboard/ContentKind.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using K = ClipContentKind;

TEST(ContentKind, DetectsByText) {
    const struct {
        std::u16string text;
        K kind;
    } cases[] = {
        {u"", K::text},
        {u"  \n\t \u2028", K::text},
        {u"  #1E90FF\n", K::color},
        {u"#abc", K::color},
        {u"#abcd", K::text},
        {u"#1E90FF синий", K::text},
        {u"ivan.petrov@example.ru", K::email},
        {u"ivan@host.c0m", K::text},  // a digit in the last label: no e-mail, no link
        {u"ivan@example.com2", K::text},
        {u"mailto:ivan@example.com", K::email},
        {u"MailTo:ivan@example.com", K::email},
        {u"https://example.com/a?b=c", K::link},
        {u" example.com ", K::link},
        {u"~/Documents/Отчёт за май.pdf", K::path},
        {u"/usr/local/bin", K::path},
        {u"~/", K::path},
        {u"/", K::text},
        {u"//server/share", K::code},  // never a path; a comment marker
        {u"/https://example.com", K::text},
        {u"/usr/local\n/usr/bin", K::text},  // a path followed by a second line
        {u"−12,5%", K::number},
        {u"1 000 000", K::number},
        {u"+7", K::number},
        {u"7+", K::text},
        {u"50%", K::number},
        {u"%50", K::text},
        {u"3.14", K::number},
        {u"1’000", K::number},
        {std::u16string(64, u'7'), K::number},
        {std::u16string(65, u'7'), K::text},
        {u"{\n  \"name\": \"Tekstush\",\n  \"version\": 1\n}", K::code},
        {u"[1, 2, 3]", K::text},
        {u"[\"a\", \"b\"]", K::code},
        {u"git status", K::code},
        {u"Купить молоко и хлеб", K::text},
        {u"make", K::text},
    };
    for (const auto& c : cases) EXPECT_EQ(detectContentKind(c.text, std::nullopt), c.kind) << utf8(c.text);
}

TEST(ContentKind, CodeEditorsAndTerminalsMakeNonProseCode) {
    const struct {
        std::u16string text;
        std::optional<std::string> app;
        K kind;
    } cases[] = {
        {u"make", "com.apple.Terminal", K::code},
        {u"make", "org.gnome.Terminal", K::code},
        // Debian's and Ubuntu's desktop-file ids of xterm and of other terminals without an entry of the usual name.
        {u"make", "debian-xterm", K::code},
        {u"make", "debian-uxterm", K::code},
        {u"make", "rxvt-unicode", K::code},
        {u"make", "org.kde.yakuake", K::code},
        {u"make", "org.mozilla.firefox", K::text},
        {u"make", std::nullopt, K::text},
        {u"Привет, это обычное предложение.", "com.apple.terminal", K::text},
        {u"Hello there, my dear friend", "com.microsoft.VSCode", K::text},
        {u"hello world", "com.microsoft.VSCode", K::code},  // two English words are not prose
        {u"Все тесты прошли", "com.jetbrains.intellij", K::text},
        {u"result value", "com.sublimetext.4", K::code},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectContentKind(c.text, c.app), c.kind) << utf8(c.text) << " from " << c.app.value_or("-");
}

TEST(ContentKind, LooksOnlyAtTheFirstTenThousandCharacters) {
    // A path and spaces make the first 10,000 characters; what follows would make it two lines.
    const std::u16string text = u"/tmp/x" + std::u16string(9994, u' ');
    EXPECT_EQ(detectContentKind(text + u"\n{\n}", std::nullopt), K::path);
    // With the line break inside, no path; the braces lie past what code detection reads.
    EXPECT_EQ(detectContentKind(text.substr(0, 9990) + u"\n{\n}", std::nullopt), K::text);
    // Characters, not units: ten thousand accented letters are far more units than that.
    std::u16string accented = u"#";
    for (int i = 0; i < 10000; ++i) accented += u"e\u0301";
    EXPECT_EQ(detectContentKind(accented + u"\n{", std::nullopt), K::text);
}

TEST(ContentKind, LongTokenSkipsSingleTokenTests) {
    const std::u16string prefix = u"https://example.com/";
    const std::u16string link2048 = prefix + std::u16string(2048 - prefix.size(), u'a');
    EXPECT_EQ(detectContentKind(link2048, std::nullopt), K::link);
    EXPECT_EQ(detectContentKind(link2048 + u"a", std::nullopt), K::text);
    const std::u16string path2049 = u"/" + std::u16string(1023, u'a');
    EXPECT_EQ(detectContentKind(path2049, std::nullopt), K::path);
    EXPECT_EQ(detectContentKind(path2049 + u"a", std::nullopt), K::text);  // paths stop at 1,024 characters
}

TEST(ContentKind, SourceOnlyMattersForTheEditorStep) {
    const std::u16string_view texts[] = {u"#fff", u"ivan@example.com", u"/etc/hosts", u"42", u"x = 1", u"Просто текст"};
    for (auto text : texts) {
        const K plain = detectContentKind(text, std::nullopt);
        const K fromEditor = detectContentKind(text, "dev.zed.Zed");
        EXPECT_TRUE(plain == fromEditor || (plain == K::text && fromEditor == K::code)) << utf8(text);
    }
}

}  // namespace
}  // namespace tekstush
