#pragma once
// A proposal of corrections over a rich text: the flagged places with their replacements and the user's
// current choice for each. The variants of an issue are its suggestions followed by the source word.

#include "Core/RichText/RichText.h"

#include <string>
#include <vector>

namespace tekstush {

struct TextIssue {
    TextRange range;  // in the source string
    std::u16string word;
    std::vector<std::u16string> suggestions;  // best first; may be empty
    bool operator==(const TextIssue&) const = default;
};

struct TextCorrection {
    enum class State { corrected, original, unknown };

    // One piece of the displayed text: plain text, or a clickable issue showing its chosen variant.
    struct Segment {
        enum class Kind { text, issue };
        Kind kind = Kind::text;
        std::u16string text;  // the text, or the issue's chosen variant
        int style = 0;
        int index = 0;  // the issue's position in `issues`
        State state = State::corrected;

        static Segment plain(std::u16string text, int style) { return {Kind::text, std::move(text), style}; }
        static Segment issue(int index, std::u16string word, State state, int style) {
            return {Kind::issue, std::move(word), style, index, state};
        }
        bool operator==(const Segment&) const = default;
    };

    RichText source;
    std::vector<TextIssue> issues;  // ascending, not overlapping
    bool isIncomplete = false;
    std::vector<int> choices;  // one per issue: the chosen variant

    bool operator==(const TextCorrection&) const = default;

    // Advances an issue to its next variant, wrapping; an index outside the issues is ignored.
    void cycle(int index);
    std::u16string_view chosenVariant(std::size_t index) const;
    State state(std::size_t index) const;
    // The source with every issue replaced by its chosen variant.
    RichText corrected() const;
    std::vector<Segment> segments() const;
};

}  // namespace tekstush
