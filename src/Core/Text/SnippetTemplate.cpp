/*
 * Splits a text into literal pieces and brace tokens, and later joins them again with the tokens'
 * values filled in. The parser walks the text one character at a time: closingBrace finds the end
 * of a body, token decides whether the body means anything, and whatever fails is copied as
 * literal text. Rendering changes no segment, so one parsed template can be rendered many times.
 * Input values have to be in the context before rendering, since a missing one simply leaves
 * nothing in the text.
 */
#include "Core/Text/SnippetTemplate.h"

#include "Core/Foundation/Text.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace tekstush {
namespace {

using Kind = SnippetTemplate::Token::Kind;

// A token body lies on one line, holds no brace and has at most this many characters.
constexpr std::size_t maxBodyCharacters = 120;

// Marks, the zero-width joiner and variation selectors belong to the character before them. An
// emoji after a joiner still starts a new character here, so a joined emoji counts as several
// toward maxBodyCharacters.
bool extendsCharacter(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK)) != 0 ||
           c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
}

// The end of the user-perceived character starting at `pos`: a code point with the marks that follow it, and
// CR LF as one.
std::size_t characterEnd(std::u16string_view text, std::size_t pos) {
    std::size_t end = pos;
    char32_t c = codePointAt(text, end, &end);
    if (c == U'\r' && end < text.size() && text[end] == u'\n') return end + 1;
    while (end < text.size()) {
        std::size_t next = end;
        if (!extendsCharacter(codePointAt(text, next, &next))) break;
        end = next;
    }
    return end;
}

// A brace or backslash with a combining mark after it is a longer character, so it fails this test
// and cannot open, close or escape a token.
bool isCharacter(std::u16string_view text, std::size_t pos, std::size_t end, char16_t c) {
    return end == pos + 1 && text[pos] == c;
}

// The position of the brace closing a body that starts at `start`.
std::optional<std::size_t> closingBrace(std::u16string_view text, std::size_t start) {
    std::size_t pos = start;
    // The bound is inclusive because the closing brace is examined too: a body of 120 characters
    // has its brace as the 121st.
    for (std::size_t examined = 0; examined <= maxBodyCharacters && pos < text.size(); ++examined) {
        std::size_t end = characterEnd(text, pos);
        if (isCharacter(text, pos, end, u'}')) return pos;
        if (text[pos] == u'{' || text[pos] == u'\n' || text[pos] == u'\r') {
            // A lone CR is an ordinary character; only LF and CR LF end the line.
            if (!(text[pos] == u'\r' && end == pos + 1)) return std::nullopt;
        }
        pos = end;
    }
    return std::nullopt;
}

std::u16string_view trimSpacesAndTabs(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
    return s;
}

// Splits the body at the first colon, so a pattern such as "HH:mm" may hold further colons. The
// name is matched without regard to case or outer blanks; an unknown name gives nothing, and the
// caller then keeps the braces as text.
std::optional<SnippetTemplate::Token> token(std::u16string_view body) {
    auto colon = body.find(u':');
    std::u16string name = lowercased(trimSpacesAndTabs(body.substr(0, colon)));
    std::optional<std::u16string_view> rawArgument;
    if (colon != std::u16string_view::npos) rawArgument = body.substr(colon + 1);
    std::optional<std::u16string> argument;
    // A blank argument counts as none, so "{date:}" takes the default format; any other keeps its
    // outer blanks as part of the pattern.
    if (rawArgument && !trimSpacesAndTabs(*rawArgument).empty()) argument = std::u16string(*rawArgument);

    SnippetTemplate::Token out;
    if (name == u"date" || name == u"дата") {
        out.kind = Kind::date;
        out.format = argument;
        return out;
    }
    if (name == u"time" || name == u"время") {
        // A time with its own pattern becomes a date token, because render formats Kind::time with
        // a fixed pattern.
        out.kind = argument ? Kind::date : Kind::time;
        out.format = argument;
        return out;
    }
    if (name == u"input" || name == u"ввод") {
        out.kind = Kind::input;
        auto field = rawArgument ? trimSpacesAndTabs(*rawArgument) : std::u16string_view();
        out.name = field.empty() ? std::u16string(u"Текст") : std::u16string(field);
        return out;
    }
    static const std::pair<std::u16string_view, Kind> plain[] = {
        {u"datetime", Kind::dateTime},   {u"датавремя", Kind::dateTime},  {u"weekday", Kind::weekday},
        {u"день", Kind::weekday},        {u"clipboard", Kind::clipboard}, {u"буфер", Kind::clipboard},
        {u"selection", Kind::selection}, {u"выделение", Kind::selection}, {u"cursor", Kind::cursor},
        {u"курсор", Kind::cursor},       {u"uuid", Kind::uuid},
    };
    for (const auto& [n, kind] : plain) {
        if (n != name) continue;
        // These tokens take no argument: even an empty one, as in "{uuid:}", makes the body plain
        // text.
        if (rawArgument) return std::nullopt;
        out.kind = kind;
        return out;
    }
    return std::nullopt;
}

}  // namespace

