#pragma once
// A dictionary article as one flat text, cut into a headword, a grammar note, numbered senses and titled
// tail sections for the definition pane.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tekstush {

struct DictionaryEntry {
    struct Section {
        std::u16string title;
        std::u16string text;
        bool operator==(const Section&) const = default;
    };

    std::u16string headword;  // up to the first space, punctuation included
    std::u16string grammar;   // may be empty
    std::vector<std::u16string> senses;
    std::vector<Section> sections;

    bool operator==(const DictionaryEntry&) const = default;

    // Section markers as articles write them, with their display titles.
    static const std::vector<std::pair<std::u16string_view, std::u16string_view>>& sectionTitles();

    // None for an article that is empty once line feeds become spaces and the edges are trimmed.
    static std::optional<DictionaryEntry> parsing(std::u16string_view article);

    struct NumberedSenses {
        std::u16string intro;
        std::vector<std::u16string> senses;
    };
    static NumberedSenses splitNumberedSenses(std::u16string_view text);

    struct GrammarSplit {
        std::u16string grammar;
        std::u16string sense;
    };
    static GrammarSplit splitGrammar(std::u16string_view text);
};

}  // namespace tekstush
