/*
 * Checks how selected text becomes an address to open, and how links are recognised in text.
 * Search and custom addresses start from a template: the text is trimmed, cut to a maximum length,
 * percent-escaped and put in place of the placeholder, and std::nullopt stands for a result that
 * is no valid URL. Translation fills a fixed address and keeps the text's outer white space.
 * Detection goes the other way: detectURL accepts a text only when the whole of it is one link,
 * while firstLink picks a link out of a sentence. Most tests run a table of inputs and expected
 * results, and none depends on another.
 */
#include "Core/Text/TextActionURLBuilder.h"

#include "Core/Foundation/Text.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Builder = TextActionURLBuilder;

std::optional<std::string> some(const char* url) {
    return std::string(url);
}

// The characters "&", "=", "+", "#", "/" and "?" of the query are escaped so that they cannot act
// as URL syntax, and a space becomes %20, not "+". Escaping also depends on where the placeholder
// stands: "@" stays as it is in the query part (q=me@x) but becomes %40 in the host.
TEST(TextActionURLBuilder, SearchEscapesTheTrimmedQuery) {
    const struct {
        std::u16string query;
        // Outer white space of the template is ignored too, so a template of three spaces counts
        // as empty.
        std::u16string templateText;
        std::optional<std::string> url;
    } cases[] = {
        {u"  a&b=c \n", u"https://example.org/?q={query}", some("https://example.org/?q=a%26b%3Dc")},
        {u"1+1=2 / ok?", u"https://example.org/?q={query}", some("https://example.org/?q=1%2B1%3D2%20%2F%20ok%3F")},
        {u"кот", u"https://example.org/?q={query}", some("https://example.org/?q=%D0%BA%D0%BE%D1%82")},
        {u"#tag ~x!$'()*,-.:;@_", u"https://example.org/?q={query}",
         some("https://example.org/?q=%23tag%20~x!$'()*,-.:;@_")},
        {u"🦔", u"https://example.org/?q={query}", some("https://example.org/?q=%F0%9F%A6%94")},
        // Every placeholder is replaced.
        {u"x", u"https://example.org/{query}?q={query}", some("https://example.org/x?q=x")},
        // No placeholder (a bare host, an empty template): the default search.
        {u"x y", u"example.org", some("https://www.google.com/search?q=x%20y")},
        {u"x", u"   ", some("https://www.google.com/search?q=x")},
        // No scheme: https is put in front; a host with a port is no scheme.
        {u"x", u"  example.org/s?q={query} ", some("https://example.org/s?q=x")},
        {u"x", u"localhost:8080/search?q={query}", some("https://localhost:8080/search?q=x")},
        {u"x", u"http://localhost:8080/?q={query}", some("http://localhost:8080/?q=x")},
        // A template with a scheme is kept; what a URL cannot hold is escaped.
        {u"x", u"HTTPS://Example.org/поиск?q={query}", some("HTTPS://Example.org/%D0%BF%D0%BE%D0%B8%D1%81%D0%BA?q=x")},
        // No valid URL: a host with a space, a port that is not a number.
        {u"x", u"https://exa mple.org/?q={query}", std::nullopt},
        {u"x", u"https://example.org:80a/?q={query}", std::nullopt},
        {u"x", u"https://example.org:65536/?q={query}", std::nullopt},
        // In the authority an "@" or ":" of the selection must not pick the user or the port.
        {u"evil.com@", u"https://{query}.example.org/", some("https://evil.com%40.example.org/")},
        {u"a:1", u"https://{query}/", some("https://a%3A1/")},
        {u"me@x", u"https://example.org/?q={query}", some("https://example.org/?q=me@x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Builder::searchURL(c.query, c.templateText), c.url)
            << utf8(c.query) << " in " << utf8(c.templateText);
    // The default template is what a template without a placeholder falls back to, so it must hold
    // the placeholder itself or the user's query would be lost.
    EXPECT_NE(Builder::defaultSearchTemplate.find(u"{query}"), std::u16string_view::npos);
}

// Unlike a search, an empty or blank template has no default to fall back on and gives no URL.
// Schemes without a host, such as mailto and tel, are filled as well, and a host outside ASCII
// comes out in its xn-- form.
TEST(TextActionURLBuilder, CustomURLFillsTextAndQueryAlike) {
    const struct {
        std::u16string templateText;
        std::u16string text;
        std::optional<std::string> url;
    } cases[] = {
        {u"https://example.org/{text}?again={query}", u" a b ", some("https://example.org/a%20b?again=a%20b")},
        {u"example.org/?t={text}", u"x&y", some("https://example.org/?t=x%26y")},
        {u"mailto:me@example.org?subject={text}", u"Привет",
         some("mailto:me@example.org?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82")},
        {u"tel:123x{text}", u"4", some("tel:123x4")},
        {u"", u"x", std::nullopt},
        {u" \n", u"x", std::nullopt},
        // A host name that maps to a space under IDNA is no host.
        {u"¯/?t={text}", u"x", std::nullopt},
        {u"https://пример.рф/?t={text}", u"x", some("https://xn--e1afmkfd.xn--p1ai/?t=x")},
        {u"https://{text}.example.org/", u"evil.com@", some("https://evil.com%40.example.org/")},
    };
    for (const auto& c : cases) EXPECT_EQ(Builder::customURL(c.templateText, c.text), c.url) << utf8(c.templateText);
}

TEST(TextActionURLBuilder, TranslateKeepsTheTextAndDefaultsToRussian) {
    // The text is not trimmed here: the outer spaces survive as %20 and the line break as %0A.
    EXPECT_EQ(Builder::translateURL(u" hello\nworld ", u""),
              "https://translate.google.com/?sl=auto&tl=ru&text=%20hello%0Aworld%20&op=translate");
    // A language of white space only counts as none, hence tl=ru. Unescaped, the "&" would end the
    // text parameter and the "#" would start the fragment.
    EXPECT_EQ(Builder::translateURL(u"a&b=c#d+e", u"  \t"),
              "https://translate.google.com/?sl=auto&tl=ru&text=a%26b%3Dc%23d%2Be&op=translate");
    EXPECT_EQ(Builder::translateURL(u"кот", u" en "),
              "https://translate.google.com/?sl=auto&tl=en&text=%D0%BA%D0%BE%D1%82&op=translate");
}

// Outer white space is ignored, but a word, a bracket or a full stop around the link makes the
// text no link. Accepted links keep their spelling: the case of the scheme stays, and no final
// slash is added. Ports go up to 65535, and leading zeros as in 00080 do not matter.
TEST(TextActionURLBuilder, DetectsExactlyOneLink) {
    const struct {
        std::u16string text;
        std::optional<std::string> url;
    } cases[] = {
        {u"https://example.com/a?b=c#d", some("https://example.com/a?b=c#d")},
        {u"  https://example.com \n", some("https://example.com")},
        {u"HTTP://EXAMPLE.COM", some("HTTP://EXAMPLE.COM")},
        {u"ftp://files.example.org/pub", some("ftp://files.example.org/pub")},
        {u"https://ru.wikipedia.org/wiki/Кот_(значения)",
         some("https://ru.wikipedia.org/wiki/%D0%9A%D0%BE%D1%82_(%D0%B7%D0%BD%D0%B0%D1%87%D0%B5%D0%BD%D0%B8%D1%8F)")},
        // Bare domain names are http links, e-mail addresses mailto links.
        {u"example.com", some("http://example.com")},
        {u"www.example.co.uk/path?q=1", some("http://www.example.co.uk/path?q=1")},
        {u"example.com:8080/x", some("http://example.com:8080/x")},
        {u"http://127.0.0.1:65535/", some("http://127.0.0.1:65535/")},
        {u"http://127.0.0.1:00080/", some("http://127.0.0.1:00080/")},
        {u"пример.рф", some("http://xn--e1afmkfd.xn--p1ai")},
        {u"ivan.petrov@example.com", some("mailto:ivan.petrov@example.com")},
        {u"MAILTO:ivan@example.com", some("MAILTO:ivan@example.com")},
        // Not exactly one link of the four schemes.
        {u"see https://example.com", std::nullopt},
        {u"https://example.com.", std::nullopt},
        {u"(https://example.com)", std::nullopt},
        {u"file:///etc/hosts", std::nullopt},
        {u"ssh://host.example.com", std::nullopt},
        {u"https://", std::nullopt},
        {u"http://127.0.0.1:99999/", std::nullopt},
        {u"http://127.0.0.1:65536/", std::nullopt},
        {u"example.com:123456", std::nullopt},
        {u"readme.txt", std::nullopt},
        {u"example.notatld", std::nullopt},
        {u"-example.com", std::nullopt},
        {u"1.5", std::nullopt},
        {u"user@localhost", std::nullopt},
        {u"", std::nullopt},
        {u" \n ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Builder::detectURL(c.text), c.url) << utf8(c.text);
}

TEST(TextActionURLBuilder, LongSelectionsAreCutBetweenGraphemesBeforeEscaping) {
    const std::u16string_view prefix = u"https://example.org/?q=";
    // Builds a search URL and strips the fixed prefix, which leaves just the escaped query to
    // compare.
    const auto query = [&](const std::u16string& text) {
        const auto url = Builder::searchURL(text, u"https://example.org/?q={query}");
        EXPECT_TRUE(url && url->starts_with(utf8(prefix)));
        // EXPECT_TRUE does not stop the test, so a missing URL must not be dereferenced here; the
        // empty string then fails the caller's comparison.
        return url ? utf16(url->substr(prefix.size())) : u"";
    };
    // 50,000 letters give a 2,000-letter query, not a 300 KB address.
    EXPECT_EQ(query(std::u16string(50000, u'a')), std::u16string(Builder::maxQueryLength, u'a'));
    // A cut that falls inside a surrogate pair or a grapheme leaves the whole character out.
    const std::u16string hedgehogs = std::u16string(Builder::maxQueryLength - 1, u'a') + u"🦔🦔";
    // The first hedgehog takes the units at maxQueryLength - 1 and maxQueryLength, so a cut at the
    // limit would split its surrogate pair.
    EXPECT_EQ(query(hedgehogs), std::u16string(Builder::maxQueryLength - 1, u'a'));
    const std::u16string accented = std::u16string(Builder::maxQueryLength - 1, u'a') + u"e\u0301x";
    // Here the "e" would still fit but its accent would not; keeping the bare "e" would change the
    // letter.
    EXPECT_EQ(query(accented), std::u16string(Builder::maxQueryLength - 1, u'a'));
    const std::u16string exact = std::u16string(Builder::maxQueryLength - 2, u'a') + u"e\u0301x";
    // Now "e" and its accent end exactly at the limit: both stay and only the "x" goes. The limit
    // counts units before escaping, so the escaped query may be longer than it. The accent is
    // escaped by itself as %CC%81, not merged into one letter.
    EXPECT_EQ(query(exact), std::u16string(Builder::maxQueryLength - 2, u'a') + u"e%CC%81");
    // Command addresses are cut alike.
    const auto custom = Builder::customURL(u"https://example.org/{text}", std::u16string(50000, u'b'));
    ASSERT_TRUE(custom);
    // The letter "b" needs no escaping, so each unit kept adds exactly one byte to the 20 of the
    // prefix.
    EXPECT_EQ(custom->size(), std::string_view("https://example.org/").size() + Builder::maxQueryLength);
}

// A text over the limit is refused, not cut as a query is, since a shortened link would lead
// elsewhere. The limit covers the whole text: 20 characters of prefix and 2,028 letters make
// 2,048.
TEST(TextActionURLBuilder, DetectionStopsAt2048Characters) {
    const std::u16string prefix = u"https://example.com/";
    const std::u16string longest = prefix + std::u16string(2048 - prefix.size(), u'a');
    EXPECT_TRUE(Builder::detectURL(longest));
    EXPECT_FALSE(Builder::detectURL(longest + u"a"));
    // Characters, not units: 2,048 letters with an accent each are still one acceptable link.
    std::u16string accented = prefix;
    while (graphemeCount(accented) < 2048) accented += u"e\u0301";
    // This text has 20 + 2 × 2,028 = 4,076 units, so a limit counted in units would refuse it.
    EXPECT_TRUE(Builder::detectURL(accented));
}

// The closing bracket of "(b)" has its partner inside the link and stays; the next one closes the
// bracket opened before "на", so it is left out with the comma. The address later in the sentence
// is not reported.
TEST(TextActionURLBuilder, FirstLinkLeavesSentencePunctuationOut) {
    const auto link = firstLink(u"Смотри (на https://example.com/a_(b)), а потом пиши ivan@example.com.");
    ASSERT_TRUE(link);
    // Counted from zero: "Смотри" and a space take 7, then "(на" and a space take 4.
    EXPECT_EQ(link->start, 11u);
    EXPECT_EQ(link->length, 25u);
    EXPECT_EQ(link->url, "https://example.com/a_(b)");
    const auto email = firstLink(u"пиши: ivan@example.com.");
    ASSERT_TRUE(email);
    EXPECT_EQ(email->url, "mailto:ivan@example.com");
    // The length is that of the address as written in the text, without the "mailto:" added to the
    // URL.
    EXPECT_EQ(email->length, 16u);
    EXPECT_FALSE(firstLink(u"nothing to see here, just words."));
    // None of the 2,000 brackets has a partner, so the whole run is dropped, however long it is.
    const auto closed = firstLink(u"https://example.com/" + std::u16string(2000, u')'));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->url, "https://example.com/");
}

}  // namespace
}  // namespace tekstush
