/*
 * Turns clipboard HTML or RTF into a RichText with a list of source attributes beside it, and
 * writes a RichText back out in those formats. Both importers keep a stack of inherited
 * attributes, collect stretches of UTF-8 text with the attributes in force, and hand them to
 * build, which gives each distinct attribute set one index into both the style table and the
 * attribute list. make tries RTF, then HTML, checks the result against the selection and keeps the
 * attributes. formattedText looks them up by style index, so it needs a text that still carries
 * the indices make produced.
 */
#include "Core/RichText/SelectionFormatting.h"

#include "Core/Foundation/IcuRegex.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"

#include <fmt/format.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace tekstush {
namespace {

// 4 * 1,048,576 = 4,194,304 bytes; a text of exactly this size is still read. importRTF applies
// the limit to RTF too, and make measures the HTML before sanitizing it.
constexpr std::size_t largestHTML = 4u << 20;

// Lowers ASCII letters and leaves other bytes alone, so multi-byte UTF-8 characters survive and
// the result does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return out;
}

// A no-break space is two bytes in UTF-8, neither of them listed here, so it is kept as text and
// not collapsed.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool validUTF8(std::string_view bytes) {
    // The decoder replaces what it cannot read, so a text that does not come back unchanged was not UTF-8.
    return utf8(utf16(bytes)) == bytes;
}

std::string decodeCodepage(const std::string& bytes, const std::string& codepage) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), codepage.c_str());
    (void)status;
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Decodes character references; unknown ones stay as written.
std::string decodeEntities(std::string_view text) {
    // Names are matched with their case. The transparent comparator lets find take a string_view
    // without building a string.
    static const std::map<std::string, std::string, std::less<>> named = {
        {"amp", "&"},   {"lt", "<"},    {"gt", ">"},    {"quot", "\""}, {"apos", "'"},   {"nbsp", "\u00A0"},
        {"mdash", "—"}, {"ndash", "–"}, {"laquo", "«"}, {"raquo", "»"}, {"hellip", "…"}, {"copy", "©"},
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        auto semicolon = text.find(';', i);
        // An ampersand with no semicolon within 12 bytes is plain text. That leaves room for up to
        // 11 characters of name or number.
        if (semicolon == std::string_view::npos || semicolon - i > 12) {
            out.push_back(text[i++]);
            continue;
        }
        std::string_view name = text.substr(i + 1, semicolon - i - 1);
        std::optional<std::string> decoded;
        if (name.starts_with('#') && name.size() > 1) {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string digits(name.substr(hex ? 2 : 1));
            char* end = nullptr;
            unsigned long code = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // end stays null when there are no digits, and a stray character leaves *end nonzero,
            // so neither case is decoded. Surrogates and values above 0x10FFFF are no characters,
            // and zero is refused as well. The reference #x2014 passes and becomes an em dash.
            if (end && *end == '\0' && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                std::u16string unit;
                appendCodePoint(unit, static_cast<char32_t>(code));
                decoded = utf8(unit);
            }
        } else if (auto it = named.find(name); it != named.end()) {
            decoded = it->second;
        }
        // Just the ampersand is copied and the scan resumes right behind it, so a reference that
        // begins before the same semicolon is still found: in &&amp; the first try fails on the
        // name "&amp", the second decodes the rest.
        if (!decoded) {
            out.push_back(text[i++]);
            continue;
        }
        out += *decoded;
        i = semicolon + 1;
    }
    return out;
}

// parseTag sets the two flags to true but does not clear them, and adds to the map, so it needs a
// fresh Tag for each call. The name and the attribute keys are in lower case; the values have
// their character references decoded.
struct Tag {
    std::string name;
    bool closing = false;
    bool selfClosing = false;
    std::map<std::string, std::string> attributes;
};

