#pragma once
// Text with character styles. A rich text holds no fonts: its runs name entries of a style table, and every
// text derived from one source (slices, replacements, translations) keeps that table, so a style index means
// the same style in all of them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

// A stretch of text in UTF-16 units.
struct TextRange {
    std::ptrdiff_t location = 0;
    std::ptrdiff_t length = 0;

    std::ptrdiff_t end() const { return location + length; }
    // The overlap of two ranges; a zero-length range when they do not overlap.
    TextRange intersection(TextRange other) const;
    bool operator==(const TextRange&) const = default;
};

// Where a rich text travels through a service that carries text with attributes: each stretch with the
// style index it carries, or none when the service dropped it.
struct AttributedStretch {
    std::u16string text;
    std::optional<int> richStyle;
    bool operator==(const AttributedStretch&) const = default;
};
using AttributedText = std::vector<AttributedStretch>;

// Name of the attribute that carries the style index through attributed text.
inline constexpr std::string_view richStyleAttributeName = "ru.tekstush.richStyle";

struct RichText {
    struct Run {
        TextRange range;
        int style = 0;
        bool operator==(const Run&) const = default;
    };

    struct Style {
        bool isBold = false;
        bool isItalic = false;
        bool isMonospaced = false;
        bool isUnderlined = false;
        bool isStruckThrough = false;
        std::optional<std::string> link;
        double scale = 1.0;  // relative to body text; headings are larger

        bool operator==(const Style&) const = default;  // 0.0 and -0.0 compare equal as numbers
        static const Style plain;

        struct Hash {
            std::size_t operator()(const Style& style) const;
        };
    };

    // Builds a rich text piece by piece over a fixed style table.
    class Builder {
    public:
        explicit Builder(std::vector<Style> styles) : styles_(std::move(styles)) {}
        // An index outside the table becomes 0; an empty text adds nothing.
        void append(std::u16string_view text, int style);
        // The runs of `rich`, their indices taken as indices into this builder's table.
        void append(const RichText& rich);
        std::size_t length() const { return string_.size(); }
        RichText build() &&;
        RichText build() const&;

    private:
        std::vector<Style> styles_;
        std::u16string string_;
        std::vector<Run> runs_;
    };

    std::u16string string;
    std::vector<Run> runs;
    std::vector<Style> styles;

    bool operator==(const RichText&) const = default;

    // A plain text with the one-style table [plain].
    static RichText plainText(std::u16string_view text);

    // Style of the run containing the location, the last run's at or past the end; none without runs.
    std::optional<int> style(std::size_t location) const;
    RichText slice(TextRange range) const;

    struct Replacement {
        TextRange range;
        std::u16string text;
    };
    // Applies replacements in order of location; one that starts inside an earlier applied one or ends past
    // the text is skipped. Inserted text takes the style at the start of its range.
    RichText replacing(std::vector<Replacement> replacements) const;

    // The range without leading and trailing white space and line breaks (surrogates never count as such).
    static TextRange trimmed(TextRange range, std::u16string_view text);
    // Non-blank lines, each trimmed, as slices.
    std::vector<RichText> paragraphs() const;
    // The trimmed core of this text between the leading and trailing white space of `other`.
    RichText withEdges(std::u16string_view other) const;
    // Equal letters in order, ignoring case and everything that is not a letter.
    static bool sameLetters(std::u16string_view a, std::u16string_view b);
    // Whether any run's style differs from plain.
    bool hasFormatting() const;

    AttributedText attributedString() const;
    // Rebuilt from attributed text: a stretch without a valid style index continues the style before it.
    static RichText fromAttributed(const AttributedText& attributed, std::vector<Style> styles, int defaultStyle);
};

}  // namespace tekstush
