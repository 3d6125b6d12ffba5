#pragma once
// Web addresses of the panel's actions and the system's one rule of what counts as a link. URLs are
// absolute URL texts in ASCII: characters a URL cannot hold are percent-escaped, host names in punycode.

#include <optional>
#include <string>
#include <string_view>

namespace tekstush {

struct TextActionURLBuilder {
    // The web search used when the user's template has no "{query}"; also the preference's default.
    static constexpr std::u16string_view defaultSearchTemplate = u"https://www.google.com/search?q={query}";
    // The web translator's start page; the query items are added to it.
    static constexpr std::string_view translatorPage = "https://translate.google.com/";

    // The selection goes into a search or command address cut to this many units, between graphemes: a
    // much longer address is refused by the opener and no search engine reads that far.
    static constexpr std::size_t maxQueryLength = 2000;

    static std::optional<std::string> searchURL(std::u16string_view query, std::u16string_view searchTemplate);
    static std::optional<std::string> customURL(std::u16string_view urlTemplate, std::u16string_view text);
    static std::optional<std::string> translateURL(std::u16string_view text, std::u16string_view targetLanguage);
    // The link when the whole text, trimmed, is exactly one http, https, mailto or ftp link; a bare domain
    // name comes back as an http link, an e-mail address as a mailto link.
    static std::optional<std::string> detectURL(std::u16string_view text);

    // UTF-8 percent-escaping that leaves only ASCII letters, digits and ! $ ' ( ) * , - . : ; @ _ ~ as they are.
    static std::string escapedQuery(std::u16string_view text);
};

// The scheme of an absolute URL text, lower-cased; empty when it has none.
std::string urlScheme(std::string_view url);

// The first link in a text: where it starts and how long it is (UTF-16 units) and its URL.
struct DetectedLink {
    std::size_t start = 0;
    std::size_t length = 0;
    std::string url;
    bool operator==(const DetectedLink&) const = default;
};
// Finds links with a scheme, bare domain names under a known top-level domain and e-mail addresses.
std::optional<DetectedLink> firstLink(std::u16string_view text);

// The text as a URL: checked, with what a URL cannot hold percent-escaped and the host in punycode;
// nothing when it has no scheme or cannot be a URL (a bad host or port, control characters).
std::optional<std::string> parsedURL(std::u16string_view text);

}  // namespace tekstush
