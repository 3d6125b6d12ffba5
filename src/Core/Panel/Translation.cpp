/*
 * Names a text's language by its scripts and carries a styled text through a translator with its
 * layout intact. `TranslationLayout` cuts the source into kept and translated pieces, `request`
 * joins the translated ones one to a line, and `assemble` puts the answer's paragraphs back by
 * order. `PanelTranslator::translate` drives these steps and falls back to plain text, restyled by
 * `plainTranslation`, when the session carries no styles. Pieces hold offsets rather than text, so
 * the later steps need the very source the layout was built from.
 */
#include "Core/Panel/Translation.h"

#include "Core/Foundation/IcuRegex.h"
#include "Core/Foundation/Text.h"

#include <unicode/uscript.h>

#include <algorithm>
#include <map>

namespace tekstush {
namespace {

// `end` stops before the line break and `enclosingEnd` behind it: "a\r\nb" gives 0, 1, 3 and 3, 4,
// 4.
struct Line {
    std::size_t start = 0, end = 0, enclosingEnd = 0;
};

// Lines as the platform's text system enumerates them: a final line break opens no empty line.
std::vector<Line> lines(std::u16string_view s) {
    std::vector<Line> result;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c != u'\n' && c != u'\r' && c != 0x0085 && c != 0x2028 && c != 0x2029) continue;
        std::size_t after = i + 1;
        if (c == u'\r' && after < s.size() && s[after] == u'\n') ++after;
        result.push_back({start, i, after});
        start = after;
        // The loop's own increment then lands on the first unit of the next line, past both halves
        // of a CR LF pair.
        i = after - 1;
    }
    if (start < s.size()) result.push_back({start, s.size(), s.size()});
    return result;
}

bool containsLetter(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = 0;
        if (isLetter(codePointAt(text, i, &next))) return true;
        i = next;
    }
    return false;
}

TextRange span(std::size_t start, std::size_t end) {
    return {static_cast<std::ptrdiff_t>(start), static_cast<std::ptrdiff_t>(end - start)};
}

// Matches a line's indentation and list marker. All of it is optional, so a line without a marker
// still matches, perhaps with length 0. A bullet, number or letter needs a blank behind it: "12.
// Text" gives 4 units, while "3.14 is" gives none.
const IcuRegex& marker() {
    static const IcuRegex expression(
        u"^[ \\t\\u00A0]*(?:(?:[•◦▪▫‣⁃∙·*+\\-–—☐☑☒✓✔]|\\d{1,3}[.)]|\\p{Ll}\\))[ \\t\\u00A0]+|\\d{1,3}\\t)?");
    return expression;
}

}  // namespace

std::optional<std::string> LanguageDetector::dominantLanguage(std::u16string_view text) {
    std::u16string_view head = graphemePrefix(text, 2000);
    // Ordered by script code, so a tie goes to the lower code: equal numbers of Cyrillic and Latin
    // letters count as Cyrillic.
    std::map<UScriptCode, std::size_t> counts;
    bool ukrainian = false;
    for (std::size_t i = 0; i < head.size();) {
        std::size_t next = 0;
        char32_t c = codePointAt(head, i, &next);
        i = next;
        if (!isLetter(c)) continue;
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
        if (U_FAILURE(status)) continue;
        // Both kana scripts share one entry, so their letters add up and the Han check below needs
        // a single lookup.
        if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA) script = USCRIPT_JAPANESE;
        ++counts[script];
        // One such letter in the examined part is enough, but it matters only when Cyrillic
        // dominates.
        ukrainian = ukrainian || c == U'ї' || c == U'Ї' || c == U'є' || c == U'Є' || c == U'ґ' || c == U'Ґ';
    }
    if (counts.empty()) return std::nullopt;
    auto dominant = std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; })->first;
    // Kana anywhere makes Han text Japanese.
    if (dominant == USCRIPT_HAN && counts.contains(USCRIPT_JAPANESE)) dominant = USCRIPT_JAPANESE;
    switch (dominant) {
        case USCRIPT_CYRILLIC:
            return ukrainian ? "uk" : "ru";
        case USCRIPT_LATIN:
            return "en";
        case USCRIPT_GREEK:
            return "el";
        case USCRIPT_ARABIC:
            return "ar";
        case USCRIPT_HEBREW:
            return "he";
        case USCRIPT_HAN:
            return "zh-Hans";
        case USCRIPT_JAPANESE:
            return "ja";
        case USCRIPT_HANGUL:
            return "ko";
        case USCRIPT_THAI:
            return "th";
        case USCRIPT_DEVANAGARI:
            return "hi";
        case USCRIPT_ARMENIAN:
            return "hy";
        case USCRIPT_GEORGIAN:
            return "ka";
        // Letters of any other script give no language, just like a text without letters.
        default:
            return std::nullopt;
    }
}