std::optional<SnippetTemplate> SnippetTemplate::parse(std::u16string_view text) {
    SnippetTemplate result;
    std::u16string pending;
    bool escaped = false, hasToken = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = characterEnd(text, pos);
        // A backslash escapes only a brace that would open a valid token; elsewhere it stays in
        // the text. Only the opening brace is added here and the body is then read as ordinary
        // text, so "\{дата}" comes out as "{дата}".
        if (isCharacter(text, pos, end, u'\\') && end < text.size()) {
            std::size_t braceEnd = characterEnd(text, end);
            if (isCharacter(text, end, braceEnd, u'{')) {
                auto close = closingBrace(text, braceEnd);
                if (close && token(text.substr(braceEnd, *close - braceEnd))) {
                    pending += u'{';
                    escaped = true;
                    pos = braceEnd;
                    continue;
                }
            }
        }
        // A brace right after a literal "$" opens no token, so "${date}" stays as written.
        if (isCharacter(text, pos, end, u'{') && !(!pending.empty() && pending.back() == u'$')) {
            auto close = closingBrace(text, end);
            if (close) {
                if (auto t = token(text.substr(end, *close - end))) {
                    if (!pending.empty()) result.segments_.emplace_back(std::move(pending));
                    pending.clear();
                    result.segments_.emplace_back(std::move(*t));
                    hasToken = true;
                    pos = *close + 1;
                    continue;
                }
            }
        }
        pending.append(text.substr(pos, end - pos));
        pos = end;
    }
    // A text with only escaped tokens is still a template, since it has to be rendered to lose its
    // backslashes.
    if (!hasToken && !escaped) return std::nullopt;
    if (!pending.empty()) result.segments_.emplace_back(std::move(pending));
    return result;
}

std::vector<std::u16string> SnippetTemplate::inputNames() const {
    std::vector<std::u16string> names;
    for (const auto& segment : segments_) {
        const auto* t = std::get_if<Token>(&segment);
        if (t && t->kind == Kind::input && std::find(names.begin(), names.end(), t->name) == names.end())
            names.push_back(t->name);
    }
    return names;
}

SnippetTemplate::Rendered SnippetTemplate::render(const Context& context) const {
    // Text goes to `before` until the first cursor token and to `after` from then on. For
    // "a{cursor}bc" the text is "abc" and the caret offset is 2.
    std::u16string before, after;
    std::u16string* out = &before;
    bool caretPlaced = false;
    auto date = [&](std::u16string_view pattern) {
        *out += formatDate(context.date, pattern, "ru_RU", context.timeZone);
    };
    for (const auto& segment : segments_) {
        if (const auto* literal = std::get_if<std::u16string>(&segment)) {
            *out += *literal;
            continue;
        }
        const auto& t = std::get<Token>(segment);
        switch (t.kind) {
            case Kind::date:
                date(t.format ? std::u16string_view(*t.format) : u"dd.MM.yyyy");
                break;
            case Kind::time:
                date(u"HH:mm");
                break;
            case Kind::dateTime:
                date(u"dd.MM.yyyy HH:mm");
                break;
            case Kind::weekday:
                date(u"EEEE");
                break;
            case Kind::clipboard:
                if (context.clipboard) *out += *context.clipboard;
                break;
            case Kind::selection:
                if (context.selection) *out += *context.selection;
                break;
            case Kind::cursor:
                // Only the first cursor token counts; a later one adds nothing and moves nothing.
                if (!caretPlaced) out = &after;
                caretPlaced = true;
                break;
            case Kind::uuid: {
                // Called once for each uuid token, with a random value when the context holds no
                // function.
                UUID uuid = context.makeUUID ? context.makeUUID() : UUID::random();
                *out += utf16(uuid.string());
                break;
            }
            case Kind::input:
                if (auto it = context.inputs.find(t.name); it != context.inputs.end()) *out += it->second;
                break;
        }
    }
    Rendered rendered;
    rendered.caretOffsetFromEnd = graphemeCount(after);
    rendered.text = std::move(before);
    rendered.text += after;
    return rendered;
}

}  // namespace tekstush
