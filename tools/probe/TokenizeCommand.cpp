// tekstush-probe tokenize VOCAB_JSON MERGES_TXT: reads text on stdin and prints its token ids.

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"
#include "Core/LanguageModel/BPETokenizer.h"
#include "probe/Probe.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace TEKSTUSH_PROBE_FILE {

// Builds a BPE tokenizer from the two files, encodes the whole of standard input and prints the
// ids on one line, separated by spaces. The files are loaded and checked before standard input is
// read, so a bad one is reported without waiting for text.
int run(const std::vector<std::string>& args) {
    using namespace tekstush;
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tekstush-probe tokenize VOCAB_JSON MERGES_TXT < text\n");
        return 2;
    }
    const auto vocab = readFile(args[0], 64u << 20);
    const auto merges = readFile(args[1], 64u << 20);
    if (!vocab || !merges) {
        // Names the first file that failed: the merges only when the vocabulary was read.
        std::fprintf(stderr, "cannot read %s\n", (vocab ? args[1] : args[0]).c_str());
        return 1;
    }
    const auto tokenizer = BPETokenizer::create(*vocab, *merges);
    if (!tokenizer) {
        std::fprintf(stderr, "%s\n", tokenizer.error().message.c_str());
        return 1;
    }
    // Nothing is trimmed: a newline added by echo is encoded too.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::string line;
    for (const TokenID id : tokenizer->encode(utf16(input))) {
        if (!line.empty()) line += ' ';
        line += std::to_string(id);
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

const tekstush::probe::Registration registration{"tokenize", "VOCAB_JSON MERGES_TXT < TEXT",
                                                 "print the language model's token ids of the text on stdin", run};

}  // namespace TEKSTUSH_PROBE_FILE
