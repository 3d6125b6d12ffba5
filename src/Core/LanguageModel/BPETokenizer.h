#pragma once
// Byte-level byte-pair encoding of the language model: GPT-2's pre-tokenisation pattern, its byte-to-unicode
// alphabet and a ranked merge list. Immutable after creation; safe to read from any thread.

#include "Core/Foundation/Error.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

using TokenID = std::int32_t;
using Tokens = std::vector<TokenID>;

class BPETokenizer {
public:
    // Ids that never produce text. Id 1 starts every sequence fed to the model; id 3 stands for a piece
    // missing from the vocabulary; id 0 fills empty batch cells.
    static constexpr std::array<TokenID, 5> specialIDs{0, 1, 2, 3, 4};
    static constexpr TokenID startID = 1;
    static constexpr TokenID unknownID = 3;
    static bool isSpecial(TokenID id) { return id >= 0 && id <= 4; }

    // `vocabulary`: the bytes of vocab.json (token text → id); `merges`: the text of merges.txt (UTF-8).
    // Fails with an English description.
    static Result<BPETokenizer> create(std::string_view vocabulary, std::string_view merges);

    Tokens encode(std::u16string_view text) const;
    std::u16string decode(std::span<const TokenID> ids) const;

    // Number of entries in vocab.json.
    std::size_t vocabularySize() const;

    // Pieces of one pre-token given in the byte alphabet (UTF-8).
    std::vector<std::string> bpe(std::string_view preToken) const;
    // Pre-tokens of a text, in the byte alphabet (UTF-8), in order.
    std::vector<std::string> preTokens(std::u16string_view text) const;
    // Rank of the merge rule (first, second), if merges.txt has it.
    std::optional<std::int32_t> rank(std::string_view first, std::string_view second) const;
    // GPT-2's byte alphabet: entry b is the code point that stands for byte b.
    static const std::array<char32_t, 256>& bytesToUnicode();

private:
    BPETokenizer() = default;

    struct Tables;
    // Shared so that copies stay cheap; never changed after creation.
    std::shared_ptr<const Tables> tables_;
};

}  // namespace tekstush
