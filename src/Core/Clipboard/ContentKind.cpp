/*
 * Sorts a copied text into one kind by trying narrow tests before vague ones; the first that
 * passes decides. Colour, email and link are tried on a single short token, then path and number,
 * and the code heuristics come last. The order matters because a text can satisfy several tests,
 * so moving one changes the results of those after it.
 */
#include "Core/Clipboard/ContentKind.h"

#include "Core/Clipboard/CodeDetection.h"
#include "Core/Foundation/IcuRegex.h"
#include "Core/Foundation/Text.h"
#include "Core/Text/TextActionURLBuilder.h"

namespace tekstush {

namespace {

constexpr std::size_t preparedCharacters = 10000;
constexpr std::size_t maxTokenCharacters = 2048;
constexpr std::size_t maxPathCharacters = 1024;
constexpr std::size_t maxNumberCharacters = 64;

// Steps by code point, not by unit, so a surrogate pair is judged as one character.
bool containsWhitespace(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next;
        if (isWhitespace(codePointAt(text, i, &next), WhitespaceSet::whitespacesAndNewlines)) return true;
        i = next;
    }
    return false;
}

// Accepts "/usr" and "~/", but not a lone "/" or a text starting with "//", which may be a code
// comment. Spaces are allowed inside a path, line breaks are not.
bool isPath(std::u16string_view text, std::size_t characters) {
    if (characters > maxPathCharacters) return false;
    if (text.find(u'\n') != std::u16string_view::npos) return false;
    if (text.find(u"://") != std::u16string_view::npos) return false;
    if (!text.starts_with(u"/") && !text.starts_with(u"~/")) return false;
    if (text.size() < 2) return false;
    return !text.starts_with(u"//");
}

}  // namespace

ClipContentKind detectContentKind(std::u16string_view text, const std::optional<std::string>& sourceBundleID) {
    static const IcuRegex email(uR"([^@\s]+@[^@\s]+\.[A-Za-z]{2,})");
    static const IcuRegex number(uR"([-+−]?[0-9][0-9 .,'’]*%?)");

    const std::u16string_view prepared = trimmed(graphemePrefix(text, preparedCharacters));
    if (prepared.empty()) return ClipContentKind::text;
    // Lengths are user-perceived characters. Every limit is at least 64 and a character at least one unit,
    // so a short text's unit count stands in for the count.
    const std::size_t characters = prepared.size() <= maxNumberCharacters ? prepared.size() : graphemeCount(prepared);

    if (!containsWhitespace(prepared) && characters <= maxTokenCharacters) {
        if (HexColor::parse(prepared)) return ClipContentKind::color;
        if (email.matches(prepared)) return ClipContentKind::email;
        if (const auto url = TextActionURLBuilder::detectURL(prepared))
            return urlScheme(*url) == "mailto" ? ClipContentKind::email : ClipContentKind::link;
    }
    if (isPath(prepared, characters)) return ClipContentKind::path;
    // Stands outside the whitespace check above because a number may contain spaces, as "1 234,50"
    // does.
    if (characters <= maxNumberCharacters && number.matches(prepared)) return ClipContentKind::number;
    if (CodeDetection::looksLikeCode(prepared)) return ClipContentKind::code;
    // The source application tips the balance only for text the heuristics did not already take as
    // code.
    if (CodeDetection::isCodeApp(sourceBundleID) && !CodeDetection::looksLikeProse(prepared))
        return ClipContentKind::code;
    return ClipContentKind::text;
}

}  // namespace tekstush
