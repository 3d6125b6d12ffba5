#pragma once
// What the correction panes draw: the text of a proposed correction with every flagged word marked and,
// where it can be stepped through its variants, linked; how a rich-text style becomes a font; and the
// one-line preview of a transform's result.

#include "Core/Text/TextCorrection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

namespace CorrectionText {

enum class Mode { spelling, typography };

enum class Mark {
    none,
    corrected,           // a suggestion is shown: green background at 0.28
    originalSolidRed,    // the written word again, spelling: solid red underline
    originalDottedGrey,  // the written word again, typography: dotted underline in the secondary colour
    unknownDottedRed,    // no suggestion: dotted red underline, not clickable
};

struct Run {
    std::u16string text;
    int style = 0;  // into the correction's source style table
    Mark mark = Mark::none;
    // The run's link: a correction link for a clickable issue (it replaces any link of the style).
    std::optional<std::string> link;
    bool operator==(const Run&) const = default;
};

inline constexpr std::string_view scheme = "tekstush-correction";

std::vector<Run> runs(const TextCorrection& correction, Mode mode);
// "tekstush-correction://12".
std::string link(int issue);
// The issue a correction link names; none for any other scheme (those links open as usual) and for a
// correction link whose host is missing or not a decimal integer (those do nothing).
std::optional<int> issue(std::string_view url);
// Whether the URL uses the correction scheme (compared exactly).
bool isCorrectionLink(std::string_view url);

}  // namespace CorrectionText

// The font a rich-text style asks for at a base size; none for the plain style (the view's own font).
struct StyleFont {
    double pointSize = 0;
    bool semibold = false;
    bool monospaced = false;
    bool italic = false;
    bool underlined = false;  // also for a link
    bool struckThrough = false;
    std::optional<std::string> link;
    bool operator==(const StyleFont&) const = default;
};
std::optional<StyleFont> styleFont(const RichText::Style& style, double baseSize);

namespace TransformsPreview {
inline constexpr std::size_t longest = 60;  // user-perceived characters before "…"
// The first line that is not blank, trimmed of spaces and tabs, cut to 60 characters.
std::u16string preview(std::u16string_view text);
}  // namespace TransformsPreview

}  // namespace tekstush
