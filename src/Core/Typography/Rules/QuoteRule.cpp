/*
 * Turns the quote marks of a text into those of its primary language, with other marks for nested
 * quotes. Regex passes first give every mark whose direction its neighbours show the outer left or
 * right form, then marks that touch a label are settled by the tag behind that label. Last, a walk
 * over the text tracks the nesting depth and swaps outer marks for inner ones. The order matters,
 * because the walk recognises only the outer marks that the earlier passes wrote.
 */
#include "Core/Typography/Rules/RuleHandlers.h"

#include "Core/Typography/Rules/RulePieces.h"
#include "Core/Typography/Rules/TypographyQuotes.h"

#include <algorithm>

// Typography rules: quotes.

namespace tekstush {

namespace {

// Borders the labels that stand in the text in place of tags; context.safeTags gives the tag for a
// label.
constexpr char16_t labelChar = u'\uF000';
// Characters that, on the side of a quote away from a label, suggest that the quote opens; the
// next set does the same for closing.
constexpr std::u16string_view openingNeighbours = u" \n\t\u00A0[(";
constexpr std::u16string_view closingNeighbours = u" \n\t\u00A0!?.:;#*,…)\\]";

bool isQuote(char16_t c) {
    // Looked up at every unit of the text: below « only the straight quote is one.
    if (c < u'«') return c == u'"';
    return typography::quoteCharacters.find(c) != std::u16string_view::npos;
}

// Gives nothing for an empty label, so the callers treat a missing label like a tag that is not
// HTML.
std::optional<TypographySafeTags::TagInfo> infoOf(const TypographyContext& context, const std::u16string& label) {
    if (label.empty()) return std::nullopt;
    return TypographySafeTags::info(context.safeTags.tag(label));
}

bool isHTML(const std::optional<TypographySafeTags::TagInfo>& info) {
    return info && info->group == TypographySafeTags::Group::html;
}

}  // namespace

// The position in each string is the nesting depth, so left and right marks must stay paired by
// index: Russian has three levels, other locales two.
TypographyQuoteData TypographyQuoteData::of(TypographyLocale locale) {
    if (locale == TypographyLocale::russian) return {u"«„‚", u"»“‘"};
    return {u"“‘", u"”’"};
}

namespace TypographyQuotes {

Count count(std::u16string_view text) {
    Count result;
    for (char16_t c : text) {
        if (!isQuote(c)) continue;
        ++result.total;
        ++result.byQuote[c];
    }
    return result;
}

// Expects non-empty left and right marks in the settings. For Russian, "a" in straight quotes
// first becomes «a with its closing mark still straight, and the second replacement completes it
// to «a».
std::u16string set(const std::u16string& text, const TypographyContext& context, const TypographyQuoteData& settings) {
    const char16_t l0 = settings.left[0];
    const char16_t l1 = settings.left.size() > 1 ? settings.left[1] : l0;
    const char16_t r0 = settings.right[0];
    // A run of marks is replaced one for one, so two quotes opening together stay two and setInner
    // can give them different levels. Both regexes pass over quotes that touch a label on the
    // inner side, leaving them to setAboveTags.
    static const JSRegex opening(u"(^|[ \\n\\t\u00A0[(])([«‹»›„“‟”\"]+)(?=[^\\s\uF000])", "gim");
    static const JSRegex closing(u"([^\\s\uF000])([«‹»›„“‟”\"]+)(?=[ \\n\\t\u00A0!?.:;#*,…)\\]]|$)", "gim");
    std::u16string result = opening.replace(text, [&](const JSRegex::Match& m) {
        return std::u16string(m.group(1)) + std::u16string(m.group(2).size(), l0);
    });
    result = closing.replace(std::move(result), [&](const JSRegex::Match& m) {
        return std::u16string(m.group(1)) + std::u16string(m.group(2).size(), r0);
    });
    result = setAboveTags(result, context, settings);
    // With a single kind of left mark there is nothing to vary by depth.
    if (l0 != l1) result = setInner(result, settings);
    return result;
}

// Decides the direction of quotes that have a label on one side or both; a quote with no label
// beside it is put back as it was.
std::u16string setAboveTags(const std::u16string& text, const TypographyContext& context,
                            const TypographyQuoteData& settings) {
    const char16_t l0 = settings.left[0];
    const char16_t r0 = settings.right[0];
    // The dot matches no line break, so an empty neighbour means the edge of a line.
    static const JSRegex regex(u"(^|.)([«‹»›„“‟”\"])(.|$)", "gm");
    return regex.replace(text, [&](const JSRegex::Match& m) {
        const std::u16string_view p = m.group(1), n = m.group(3);
        const char16_t quote = m.group(2)[0];
        const bool pIsLabel = p.size() == 1 && p[0] == labelChar;
        const bool nIsLabel = n.size() == 1 && n[0] == labelChar;
        const std::size_t quoteAt = m.range(2)->first;
        std::optional<char16_t> mark;
        if (pIsLabel && nIsLabel) {
            // Between two labels only a straight quote is decided: it opens after an opening HTML
            // tag and closes between two closing ones. In other cases it stays straight.
            if (quote == u'"') {
                const auto before = infoOf(context, TypographySafeTags::prevLabel(text, quoteAt - 1));
                const auto after = infoOf(context, TypographySafeTags::nextLabel(text, quoteAt + 1));
                if (isHTML(before) && !before->isClosing)
                    mark = l0;
                else if (isHTML(before) && before->isClosing && isHTML(after) && after->isClosing)
                    mark = r0;
            }
        } else if (pIsLabel) {
            // Ordinary text after the quote makes it opening. Before a space, punctuation or a
            // line end the tag decides: opening right after an opening HTML tag, closing
            // otherwise.
            if (!n.empty() && closingNeighbours.find(n[0]) == std::u16string_view::npos) {
                mark = l0;
            } else {
                const auto before = infoOf(context, TypographySafeTags::prevLabel(text, quoteAt - 1));
                mark = isHTML(before) && !before->isClosing ? l0 : r0;
            }
        } else if (nIsLabel) {
            // The mirror case: after a space, an opening bracket or a line start the quote opens,
            // unless the label stands for a closing HTML tag.
            if (p.empty() || openingNeighbours.find(p[0]) != std::u16string_view::npos) {
                const auto after = infoOf(context, TypographySafeTags::nextLabel(text, quoteAt + 1));
                mark = isHTML(after) && after->isClosing ? r0 : l0;
            } else {
                mark = r0;
            }
        }
        if (!mark) return std::u16string(m.text());
        return std::u16string(p) + *mark + std::u16string(n);
    });
}

// Replaces outer marks by those of their depth. In «a «b» c» the second left mark is met at level
// 1 and becomes „, its closing mark brings the level back to 1 and becomes “, and the last one
// returns to 0 and stays ».
std::u16string setInner(const std::u16string& text, const TypographyQuoteData& settings) {
    const std::u16string_view left = settings.left, right = settings.right;
    const char16_t l0 = left[0], r0 = right[0];
    const Count counted = count(text);
    const auto countOf = [&](char16_t c) {
        const auto it = counted.byQuote.find(c);
        return it == counted.byQuote.end() ? 0 : it->second;
    };
    const int levels = static_cast<int>(left.size());
    // With unequal counts some mark lacks its partner and the depth is unreliable, so no more than
    // two levels are used.
    const int deepest = countOf(l0) == countOf(r0) ? levels : std::min(levels, 2);
    std::u16string result;
    result.reserve(text.size());
    int level = 0;
    for (char16_t c : text) {
        if (c == l0) {
            result += left[static_cast<std::size_t>(std::min(deepest - 1, level))];
            level = std::min(deepest, level + 1);
        } else if (c == r0) {
            // The level drops before the mark is chosen, so a closing mark gets the level of its
            // opening one. A stray closing mark stops at zero and keeps the outer form.
            level = std::max(0, level - 1);
            result += right[static_cast<std::size_t>(std::min(level, static_cast<int>(right.size()) - 1))];
        } else {
            result += c;
            // A quote still straight here has no known direction, so the nesting starts afresh
            // after it.
            if (c == u'"') level = 0;
        }
    }
    return result;
}

// Merges doubled outer marks, but only for settings without a distinct second left mark; where one
// exists the text is returned as it came.
std::u16string removeDuplicates(const std::u16string& text, const TypographyQuoteData& settings) {
    const char16_t l0 = settings.left[0];
    const char16_t l1 = settings.left.size() > 1 ? settings.left[1] : l0;
    if (l0 != l1) return text;
    const char16_t r0 = settings.right[0];
    const JSRegex doubledLeft(std::u16string(2, l0), "g");
    const JSRegex doubledRight(std::u16string(2, r0), "g");
    return doubledRight.replace(doubledLeft.replace(text, std::u16string(1, l0)), std::u16string(1, r0));
}

}  // namespace TypographyQuotes

namespace typography {

std::u16string quote(std::u16string&& text, TypographyContext& context) {
    // Spares a text without quote marks the regex passes and hands it back without a copy.
    if (TypographyQuotes::count(text).total < 1) return std::move(text);
    const TypographyLocale primary = primaryLocale(context);
    const TypographyQuoteData settings = TypographyQuoteData::of(primary);
    std::u16string result = TypographyQuotes::set(text, context, settings);
    if (primary == TypographyLocale::russian) result = TypographyQuotes::removeDuplicates(result, settings);
    return result;
}

}  // namespace typography

}  // namespace tekstush
