/*
 * Tracks which variant of each flagged place is chosen, and from that builds both the corrected
 * text and the pieces to display. A choice counts through the suggestions and then, one past the
 * last, means the source word. Both results take their wording from chosenVariant, so they agree
 * on every issue. They differ at the ends: the display loses its outer white space, the corrected
 * text is not trimmed here.
 */
#include "Core/Text/TextCorrection.h"

#include "Core/Foundation/Text.h"

namespace tekstush {

void TextCorrection::cycle(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= issues.size() ||
        static_cast<std::size_t>(index) >= choices.size())
        return;
    const int variants = static_cast<int>(issues[static_cast<std::size_t>(index)].suggestions.size()) + 1;
    int& choice = choices[static_cast<std::size_t>(index)];
    // With two suggestions there are three variants, so the choice goes 0, 1, 2, 0. Adding
    // variants before the second remainder keeps a negative stored choice in range: -5 becomes -4,
    // then -1, then 2.
    choice = ((choice + 1) % variants + variants) % variants;
}

// The index must lie within issues and is not checked. A missing choice counts as 0, the best
// suggestion; a choice outside the suggestions gives the source word.
std::u16string_view TextCorrection::chosenVariant(std::size_t index) const {
    const TextIssue& issue = issues[index];
    const int choice = index < choices.size() ? choices[index] : 0;
    if (choice >= 0 && static_cast<std::size_t>(choice) < issue.suggestions.size())
        return issue.suggestions[static_cast<std::size_t>(choice)];
    return issue.word;
}

TextCorrection::State TextCorrection::state(std::size_t index) const {
    const TextIssue& issue = issues[index];
    // Tested first, because with no suggestions choice 0 equals their count and would otherwise
    // read as original.
    if (issue.suggestions.empty()) return State::unknown;
    const int choice = index < choices.size() ? choices[index] : 0;
    return static_cast<std::size_t>(choice) == issue.suggestions.size() ? State::original : State::corrected;
}

RichText TextCorrection::corrected() const {
    std::vector<RichText::Replacement> replacements;
    replacements.reserve(issues.size());
    for (std::size_t i = 0; i < issues.size(); ++i)
        replacements.push_back({issues[i].range, std::u16string(chosenVariant(i))});
    return source.replacing(std::move(replacements));
}

namespace {

// Text segments for [from, to) of the source, one per style run it crosses.
void appendText(const RichText& source, std::ptrdiff_t from, std::ptrdiff_t to,
                std::vector<TextCorrection::Segment>& out) {
    if (to <= from) return;
    const std::u16string_view s = source.string;
    for (const RichText::Run& run : source.runs) {
        // Clipped to the string as well, since substr throws when a run starts beyond its end.
        const TextRange r =
            run.range.intersection({from, to - from}).intersection({0, static_cast<std::ptrdiff_t>(s.size())});
        if (r.length > 0)
            out.push_back(TextCorrection::Segment::plain(
                std::u16string(s.substr(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length))),
                run.style));
    }
}

bool isSpace(char32_t c) {
    return isWhitespace(c, WhitespaceSet::whitespacesAndNewlines);
}

}  // namespace

std::vector<TextCorrection::Segment> TextCorrection::segments() const {
    std::vector<Segment> out;
    std::ptrdiff_t cursor = 0;
    for (std::size_t i = 0; i < issues.size(); ++i) {
        const TextRange range = issues[i].range;
        if (cursor < range.location) appendText(source, cursor, range.location, out);
        out.push_back(Segment::issue(
            static_cast<int>(i), std::u16string(chosenVariant(i)), state(i),
            source.style(static_cast<std::size_t>(std::max<std::ptrdiff_t>(range.location, 0))).value_or(0)));
        // Continuing from the end of this issue relies on the issues being ascending and not
        // overlapping.
        cursor = range.end();
    }
    appendText(source, cursor, static_cast<std::ptrdiff_t>(source.string.size()), out);

    // Leading and trailing white space of the whole display goes.
    while (!out.empty() && out.front().kind == Segment::Kind::text) {
        std::u16string& t = out.front().text;
        std::size_t start = 0;
        while (start < t.size()) {
            std::size_t next;
            if (!isSpace(codePointAt(t, start, &next))) break;
            start = next;
        }
        if (start < t.size()) {
            t.erase(0, start);
            break;
        }
        out.erase(out.begin());
    }
    while (!out.empty() && out.back().kind == Segment::Kind::text) {
        std::u16string& t = out.back().text;
        // The view points into t, so its offset plus its length is where the tail begins: " a "
        // gives 1 + 1 and is cut to " a".
        const std::u16string_view rest = trimmed(t);
        if (!rest.empty()) {
            t.resize(static_cast<std::size_t>(rest.data() - t.data()) + rest.size());
            break;
        }
        out.pop_back();
    }
    return out;
}

}  // namespace tekstush
