#pragma once
// The selection's formatting as its application copied it: read once from the rich representations, kept
// as a rich text with the full attributes of each style, and given back to any rich text that shares its
// style table.

#include "Core/RichText/RichText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

// What the clipboard (or the primary selection) held right after the copy.
struct RichClipboard {
    std::optional<std::u16string> plain;
    std::optional<std::string> rtf;
    std::optional<std::string> rtfd;
    std::optional<std::string> html;
    bool operator==(const RichClipboard&) const = default;
};

// The attributes of one stretch of copied HTML, beyond what a style records.
struct FormattingAttributes {
    bool bold = false;
    bool italic = false;
    bool monospaced = false;
    bool underlined = false;
    bool struckThrough = false;
    bool inList = false;
    std::optional<std::string> link;
    double pointSize = 12;
    std::string color;  // a CSS colour as written, empty for the default
    bool operator==(const FormattingAttributes&) const = default;
};

class SelectionFormatting {
public:
    struct Formatted {
        std::u16string plain;
        std::optional<std::string> rtf;
        std::optional<std::string> html;
        bool operator==(const Formatted&) const = default;
    };

    // None when nothing could be read, the copy's letters differ from the selection's, or there is no
    // formatting worth keeping.
    static std::optional<SelectionFormatting> make(const RichClipboard& clipboard, std::u16string_view selection);

    const RichText& text() const { return text_; }
    const std::vector<FormattingAttributes>& attributes() const { return attributes_; }
    bool writesRTF() const { return writesRTF_; }
    bool writesHTML() const { return writesHTML_; }

    // A formatted copy of a rich text that shares `text().styles`: each run gets its style's attributes.
    Formatted formattedText(const RichText& rich) const;

    struct Imported {
        RichText text;
        std::vector<FormattingAttributes> attributes;
    };
    // Reads HTML as a browser would lay it out in text, fetching nothing.
    static Imported importHTML(std::string_view html);
    // Reads the character formatting, paragraphs, links and list markers of RTF; pictures, objects and
    // other destinations are skipped. None when the data is not RTF.
    static std::optional<Imported> importRTF(std::string_view rtf);
    static RichText::Style style(const FormattingAttributes& attributes, double bodySize);
    // Without script elements and without tags of images, media, frames, objects and linked resources.
    static std::string sanitized(std::string_view html);

private:
    RichText text_;
    std::vector<FormattingAttributes> attributes_;
    bool writesRTF_ = false;
    bool writesHTML_ = false;
};

}  // namespace tekstush
