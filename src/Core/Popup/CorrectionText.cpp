/*
 * Turns a proposed correction into styled, marked runs for drawing, and turns a clicked link back
 * into the issue it stands for. The two directions meet in the URL: runs() puts a segment's issue
 * index into it through link(), and issue() parses the index out again. The font and preview
 * helpers stand apart from that path, and nothing here keeps state between calls.
 */
#include "Core/Popup/CorrectionText.h"

#include "Core/Foundation/Text.h"

#include <charconv>

namespace tekstush {

std::vector<CorrectionText::Run> CorrectionText::runs(const TextCorrection& correction, Mode mode) {
    std::vector<Run> result;
    for (auto& segment : correction.segments()) {
        Run run{std::move(segment.text), segment.style, Mark::none, std::nullopt};
        if (segment.kind == TextCorrection::Segment::Kind::issue) {
            switch (segment.state) {
                case TextCorrection::State::corrected:
                    run.mark = Mark::corrected;
                    break;
                case TextCorrection::State::original:
                    run.mark = mode == Mode::spelling ? Mark::originalSolidRed : Mark::originalDottedGrey;
                    break;
                case TextCorrection::State::unknown:
                    run.mark = Mark::unknownDottedRed;
                    break;
            }
            // An unknown word has no variant to step to, so it gets no link at all. The style's
            // own link is looked up only for segments that are not issues.
            if (run.mark != Mark::unknownDottedRed) run.link = link(segment.index);
        } else if (segment.style >= 0 && static_cast<std::size_t>(segment.style) < correction.source.styles.size()) {
            run.link = correction.source.styles[segment.style].link;
        }
        result.push_back(std::move(run));
    }
    return result;
}

std::string CorrectionText::link(int issue) {
    return std::string(scheme) + "://" + std::to_string(issue);
}

bool CorrectionText::isCorrectionLink(std::string_view url) {
    return url.size() > scheme.size() && url.starts_with(scheme) && url[scheme.size()] == ':';
}

std::optional<int> CorrectionText::issue(std::string_view url) {
    if (!isCorrectionLink(url)) return std::nullopt;
    std::string_view rest = url.substr(scheme.size() + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    // The host ends at a path, query or fragment, or at the end of the URL: "//12/x?y" leaves
    // "12".
    const auto end = rest.find_first_of("/?#");
    std::string_view host = rest.substr(0, end);
    // from_chars takes a minus but not a plus, so "+7" must lose its sign to be read as 7.
    if (host.starts_with('+')) host.remove_prefix(1);
    if (host.empty() || host == "-") return std::nullopt;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(host.data(), host.data() + host.size(), value);
    // The whole host has to be digits: "12a" stops at the letter and gives none, as does a number
    // too large for int. The value is not checked against the correction's issues.
    if (ec != std::errc() || ptr != host.data() + host.size()) return std::nullopt;
    return value;
}

std::optional<StyleFont> styleFont(const RichText::Style& style, double baseSize) {
    if (style == RichText::Style::plain) return std::nullopt;
    StyleFont font;
    font.pointSize = baseSize * style.scale * (style.isMonospaced ? 0.9 : 1.0);
    font.semibold = style.isBold;
    font.monospaced = style.isMonospaced;
    font.italic = style.isItalic;
    font.underlined = style.isUnderlined || style.link.has_value();
    font.struckThrough = style.isStruckThrough;
    font.link = style.link;
    return font;
}

namespace {

bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

// The loop makes one more step at the end of the text, so a last line without a newline is
// considered too. "  \n\tHello \nrest" gives "Hello"; text with only blank lines gives an empty
// string.
std::u16string TransformsPreview::preview(std::u16string_view text) {
    std::size_t lineStart = 0;
    for (std::size_t i = 0;;) {
        const bool atEnd = i >= text.size();
        std::size_t next = i;
        const bool isBreak = !atEnd && isNewline(codePointAt(text, i, &next));
        if (atEnd || isBreak) {
            const auto line = trimmed(text.substr(lineStart, i - lineStart), WhitespaceSet::spacesAndTabs);
            if (!line.empty()) {
                if (graphemeCount(line) <= longest) return std::u16string(line);
                return std::u16string(graphemePrefix(line, longest)) + u"…";
            }
            if (atEnd) return {};
            lineStart = next;
        }
        i = next;
    }
}

}  // namespace tekstush