// Parses the tag starting at `at` ('<'); returns the position after it, or npos when it is not a tag.
std::size_t parseTag(std::string_view html, std::size_t at, Tag& tag) {
    std::size_t i = at + 1;
    if (i < html.size() && html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    std::size_t nameStart = i;
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-' || html[i] == ':'))
        ++i;
    if (i == nameStart) return std::string_view::npos;
    tag.name = lower(html.substr(nameStart, i - nameStart));
    while (i < html.size() && html[i] != '>') {
        if (isSpace(html[i])) {
            ++i;
            continue;
        }
        if (html[i] == '/') {
            tag.selfClosing = true;
            ++i;
            continue;
        }
        std::size_t keyStart = i;
        while (i < html.size() && !isSpace(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
        std::string key = lower(html.substr(keyStart, i - keyStart));
        std::string value;
        while (i < html.size() && isSpace(html[i])) ++i;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && isSpace(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                // A quoted value runs to the next quote of the same kind, so it may contain
                // spaces, slashes and closing brackets. Without that quote the whole tag is
                // rejected.
                char quote = html[i++];
                std::size_t end = html.find(quote, i);
                if (end == std::string_view::npos) return std::string_view::npos;
                value = decodeEntities(html.substr(i, end - i));
                i = end + 1;
            } else {
                // An unquoted value ends at white space or the closing bracket but not at a slash,
                // so href=a/b is kept whole.
                std::size_t valueStart = i;
                while (i < html.size() && !isSpace(html[i]) && html[i] != '>') ++i;
                value = decodeEntities(html.substr(valueStart, i - valueStart));
            }
        }
        // emplace keeps the first value when an attribute is repeated.
        if (!key.empty()) tag.attributes.emplace(std::move(key), std::move(value));
        if (i == keyStart) ++i;
    }
    if (i >= html.size()) return std::string_view::npos;
    return i + 1;
}

// The declarations of an inline style attribute that change what a style records.
void applyStyle(std::string_view css, FormattingAttributes& attributes) {
    // Declarations are applied from left to right onto attributes that already hold the inherited
    // values, so a later one wins and properties not mentioned keep what was there. A declaration
    // without a colon is passed over.
    for (std::size_t start = 0; start < css.size();) {
        std::size_t end = css.find(';', start);
        if (end == std::string_view::npos) end = css.size();
        std::string_view declaration = css.substr(start, end - start);
        start = end + 1;
        auto colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        auto trim = [](std::string_view s) {
            while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
            while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
            return s;
        };
        std::string property = lower(trim(declaration.substr(0, colon)));
        std::string value = lower(trim(declaration.substr(colon + 1)));
        if (property == "font-weight") {
            // Numeric weights are bold from 600 up: 700 sets the flag, 400 clears it. Other words,
            // "normal" among them, clear it too, which lets an inner element undo inherited bold.
            attributes.bold = value == "bold" || value == "bolder" ||
                              (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0])) &&
                               std::atoi(value.c_str()) >= 600);
        } else if (property == "font-style") {
            attributes.italic = value == "italic" || value == "oblique";
        } else if (property == "text-decoration" || property == "text-decoration-line") {
            // Lines are added to inherited ones; it takes the exact value "none" to remove them,
            // and that removes both.
            if (value.find("underline") != std::string::npos) attributes.underlined = true;
            if (value.find("line-through") != std::string::npos) attributes.struckThrough = true;
            if (value == "none") attributes.underlined = attributes.struckThrough = false;
        } else if (property == "font-family") {
            attributes.monospaced = value.find("monospace") != std::string::npos ||
                                    value.find("courier") != std::string::npos ||
                                    value.find("mono") != std::string::npos;
        } else if (property == "font-size") {
            // Sizes are kept in points: 16px gives 16 * 0.75 = 12, and 1.5em multiplies the size
            // already held, so 12 becomes 18. A keyword makes atof return 0 and a percentage
            // matches no unit below, so both leave the size as it was.
            double size = std::atof(value.c_str());
            if (value.ends_with("pt") && size > 0)
                attributes.pointSize = size;
            else if (value.ends_with("px") && size > 0)
                attributes.pointSize = size * 0.75;
            else if (value.ends_with("em") && size > 0)
                attributes.pointSize *= size;
        } else if (property == "color") {
            attributes.color = value;
        }
    }
}

// Expects a lower-case name, as parseTag delivers it. importHTML calls lineBreak at the opening
// and closing tags of these elements.
bool isBlock(std::string_view name) {
    static constexpr std::string_view blocks[] = {
        "p",          "div", "h1",    "h2",      "h3",      "h4",     "h5",     "h6", "li", "ul", "ol", "tr",
        "blockquote", "pre", "table", "section", "article", "header", "footer", "dl", "dt", "dd", "hr"};
    return std::ranges::find(blocks, name) != std::end(blocks);
}

// Accepts a letter followed by letters, digits, plus, minus or dot up to the first colon: mailto:x
// passes, a relative path or #part does not, as it means nothing outside its page. The colon is
// past position 0 by the time url[0] is read, so the url is not empty there.
bool hasScheme(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    return std::ranges::all_of(url.substr(0, colon),
                               [](char c) {
                                   return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                                          c == '.';
                               }) &&
           std::isalpha(static_cast<unsigned char>(url[0]));
}

