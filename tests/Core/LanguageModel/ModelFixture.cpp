/*
 * Writes the two tokenizer files for a test vocabulary, in the byte alphabet where each byte is
 * one visible character. The ids given here must match those that Vocabulary::id and
 * Vocabulary::byte compute.
 */
#include "Core/LanguageModel/ModelFixture.h"

#include "Core/Foundation/Json.h"

namespace tekstush::testing {

std::string alphabet(std::string_view utf8Text) {
    std::u16string out;
    // The byte must be unsigned, since bytes from 0x80 up would otherwise be negative indexes.
    for (unsigned char b : utf8Text) appendCodePoint(out, BPETokenizer::bytesToUnicode()[b]);
    return utf8(out);
}

std::string Vocabulary::vocabJSON() const {
    Json vocab = Json::object();
    const char* specials[] = {"<pad>", "<s>", "</s>", "<unk>", "<mask>"};
    for (int i = 0; i < 5; ++i) vocab[specials[i]] = i;
    for (int b = 0; b < 256; ++b) vocab[alphabet(std::string(1, static_cast<char>(b)))] = 5 + b;
    for (std::size_t i = 0; i < words.size(); ++i) vocab[alphabet(words[i])] = 261 + static_cast<int>(i);
    return vocab.dump();
}

std::string Vocabulary::mergesText() const {
    std::string merges = "#version: 0.2\n";
    for (const auto& word : words) {
        // Left-to-right merges of the word's bytes; intermediate pieces need no id of their own.
        std::string done = alphabet(word.substr(0, 1));
        // For " п" the space is taken first, the two bytes of п are merged, and then the space is
        // joined to п. If the word starts with п, its first byte is taken alone and its second
        // joins it in the loop.
        std::size_t at = 1;
        while (at < word.size()) {
            std::size_t length = 1;
            while (at + length < word.size() && (static_cast<unsigned char>(word[at + length]) & 0xC0) == 0x80)
                ++length;
            // Multi-byte characters first merge their own bytes.
            std::string character = alphabet(word.substr(at, 1));
            for (std::size_t k = 1; k < length; ++k) {
                merges += character + " " + alphabet(word.substr(at + k, 1)) + "\n";
                character += alphabet(word.substr(at + k, 1));
            }
            merges += done + " " + character + "\n";
            done += character;
            at += length;
        }
    }
    return merges;
}

}  // namespace tekstush::testing