// Cuts each line into a kept marker, a translated core and a kept tail with the line break. "• Hi
// \n" becomes kept 0–2, translated 2–4 and kept 4–6.
TranslationLayout::TranslationLayout(std::u16string_view source) {
    for (const Line& line : lines(source)) {
        std::u16string_view text = source.substr(line.start, line.end - line.start);
        std::size_t prefixEnd = line.start;
        if (auto match = marker().firstMatch(text); match && match->start == 0) prefixEnd += match->length;
        TextRange core = RichText::trimmed(span(prefixEnd, line.end), source);
        // Lines of digits, punctuation or nothing at all stay whole and are never sent.
        if (!containsLetter(
                source.substr(static_cast<std::size_t>(core.location), static_cast<std::size_t>(core.length)))) {
            keep(span(line.start, line.enclosingEnd));
            continue;
        }
        keep(span(line.start, static_cast<std::size_t>(core.location)));
        pieces.push_back({Piece::Kind::translated, core});
        keep(span(static_cast<std::size_t>(core.end()), line.enclosingEnd));
    }
}

// Drops empty ranges and extends a kept piece that ends where this one starts, so a run of
// letterless lines becomes one piece and no two kept pieces are neighbours.
void TranslationLayout::keep(TextRange range) {
    if (range.length < 1) return;
    if (!pieces.empty() && pieces.back().kind == Piece::Kind::kept && pieces.back().range.end() == range.location) {
        pieces.back().range.length += range.length;
        return;
    }
    pieces.push_back({Piece::Kind::kept, range});
}

std::vector<TextRange> TranslationLayout::translatedRanges() const {
    std::vector<TextRange> ranges;
    for (const auto& piece : pieces)
        if (piece.kind == Piece::Kind::translated) ranges.push_back(piece.range);
    return ranges;
}

RichText TranslationLayout::request(const RichText& source) const {
    RichText::Builder builder(source.styles);
    int lastStyle = 0;
    for (TextRange range : translatedRanges()) {
        // Each core lies within one source line, so this line feed is the only kind of break in
        // the request, and its paragraphs can be matched to pieces by position. It takes the style
        // of the text before it.
        if (builder.length() > 0) builder.append(u"\n", lastStyle);
        RichText slice = source.slice(range);
        if (!slice.runs.empty()) lastStyle = slice.runs.back().style;
        builder.append(slice);
    }
    return std::move(builder).build();
}

// Gives each line of the answer the style found at the start of the matching piece. With styles 3
// and 5, the answer "A\n\nB\nC" gets 3 for A and 5 for the rest.
RichText TranslationLayout::plainTranslation(std::u16string_view translated, const RichText& source) const {
    std::vector<int> lineStyles;
    for (TextRange range : translatedRanges())
        lineStyles.push_back(source.style(static_cast<std::size_t>(range.location)).value_or(0));
    RichText::Builder builder(source.styles);
    std::size_t k = 0;
    for (const Line& line : lines(translated)) {
        // Lines beyond the last piece reuse its style.
        int style = lineStyles.empty() ? 0 : lineStyles[std::min(k, lineStyles.size() - 1)];
        builder.append(translated.substr(line.start, line.enclosingEnd - line.start), style);
        // Blank lines do not use up a piece, so extra spacing in the answer does not shift the
        // styles.
        if (!isBlank(translated.substr(line.start, line.end - line.start))) ++k;
    }
    return std::move(builder).build();
}

RichText TranslationLayout::assemble(const RichText& source, const RichText& translation) const {
    std::vector<RichText> paragraphs = translation.paragraphs();
    // With another number of paragraphs there is no telling which belongs where, so the source's
    // markers and spacing are given up. Equal counts also keep `next` in range below.
    if (paragraphs.size() != translatedRanges().size()) {
        return translation.slice(RichText::trimmed(span(0, translation.string.size()), translation.string));
    }
    RichText::Builder builder(source.styles);
    std::size_t next = 0;
    for (const auto& piece : pieces) {
        if (piece.kind == Piece::Kind::translated)
            builder.append(paragraphs[next++]);
        else
            builder.append(source.slice(piece.range));
    }
    return std::move(builder).build();
}

Result<RichText> PanelTranslator::translate(const RichText& text, TranslationSession& session) {
    TranslationLayout layout(text.string);
    RichText request = layout.request(text);
    // No line has letters, so there is nothing to ask.
    if (request.string.empty()) return text;

    if (request.hasFormatting()) {
        // Two layers: an empty optional means the session does not carry styles, and control falls
        // through to the plain request. An error inside it is returned at once, with no plain
        // attempt.
        if (auto answer = session.translateAttributed(request.attributedString())) {
            if (!*answer) return std::unexpected(answer->error());
            int defaultStyle = request.runs.empty() ? 0 : request.runs.front().style;
            return layout.assemble(text, RichText::fromAttributed(**answer, text.styles, defaultStyle));
        }
    }
    auto answer = session.translate(request.string);
    if (!answer) return std::unexpected(answer.error());
    return layout.assemble(text, layout.plainTranslation(*answer, text));
}

}  // namespace tekstush