// Works on single bytes, which suits UTF-8 because the bytes of a multi-byte character lie outside
// ASCII. Double quotes are escaped since the result also goes into a double-quoted href. A line
// feed becomes a br, which importHTML reads back as a line feed.
std::string escapeHTML(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\n':
                out += "<br>";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// The output is pure ASCII, so it does not depend on the code page in the RTF header. The space
// after \tab and the line feed after \par end the control word and are not text; importRTF drops
// both.
std::string escapeRTF(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c == u'\\' || c == u'{' || c == u'}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == u'\n') {
            out += "\\par\n";
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("\\u{}?", static_cast<std::int16_t>(c));
        }
    }
    return out;
}

// One style per distinct attribute set, in order of first appearance, against the most used size.
SelectionFormatting::Imported build(const std::vector<std::pair<std::string, FormattingAttributes>>& stretches) {
    SelectionFormatting::Imported result;
    double body = 0;
    {
        // The body size is the one covering the most UTF-16 units: 100 units at 12 and 10 at 24
        // give 12. The map runs from small to large and a later size needs a strictly higher
        // count, so a tie goes to the smaller size. Without stretches body stays 0, and style then
        // leaves the scale alone.
        std::map<double, std::size_t> tally;
        for (const auto& [piece, attributes] : stretches) tally[attributes.pointSize] += utf16(piece).size();
        std::size_t best = 0;
        for (const auto& [size, count] : tally)
            if (count > best) {
                best = count;
                body = size;
            }
    }
    std::vector<RichText::Style> styles;
    std::vector<std::pair<std::u16string, int>> pieces;
    for (const auto& [piece, attributes] : stretches) {
        auto found = std::ranges::find(result.attributes, attributes);
        // When nothing is found this is the distance to the end, the very slot that push_back
        // fills next. result.attributes and styles grow together, so one index serves both, and
        // formattedText relies on that. Attribute sets that happen to give equal styles still keep
        // separate entries, so no source detail is merged away.
        int index = static_cast<int>(found - result.attributes.begin());
        if (found == result.attributes.end()) {
            result.attributes.push_back(attributes);
            styles.push_back(SelectionFormatting::style(attributes, body));
        }
        pieces.emplace_back(utf16(piece), index);
    }
    // An empty import still gets a table of one style, while result.attributes stays empty.
    if (styles.empty()) styles.push_back(RichText::Style::plain);
    RichText::Builder builder(styles);
    for (const auto& [piece, index] : pieces) builder.append(piece, index);
    result.text = std::move(builder).build();
    return result;
}

}  // namespace

// Removes scripts with their content, then the listed media tags, then closing tags of media
// elements. What stands between media tags stays, such as the fallback text of an object. Each
// pass works on the output of the one before.
std::string SelectionFormatting::sanitized(std::string_view html) {
    // Generous limits: giving up on a match here would leave a script in.
    static const IcuRegex scripts(u"(?is)<script\\b[^>]*>.*?</script>", 200);
    static const IcuRegex media(u"(?i)<(?:img|picture|source|video|audio|iframe|object|embed|link|track)\\b[^>]*>",
                                200);
    static const IcuRegex closing(u"(?i)</(?:picture|video|audio|iframe|object)>", 200);
    std::u16string text = utf16(html);
    for (const IcuRegex* expression : {&scripts, &media, &closing}) {
        std::u16string out;
        std::size_t from = 0;
        // The search sees just the rest of the text after from, so match->start counts from there.
        // Stepping at least one unit keeps an empty match from being found again at the same
        // place; the unit stepped over is copied to the output.
        while (auto match = expression->firstMatch(std::u16string_view(text).substr(from))) {
            out += std::u16string_view(text).substr(from, match->start);
            from += match->start + std::max<std::size_t>(match->length, 1);
            if (match->length == 0) out.push_back(text[from - 1]);
        }
        out += std::u16string_view(text).substr(std::min(from, text.size()));
        text = std::move(out);
    }
    return utf8(text);
}

