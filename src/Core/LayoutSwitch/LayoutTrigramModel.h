#pragma once
// How much a string looks like a word of a language: a character-trigram model per language,
// read once from LayoutModel.json and never changed.

#include "Core/Foundation/Error.h"
#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tekstush {

class LayoutTrigramModel;
using LayoutTrigramModels = std::map<LayoutLanguage, LayoutTrigramModel>;

class LayoutTrigramModel {
public:
    LayoutLanguage language = LayoutLanguage::english;
    double mean = 0;
    std::size_t size = 1;             // alphabet size + 1: index 0 is the word boundary
    std::vector<std::uint8_t> table;  // size³ bytes; byte q stands for minimumLog2 × q ÷ 255
    double minimumLog2 = 0;
    double unknownCharacterLog2 = 0;

    // Mean log2 over every trigram window and unknown character; closer to 0 is more word-like.
    // Hyphens split the word into parts scored with word boundaries of their own.
    double score(std::u16string_view word) const;

    // Alphabet character → index 1 … size − 1; a repeated character keeps its later index.
    void setAlphabet(std::u16string_view alphabet);
    // Characters scored as another character.
    void setFolding(const std::vector<std::pair<std::u16string, std::u16string>>& pairs);

    // Parses the file; a table of the wrong size fails the whole load ("wrongTableSize(<language>)").
    static std::expected<LayoutTrigramModels, std::string> load(std::string_view data);
    // The shipped models, read on first use from any thread; empty when the file is missing or bad.
    static const LayoutTrigramModels& bundled();
    // Loads a file as `bundled` does, logging what it logs.
    static LayoutTrigramModels loadFile(const std::filesystem::path& path);

private:
    int index(char32_t c) const;
    int index(std::u16string_view character) const;
    char32_t folded(char32_t c) const;

    // Keyboard alphabets are single code points; the rare longer character goes to the slow maps.
    std::unordered_map<char32_t, int> indices_;
    std::unordered_map<std::u16string, int> longIndices_;
    std::unordered_map<char32_t, char32_t> folding_;
    std::unordered_map<std::u16string, std::u16string> longFolding_;
};

}  // namespace tekstush
