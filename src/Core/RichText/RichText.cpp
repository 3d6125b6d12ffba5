/*
 * Holds styled text as one UTF-16 string, runs that cover stretches of it, and a table of styles
 * the runs point into by index. Cutting, replacing and re-edging all rebuild the text through a
 * builder given the same table, which keeps the indexes valid. Locations and lengths count UTF-16
 * units, not characters. Conversion to attributed stretches carries only the indexes, so the way
 * back needs the table passed in again.
 */
#include "Core/RichText/RichText.h"

#include "Core/Foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace tekstush {

const RichText::Style RichText::Style::plain{};

// Each flag takes one bit, so bold with underlined starts from 1 | 8 = 9. Zero and minus zero
// compare equal as doubles, so they must not hash differently.
std::size_t RichText::Style::Hash::operator()(const Style& style) const {
    std::size_t h = static_cast<std::size_t>(style.isBold) | static_cast<std::size_t>(style.isItalic) << 1 |
                    static_cast<std::size_t>(style.isMonospaced) << 2 |
                    static_cast<std::size_t>(style.isUnderlined) << 3 |
                    static_cast<std::size_t>(style.isStruckThrough) << 4;
    if (style.link) h ^= std::hash<std::string>{}(*style.link) * 31;
    const double scale = style.scale == 0.0 ? 0.0 : style.scale;  // -0.0 hashes as 0.0
    h ^= std::hash<double>{}(scale)*131;
    return h;
}

// Ranges are half-open: {2, 5} and {4, 10} share {4, 3}. Ranges that are apart or merely touch
// give {0, 0}, so callers must test the length and not rely on the location.
TextRange TextRange::intersection(TextRange other) const {
    const auto start = std::max(location, other.location);
    const auto stop = std::min(end(), other.end());
    if (stop <= start) return {0, 0};
    return {start, stop - start};
}

// Text in the same style as the last run lengthens that run, so neighbouring runs made here differ
// in style and leave no gaps. An index outside the table falls back to 0, and empty text adds no
// run.
void RichText::Builder::append(std::u16string_view text, int style) {
    if (text.empty()) return;
    if (style < 0 || static_cast<std::size_t>(style) >= styles_.size()) style = 0;
    const auto n = static_cast<std::ptrdiff_t>(text.size());
    if (!runs_.empty() && runs_.back().style == style) {
        runs_.back().range.length += n;
    } else {
        runs_.push_back({{static_cast<std::ptrdiff_t>(string_.size()), n}, style});
    }
    string_ += text;
}

// Style indexes are taken over unchanged, so the appended text must use the same style table as
// this builder. Runs are cut to the string's bounds, and text outside every run is dropped.
void RichText::Builder::append(const RichText& rich) {
    const std::u16string_view s = rich.string;
    for (const Run& run : rich.runs) {
        const TextRange r = run.range.intersection({0, static_cast<std::ptrdiff_t>(s.size())});
        if (r.length > 0)
            append(s.substr(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length)), run.style);
    }
}

// Moves the buffers out and leaves the builder spent; callers pick this overload with std::move.
RichText RichText::Builder::build() && {
    return {std::move(string_), std::move(runs_), std::move(styles_)};
}
RichText RichText::Builder::build() const& {
    return {string_, runs_, styles_};
}

RichText RichText::plainText(std::u16string_view text) {
    Builder builder({Style::plain});
    builder.append(text, 0);
    return std::move(builder).build();
}

// A location that no run covers, such as the end of the text, gets the last run's style, which
// lets text inserted at the end match what precedes it. Only a text without runs gives none.
std::optional<int> RichText::style(std::size_t location) const {
    const auto at = static_cast<std::ptrdiff_t>(location);
    for (const Run& run : runs)
        if (run.range.location <= at && at < run.range.end()) return run.style;
    if (!runs.empty()) return runs.back().style;
    return std::nullopt;
}

// The part outside the text is ignored: {3, 10} of "hello" gives "lo". The builder numbers the new
// runs from 0.
RichText RichText::slice(TextRange range) const {
    Builder builder(styles);
    const std::u16string_view s = string;
    const TextRange whole{0, static_cast<std::ptrdiff_t>(s.size())};
    for (const Run& run : runs) {
        const TextRange r = run.range.intersection(range).intersection(whole);
        if (r.length > 0)
            builder.append(s.substr(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length)),
                           run.style);
    }
    return std::move(builder).build();
}

// All ranges refer to the original text. The cursor marks how much of it has been copied, and each
// step copies the untouched stretch before the replacement. In "abcdef", {1, 2} to "X", {2, 2} to
// "Y" and {4, 0} to "Z" give "aXdZef": the second starts before cursor 3 and is skipped.
RichText RichText::replacing(std::vector<Replacement> replacements) const {
    // A stable sort keeps insertions at the same location in the order given.
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const Replacement& a, const Replacement& b) { return a.range.location < b.range.location; });
    const auto length = static_cast<std::ptrdiff_t>(string.size());
    Builder builder(styles);
    std::ptrdiff_t cursor = 0;
    for (const Replacement& r : replacements) {
        // Only the offending entry is dropped when it overlaps an applied one or leaves the text;
        // the rest still apply.
        if (r.range.location < cursor || r.range.length < 0 || r.range.end() > length) continue;
        builder.append(slice({cursor, r.range.location - cursor}));
        // New text takes the style of the first unit it replaces.
        builder.append(r.text, style(static_cast<std::size_t>(r.range.location)).value_or(0));
        cursor = r.range.end();
    }
    builder.append(slice({cursor, length - cursor}));
    return std::move(builder).build();
}