SelectionFormatting::Imported SelectionFormatting::importHTML(std::string_view html) {
    // An element still open at this point. Its attributes are the complete inherited set and not a
    // difference from its parent, so popping the entry restores the outer formatting. listCounter
    // is the number of the last item written for an ol.
    struct Open {
        std::string name;
        FormattingAttributes attributes;
        int listCounter = 0;
    };
    // The nameless bottom entry is not popped, so stack.back() is valid throughout and text
    // outside elements has attributes.
    std::vector<Open> stack{{"", FormattingAttributes{}}};
    std::vector<std::pair<std::string, FormattingAttributes>> stretches;
    std::string pending;  // text of the current attributes not yet stored
    // Starts true so that leading white space is dropped. It outlives flush, so a space that ends
    // one stretch also suppresses a space at the start of the next, even across a tag.
    bool lastWasSpace = true;
    std::size_t emitted = 0;
    // True at first, so a block at the very beginning gets no empty line before it.
    bool endsWithBreak = true;
    int preDepth = 0;

    // Stores pending under the attributes on top of the stack, so it has to run before the stack
    // is pushed or popped; later, the text would get the wrong formatting. A stretch whose
    // attributes equal those of the last one is joined to it.
    auto flush = [&] {
        if (pending.empty()) return;
        emitted += pending.size();
        endsWithBreak = pending.back() == '\n';
        if (!stretches.empty() && stretches.back().second == stack.back().attributes)
            stretches.back().first += pending;
        else
            stretches.emplace_back(std::move(pending), stack.back().attributes);
        pending.clear();
    };
    // Outside pre, a run of white space becomes one space and a source line feed counts as such;
    // inside pre the bytes are kept as they are.
    auto text = [&](std::string_view piece) {
        for (char c : piece) {
            if (preDepth == 0 && isSpace(c)) {
                if (lastWasSpace) continue;
                pending.push_back(' ');
                lastWasSpace = true;
            } else {
                pending.push_back(c);
                lastWasSpace = c == '\n';
            }
        }
    };
    // Adds a break unless the text already ends with one, so a p closing right before its div
    // closes yields one break and not two. With nothing pending, the answer comes from
    // endsWithBreak, which flush took from the text stored last.
    auto lineBreak = [&] {
        // A space before a break is not shown.
        if (!pending.empty() && pending.back() == ' ') pending.pop_back();
        bool atBreak = pending.empty() ? endsWithBreak : pending.back() == '\n';
        if (!atBreak) pending.push_back('\n');
        lastWasSpace = true;
    };

    static const std::map<std::string, double, std::less<>> headingSizes = {{"h1", 24}, {"h2", 18}, {"h3", 14},
                                                                            {"h4", 12}, {"h5", 10}, {"h6", 8}};
    static constexpr std::string_view skipped[] = {"script", "style", "head", "title", "template", "noscript"};

    for (std::size_t i = 0; i < html.size();) {
        if (html[i] != '<') {
            std::size_t end = html.find('<', i);
            if (end == std::string_view::npos) end = html.size();
            text(decodeEntities(html.substr(i, end - i)));
            i = end;
            continue;
        }
        // Comments are tested before the general declaration case below, because they may contain
        // a closing bracket that would end them too early there.
        if (html.substr(i).starts_with("<!--")) {
            std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        if (html.substr(i).starts_with("<!") || html.substr(i).starts_with("<?")) {
            std::size_t end = html.find('>', i);
            i = end == std::string_view::npos ? html.size() : end + 1;
            continue;
        }
        Tag tag;
        std::size_t after = parseTag(html, i, tag);
        if (after == std::string_view::npos) {
            // A bracket that starts no tag, as in "a < b", is text. Stepping one byte lets the
            // rest be read normally.
            text("<");
            ++i;
            continue;
        }
        i = after;
        if (!tag.closing && std::ranges::find(skipped, tag.name) != std::end(skipped)) {
            // Their content is never text.
            const std::string closingTag = "</" + tag.name;
            // Jumps over the content without parsing it, so brackets inside a script are not taken
            // for tags. The comparison lowers the letters of the input, as the tag name is already
            // in lower case. Without a closing tag the rest of the input is dropped.
            auto found =
                std::search(html.begin() + static_cast<std::ptrdiff_t>(i), html.end(), closingTag.begin(),
                            closingTag.end(), [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
            if (found == html.end()) break;
            std::size_t close = html.find('>', static_cast<std::size_t>(found - html.begin()));
            i = close == std::string_view::npos ? html.size() : close + 1;
            continue;
        }
        if (tag.name == "br") {
            // Pushed directly and not through lineBreak, so two br in a row give an empty line.
            pending.push_back('\n');
            lastWasSpace = true;
            continue;
        }
        if (tag.closing) {
            if (isBlock(tag.name)) lineBreak();
            // Looks for the innermost open element of this name, leaving out the bottom entry. A
            // closing tag that matches nothing changes no formatting, though a block has already
            // made its line break.
            auto it =
                std::find_if(stack.rbegin(), stack.rend() - 1, [&](const Open& open) { return open.name == tag.name; });
            if (it == stack.rend() - 1) continue;
            flush();
            if (tag.name == "pre") --preDepth;
            // Drops the match together with whatever is still open inside it: if b closes while an
            // i within it is open, both end. std::next(it).base() is the forward iterator to the
            // same element as the reverse iterator it.
            stack.erase(std::next(it).base(), stack.end());
            continue;
        }
        if (isBlock(tag.name)) lineBreak();
        // These have no content and no closing tag to wait for. Pushed, they would stay on the
        // stack until an outer element closes.
        if (tag.selfClosing || tag.name == "hr" || tag.name == "meta" || tag.name == "wbr") continue;
        flush();
        // Starts from a copy of the parent's attributes, which is how formatting is inherited.
        Open open{tag.name, stack.back().attributes};
        FormattingAttributes& a = open.attributes;
        const std::string& name = tag.name;
        if (name == "b" || name == "strong" || name == "th") a.bold = true;
        if (name == "i" || name == "em" || name == "cite" || name == "var") a.italic = true;
        if (name == "u" || name == "ins") a.underlined = true;
        if (name == "s" || name == "strike" || name == "del") a.struckThrough = true;
        if (name == "code" || name == "tt" || name == "kbd" || name == "samp" || name == "pre") a.monospaced = true;
        if (name == "pre") ++preDepth;
        if (auto size = headingSizes.find(name); size != headingSizes.end()) {
            a.bold = true;
            a.pointSize = size->second;
        }
        if (name == "ul" || name == "ol") a.inList = true;
        if (name == "a") {
            if (auto href = tag.attributes.find("href"); href != tag.attributes.end() && hasScheme(href->second))
                a.link = href->second;
        }
        // Runs after the defaults of the tag, so the inline style has the last word: a b element
        // with font-weight:normal is not bold, and 2em on an h1 gives 24 * 2 = 48.
        if (auto style = tag.attributes.find("style"); style != tag.attributes.end()) applyStyle(style->second, a);
        if (name == "li") {
            // The marker goes out before the item is pushed, and the flush below gives it the
            // attributes of the enclosing element instead of the item's own. The innermost list
            // decides the kind of marker and holds the count, so a nested ol starts again at 1.
            auto parent = std::find_if(stack.rbegin(), stack.rend(),
                                       [](const Open& o) { return o.name == "ol" || o.name == "ul"; });
            if (parent != stack.rend() && parent->name == "ol")
                text(std::to_string(++parent->listCounter) + ". ");
            else
                text("• ");
            flush();
        }
        stack.push_back(std::move(open));
    }
    while (stack.size() > 1) {
        flush();
        stack.pop_back();
    }
    flush();
    // The break a closing block leaves at the very end is no text.
    while (!stretches.empty()) {
        auto& last = stretches.back().first;
        while (!last.empty() && (last.back() == '\n' || last.back() == ' ')) last.pop_back();
        if (!last.empty()) break;
        // An emptied stretch is removed and the one before it is trimmed as well, since the
        // closing breaks can be spread over several stretches.
        stretches.pop_back();
    }

    return build(stretches);
}

std::optional<SelectionFormatting::Imported> SelectionFormatting::importRTF(std::string_view rtf) {
    // A refusal lets make go on to the HTML, if there is any.
    if (!rtf.starts_with("{\\rtf") || rtf.size() > largestHTML) return std::nullopt;
    // What an RTF group inherits and gives back: an opening brace copies the top state, a closing
    // brace drops the copy. Nested groups therefore keep skip and role of the group around them.
    struct State {
        FormattingAttributes attributes;
        bool skip = false;
        int unicodeSkip = 1;
        enum class Role { text, fontTable, fieldInstruction } role = Role::text;
    };
    std::vector<State> stack{State{}};
    stack.back().attributes.pointSize = 12;
    std::vector<std::pair<std::string, FormattingAttributes>> stretches;
    std::map<int, bool> monospacedFonts;
    std::string fontName, instruction;
    int currentFont = -1;
    std::string codepage = "windows-1252";
    // The instruction and the result of a field are sibling groups, so the address cannot travel
    // in State, which is dropped at the closing brace. It waits here between the two.
    std::optional<std::string> pendingLink;
    int skipBytes = 0;  // characters after \uN stand in for readers that lack Unicode

    // Routes text by the current group: skipped groups lose it, the font table and field
    // instructions collect it in their own buffers, and the rest becomes document text. The skip
    // test comes first and overrides the role.
    auto emit = [&](std::string_view text) {
        const State& state = stack.back();
        if (state.skip) return;
        if (state.role == State::Role::fontTable) {
            fontName += text;
            return;
        }
        if (state.role == State::Role::fieldInstruction) {
            instruction += text;
            return;
        }
        if (!stretches.empty() && stretches.back().second == state.attributes)
            stretches.back().first += text;
        else
            stretches.emplace_back(std::string(text), state.attributes);
    };
    // Bytes from 0x80 up depend on the code page in force at that moment: 0xE9 is é in
    // windows-1252 and й after \ansicpg1251.
    auto emitByte = [&](unsigned char byte) {
        std::string one(1, static_cast<char>(byte));
        emit(byte < 0x80 ? one : decodeCodepage(one, codepage));
    };

    // Files the collected name under currentFont and empties the buffer. The old flag is kept with
    // "or", so a font already marked by \fmodern stays monospaced whatever its name.
    auto finishFont = [&] {
        if (currentFont >= 0 && !fontName.empty()) {
            std::string name = lower(fontName);
            monospacedFonts[currentFont] = monospacedFonts[currentFont] || name.find("courier") != std::string::npos ||
                                           name.find("mono") != std::string::npos ||
                                           name.find("consol") != std::string::npos;
        }
        fontName.clear();
    };

    std::size_t depthLimit = 256;
    for (std::size_t i = 0; i < rtf.size();) {
        char c = rtf[i];
        if (c == '{') {
            // The size includes the bottom state, so 256 nested groups are accepted and the next
            // one makes the import fail.
            if (stack.size() > depthLimit) return std::nullopt;
            stack.push_back(stack.back());
            ++i;
            continue;
        }
        if (c == '}') {
            // Copied before the pop because the role of the group just closed is still needed. A
            // surplus closing brace leaves the bottom state in place, so stack.back() stays valid.
            State closed = stack.back();
            if (stack.size() > 1) stack.pop_back();
            if (closed.role == State::Role::fontTable) finishFont();
            if (closed.role == State::Role::fieldInstruction && stack.back().role != State::Role::fieldInstruction) {
                // Reached when the outermost instruction group closes; inner groups have the same
                // role and just add to the buffer. The address is the first quoted string after
                // the word, and without a closing quote no link is set.
                auto at = instruction.find("HYPERLINK");
                if (at != std::string::npos) {
                    auto open = instruction.find('"', at);
                    auto close = open == std::string::npos ? open : instruction.find('"', open + 1);
                    if (close != std::string::npos) pendingLink = instruction.substr(open + 1, close - open - 1);
                }
                instruction.clear();
            }
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (skipBytes > 0) {
                --skipBytes;
            } else {
                emitByte(static_cast<unsigned char>(c));
            }
            ++i;
            continue;
        }
        // A control symbol or word.
        if (i + 1 >= rtf.size()) break;
        char next = rtf[i + 1];
        if (next == '\\' || next == '{' || next == '}') {
            if (skipBytes > 0)
                --skipBytes;
            else
                emit(std::string(1, next));
            i += 2;
            continue;
        }
        if (next == '\'') {
            if (i + 3 >= rtf.size()) break;
            unsigned value = 0;
            auto hex = std::string(rtf.substr(i + 2, 2));
            value = static_cast<unsigned>(std::strtoul(hex.c_str(), nullptr, 16));
            if (skipBytes > 0)
                --skipBytes;
            else
                emitByte(static_cast<unsigned char>(value));
            i += 4;
            continue;
        }
        if (next == '*') {
            // Marks a destination that a reader may ignore if it does not know it. The group is
            // skipped unless \fldinst follows, which clears the flag again.
            stack.back().skip = true;
            i += 2;
            continue;
        }
        if (next == '~') {
            emit("\u00A0");
            i += 2;
            continue;
        }
        if (next == '_') {
            emit("\u2011");
            i += 2;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            i += 2;
            continue;
        }
        std::size_t wordStart = i + 1, j = wordStart;
        while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])) && j - wordStart < 32) ++j;
        std::string word(rtf.substr(wordStart, j - wordStart));
        std::optional<long> parameter;
        std::size_t numberStart = j;
        if (j < rtf.size() && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) {
            ++j;
            while (j < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[j])) && j - numberStart < 10) ++j;
            parameter = std::strtol(std::string(rtf.substr(numberStart, j - numberStart)).c_str(), nullptr, 10);
        }
        // One space after a control word belongs to the word and is not text, so "\b word" yields
        // "word".
        if (j < rtf.size() && rtf[j] == ' ') ++j;
        i = j;

        State& state = stack.back();
        FormattingAttributes& a = state.attributes;
        // A switch without a number or with a nonzero one turns on: \b sets bold, \b0 clears it.
        const bool on = !parameter || *parameter != 0;
        if (word == "b")
            a.bold = on;
        else if (word == "i")
            a.italic = on;
        else if (word == "ul")
            a.underlined = on;
        else if (word == "ulnone")
            a.underlined = false;
        else if (word == "strike")
            a.struckThrough = on;
        else if (word == "fs" && parameter && *parameter > 0)
            a.pointSize = static_cast<double>(*parameter) / 2;
        else if (word == "f" && parameter) {
            if (state.role == State::Role::fontTable) {
                // Has to come before currentFont changes, or the name collected for the previous
                // font would be filed under the new number. This covers tables whose entries are
                // not in groups of their own.
                finishFont();
                currentFont = static_cast<int>(*parameter);
            } else
                a.monospaced = monospacedFonts[static_cast<int>(*parameter)];
        } else if (word == "fmodern" && state.role == State::Role::fontTable && currentFont >= 0)
            monospacedFonts[currentFont] = true;
        else if (word == "plain") {
            // \plain resets character formatting. List membership and the link come from the
            // paragraph and the field, so they are carried over; otherwise a \plain inside a field
            // result would lose its link.
            bool list = a.inList;
            auto link = a.link;
            a = FormattingAttributes{};
            a.inList = list;
            a.link = link;
        } else if (word == "par" || word == "line")
            emit("\n");
        else if (word == "pard")
            a.inList = false;
        else if (word == "tab")
            emit("\t");
        else if (word == "emdash")
            emit("—");
        else if (word == "endash")
            emit("–");
        else if (word == "lquote")
            emit("‘");
        else if (word == "rquote")
            emit("’");
        else if (word == "ldblquote")
            emit("“");
        else if (word == "rdblquote")
            emit("”");
        else if (word == "bullet")
            emit("•");
        else if (word == "ls" || word == "ilvl" || word == "pntext" || word == "listtext")
            a.inList = true;
        else if (word == "uc" && parameter)
            state.unicodeSkip = static_cast<int>(std::max(0L, *parameter));
        else if (word == "u" && parameter) {
            // Numbers above 32767 arrive as negative ones: -255 + 65536 = 65281, which is U+FF01.
            // This is the reverse of what escapeRTF writes.
            long code = *parameter < 0 ? *parameter + 65536 : *parameter;
            std::u16string unit(1, static_cast<char16_t>(code));
            emit(utf8(unit));
            skipBytes = state.unicodeSkip;
        } else if (word == "ansicpg" && parameter)
            codepage = "windows-" + std::to_string(*parameter);
        else if (word == "fonttbl")
            state.role = State::Role::fontTable;
        else if (word == "fldinst")
            state.role = State::Role::fieldInstruction, state.skip = false;
        else if (word == "fldrslt") {
            // Takes the address and clears it, so a later field without a HYPERLINK does not get
            // the link of this one.
            a.link = pendingLink;
            pendingLink.reset();
        } else if (word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict" || word == "object" ||
                   word == "header" || word == "footer" || word == "footnote" || word == "themedata" ||
                   word == "listtable" || word == "listoverridetable" || word == "generator")
            state.skip = true;
    }
    // Breaks at the very end are the last paragraph's mark, no text.
    while (!stretches.empty()) {
        auto& last = stretches.back().first;
        while (!last.empty() && (last.back() == '\n' || last.back() == ' ')) last.pop_back();
        if (!last.empty()) break;
        stretches.pop_back();
    }
    return build(stretches);
}

