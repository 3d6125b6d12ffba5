#pragma once
// Looking up the selected word or short phrase in the dictionaries installed on the system.

#include "Core/Panel/DictDatabase.h"
#include "Core/Panel/DictionaryEntry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class WordDefinition {
public:
    // The databases, by the names of their files without endings, in the order they are asked.
    explicit WordDefinition(const std::vector<std::filesystem::path>& databases);
    // WordNet, GCIDE and FreeDict English–Russian in the folder where the platform keeps DICT
    // databases, those present.
    static WordDefinition installed(const std::filesystem::path& folder);

    // Non-empty once trimmed, at most 60 characters, one line, at least one letter.
    static bool canLookUp(std::u16string_view text);
    // The first database's first article for the trimmed text, parsed. Reads files: call it off the main thread.
    std::optional<DictionaryEntry> lookUp(std::u16string_view text) const;
    // "dict://" and the word, escaped for a query.
    static std::optional<std::string> dictionaryURL(std::u16string_view word);
    // Links from articles are opened only for these schemes.
    static bool isOpenableLink(std::string_view url);

    // A DICT article in the flat shape the parser reads: WordNet's "n 1:" and GCIDE's "1." sense markers become
    // running numbers, cross-reference braces and source notes go.
    static std::u16string flattened(std::u16string_view article);

private:
    std::vector<DictDatabase> databases_;
};

}  // namespace tekstush
