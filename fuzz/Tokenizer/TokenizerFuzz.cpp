// The tokenizer files come with the downloaded model: any vocab.json and merges.txt either fail to load or
// give a tokenizer that encodes and decodes any text without fault. The input is vocab.json, the part
// break, then merges.txt; its first bytes also serve as text to encode.

#include "Core/Foundation/Text.h"
#include "Core/LanguageModel/BPETokenizer.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace tekstush;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const auto [vocabulary, merges] = fuzz::twoParts(bytes, size);
    const auto tokenizer = BPETokenizer::create(vocabulary, merges);
    if (!tokenizer) return 0;
    const std::u16string own = utf16(merges.substr(0, 256));
    for (const std::u16string_view text :
         {std::u16string_view(u"Привет, мир! Hello  world\n\t2024 г."),
          std::u16string_view(u"\xD800 lone \xDFFF surrogates"), std::u16string_view(own)}) {
        const Tokens ids = tokenizer->encode(text);
        tokenizer->decode(ids);
    }
    const TokenID odd[] = {-1, 0, 1, 3, 5, 1 << 30, -(1 << 30), 2147483647};
    tokenizer->decode(odd);
    for (const auto& piece : tokenizer->preTokens(own)) tokenizer->bpe(piece);
    return 0;
}