RichText::Style SelectionFormatting::style(const FormattingAttributes& attributes, double bodySize) {
    RichText::Style style;
    style.isBold = attributes.bold;
    style.isItalic = attributes.italic;
    style.isMonospaced = attributes.monospaced;
    if (bodySize > 0) {
        // Sizes below 1.15 times the body keep scale 1; larger ones are capped at 1.6 and rounded
        // to steps of 0.05. With a body of 12, 13 stays at 1, 14 gives 1.15, 18 gives 1.5 and 24
        // gives 1.6.
        double ratio = attributes.pointSize / bodySize;
        if (ratio >= 1.15) style.scale = std::round(std::min(ratio, 1.6) * 20) / 20;
    }
    style.link = attributes.link;
    // The underline of a link is left out of the style, so it does not count as formatting of its
    // own. The attributes still have it, and formattedText writes it back.
    style.isUnderlined = !style.link && attributes.underlined;
    style.isStruckThrough = attributes.struckThrough;
    return style;
}

std::optional<SelectionFormatting> SelectionFormatting::make(const RichClipboard& clipboard,
                                                             std::u16string_view selection) {
    // RTFD is a macOS bundle format and never offered here.
    std::optional<Imported> read;
    // RTF comes first. HTML is read when RTF is absent, was refused or gave no text, and its size
    // and encoding are checked before sanitizing.
    if (clipboard.rtf) read = importRTF(*clipboard.rtf);
    if ((!read || read->text.string.empty()) && clipboard.html && clipboard.html->size() <= largestHTML &&
        validUTF8(*clipboard.html))
        read = importHTML(sanitized(*clipboard.html));
    if (!read || read->text.string.empty()) return std::nullopt;
    Imported imported = std::move(*read);
    // Comparing letters alone lets list markers, white space and punctuation differ, for example
    // the "1. " that importHTML adds. Different letters mean the clipboard holds some other text,
    // whose formatting must not be applied to the selection.
    if (!RichText::sameLetters(imported.text.string, selection)) {
        Log::popup.info("Formatting: copied text does not match the selection");
        return std::nullopt;
    }
    // A style does not record list membership, so a plain list would look unformatted to
    // hasFormatting. This has to be read before the attributes are moved away below.
    bool hasList = std::ranges::any_of(imported.attributes, [](const auto& a) { return a.inList; });
    if (!hasList && !imported.text.hasFormatting()) return std::nullopt;

    SelectionFormatting formatting;
    // Takes the outer white space from the selection, since the importers trim breaks and spaces
    // at the end.
    formatting.text_ = imported.text.withEdges(selection);
    formatting.attributes_ = std::move(imported.attributes);
    // Output follows the formats the clipboard offered, not the one that was read, so both may be
    // written.
    formatting.writesRTF_ = clipboard.rtf.has_value() || clipboard.rtfd.has_value();
    formatting.writesHTML_ = clipboard.html.has_value();
    return formatting;
}