namespace {

// Works on single units, so halves of a surrogate pair are refused and trimming can't split a
// pair.
bool isTrimmable(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return false;
    return isWhitespace(unit, WhitespaceSet::whitespacesAndNewlines);
}

bool isLineBreak(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

}  // namespace

// The range is clamped to the text first, so it may reach outside. A blank range comes back with
// length 0, located at its end.
TextRange RichText::trimmed(TextRange range, std::u16string_view text) {
    const auto size = static_cast<std::ptrdiff_t>(text.size());
    auto start = std::clamp<std::ptrdiff_t>(range.location, 0, size);
    auto stop = std::clamp<std::ptrdiff_t>(range.end(), start, size);
    while (start < stop && isTrimmable(text[static_cast<std::size_t>(start)])) ++start;
    while (stop > start && isTrimmable(text[static_cast<std::size_t>(stop - 1)])) --stop;
    return {start, stop - start};
}

// Blank lines yield nothing and each paragraph loses its outer whitespace: "a\r\n\r\n b " gives
// "a" and "b".
std::vector<RichText> RichText::paragraphs() const {
    std::vector<RichText> out;
    const std::u16string_view s = string;
    std::size_t lineStart = 0;
    auto take = [&](std::size_t lineEnd) {
        const TextRange core =
            trimmed({static_cast<std::ptrdiff_t>(lineStart), static_cast<std::ptrdiff_t>(lineEnd - lineStart)}, s);
        if (core.length > 0) out.push_back(slice(core));
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!isLineBreak(s[i])) continue;
        take(i);
        if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
        lineStart = i + 1;
    }
    if (lineStart < s.size()) take(s.size());
    return out;
}

// Keeps this text's core but takes the surrounding whitespace from the other: "hi" with "  x\n"
// becomes "  hi\n". The edges take the styles of the first and last runs.
RichText RichText::withEdges(std::u16string_view other) const {
    const RichText core = slice(trimmed({0, static_cast<std::ptrdiff_t>(string.size())}, string));
    // A blank text has no core and is returned as it is; the front and back runs used below need a
    // core that isn't empty.
    if (core.runs.empty()) return *this;
    const TextRange edges = trimmed({0, static_cast<std::ptrdiff_t>(other.size())}, other);
    // In a blank string, leading whitespace can't be told from trailing, so no edges are added.
    if (edges.length == 0) return core;
    Builder builder(styles);
    builder.append(other.substr(0, static_cast<std::size_t>(edges.location)), core.runs.front().style);
    builder.append(core);
    builder.append(other.substr(static_cast<std::size_t>(edges.end())), core.runs.back().style);
    return std::move(builder).build();
}

namespace {

// The letters of a text, lower-cased, each user-perceived character kept whole when it is a letter.
std::u16string letters(std::u16string_view s) {
    const std::u16string lower = lowercased(s);
    std::u16string out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return out;
    // This string aliases the lower-cased buffer instead of copying it, so that buffer must stay
    // unchanged until the loop ends.
    const icu::UnicodeString text(false, lower.data(), static_cast<int32_t>(lower.size()));
    it->setText(text);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        const std::u16string_view grapheme =
            std::u16string_view(lower).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        // The first code point decides for the whole character, so combining accents stay with
        // their letter.
        if (isLetter(codePointAt(grapheme, 0))) out += grapheme;
    }
    return out;
}

}  // namespace

// Ignores case, spacing, digits and punctuation: "Don't" matches "dont". Two texts without
// letters, such as "12" and "34", match as well.
bool RichText::sameLetters(std::u16string_view a, std::u16string_view b) {
    return letters(a) == letters(b);
}

// Looks at the styles in use, so an unused bold entry in the table doesn't count, nor does an
// index outside it.
bool RichText::hasFormatting() const {
    return std::any_of(runs.begin(), runs.end(), [&](const Run& run) {
        return run.style >= 0 && static_cast<std::size_t>(run.style) < styles.size() &&
               !(styles[static_cast<std::size_t>(run.style)] == Style::plain);
    });
}

AttributedText RichText::attributedString() const {
    AttributedText out;
    const std::u16string_view s = string;
    for (const Run& run : runs) {
        const TextRange r = run.range.intersection({0, static_cast<std::ptrdiff_t>(s.size())});
        if (r.length > 0)
            out.push_back(
                {std::u16string(s.substr(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length))),
                 run.style});
    }
    return out;
}

// A stretch with no style, or with an index outside the table, continues the style before it. With
// three styles, stretches marked 1, none and 7 all become style 1 and merge into one run.
RichText RichText::fromAttributed(const AttributedText& attributed, std::vector<Style> styles, int defaultStyle) {
    // Counted before the table is moved into the builder, after which its size can't be relied on.
    const auto count = static_cast<int>(styles.size());
    Builder builder(std::move(styles));
    int current = defaultStyle;
    for (const AttributedStretch& stretch : attributed) {
        if (stretch.richStyle && *stretch.richStyle >= 0 && *stretch.richStyle < count) current = *stretch.richStyle;
        builder.append(stretch.text, current);
    }
    return std::move(builder).build();
}

}  // namespace tekstush
