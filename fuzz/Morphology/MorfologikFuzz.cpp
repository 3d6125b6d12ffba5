// Any bytes as a Morfologik automaton and dictionary: every query must stay within the data and end.

#include "Core/Morphology/MorfologikDictionary.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace tekstush;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    if (auto fsa = MorfologikFSA::make(std::span<const std::uint8_t>(bytes))) {
        const std::uint8_t probe[] = {'a', 'b', 0xEA, 0xEE, 0xF2};
        // Besides the root, the walk starts at 1 and at the middle (50 for 100 bytes), whether or
        // not a node begins there.
        for (std::size_t node : {fsa->rootNode(), std::size_t(1), size / 2}) {
            (void)fsa->match(probe, node);
            auto sequences = fsa->sequences(node, 1 << 14);
            // A damaged automaton may loop, so at most 256 sequences are drawn from each start.
            for (int i = 0; i < 256 && sequences.next(); ++i) {
            }
        }
    }
    // The description is fixed, so only the automaton's bytes vary between runs.
    static const std::u16string info = u"fsa.dict.separator=+\nfsa.dict.encoding=windows-1251\nfsa.dict.encoder=SUFFIX";
    if (auto dictionary = MorfologikDictionary::make(bytes, info)) {
        // The results are dropped: a lookup only has to return, the empty word included.
        for (const auto* word : {u"a", u"ab", u"кот", u"кота", u""}) (void)dictionary->lookup(word);
    }
    return 0;
}