SelectionFormatting::Formatted SelectionFormatting::formattedText(const RichText& rich) const {
    Formatted result{rich.string, std::nullopt, std::nullopt};
    // An index outside the list gets default attributes instead of reading past the end.
    auto attributesOf = [&](int style) {
        return style >= 0 && static_cast<std::size_t>(style) < attributes_.size()
                   ? attributes_[static_cast<std::size_t>(style)]
                   : FormattingAttributes{};
    };
    auto stretch = [&](const RichText::Run& run) {
        return std::u16string_view(rich.string)
            .substr(static_cast<std::size_t>(run.range.location), static_cast<std::size_t>(run.range.length));
    };
    if (writesHTML_) {
        // Names the encoding, so that a reader does not have to guess it for non-ASCII text.
        std::string html = "<meta charset=\"utf-8\">";
        for (const auto& run : rich.runs) {
            FormattingAttributes a = attributesOf(run.style);
            std::string css;
            if (a.bold) css += "font-weight:bold;";
            if (a.italic) css += "font-style:italic;";
            if (a.monospaced) css += "font-family:monospace;";
            if (a.underlined || a.struckThrough)
                css += fmt::format("text-decoration:{}{};", a.underlined ? "underline " : "",
                                   a.struckThrough ? "line-through" : "");
            // A size of 12 is not written, which leaves such text at the size of the place it is
            // pasted into.
            if (a.pointSize != 12) css += fmt::format("font-size:{}pt;", a.pointSize);
            // The color is source text with its references decoded. A quote, bracket or semicolon
            // in it could end the attribute or the declaration, so such a value is left out.
            if (!a.color.empty() && a.color.find_first_of("\"<>;") == std::string::npos)
                css += "color:" + a.color + ";";
            std::string body = escapeHTML(utf8(stretch(run)));
            std::string span = css.empty() ? body : "<span style=\"" + css + "\">" + body + "</span>";
            if (a.link) span = "<a href=\"" + escapeHTML(*a.link) + "\">" + span + "</a>";
            html += span;
        }
        result.html = std::move(html);
    }
    if (writesRTF_) {
        // The font numbers must agree with the \f0 and \f1 chosen for each run below. \fmodern
        // also lets importRTF recognise the second font as monospaced.
        std::string rtf =
            "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\fmodern Courier;}}\n";
        for (const auto& run : rich.runs) {
            FormattingAttributes a = attributesOf(run.style);
            // A group per run confines its formatting, so nothing has to be switched off before
            // the next run.
            std::string group = "{";
            if (a.bold) group += "\\b";
            if (a.italic) group += "\\i";
            if (a.underlined) group += "\\ul";
            if (a.struckThrough) group += "\\strike";
            group += a.monospaced ? "\\f1" : "\\f0";
            // \fs counts half points, so 12 becomes 24 and 10.5 becomes 21. The space ends the
            // number; without it a text starting with 5 would turn \fs24 into \fs245.
            group += fmt::format("\\fs{} ", static_cast<int>(std::lround(a.pointSize * 2)));
            group += escapeRTF(stretch(run)) + "}";
            if (a.link)
                group =
                    "{\\field{\\*\\fldinst{HYPERLINK \"" + escapeRTF(utf16(*a.link)) + "\"}}{\\fldrslt " + group + "}}";
            rtf += group;
        }
        rtf += "}";
        result.rtf = std::move(rtf);
    }
    return result;
}

}  // namespace tekstush
