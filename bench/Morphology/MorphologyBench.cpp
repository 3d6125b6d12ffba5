// The shipped Russian dictionary: opening it, and lookups of which half miss.

#include "Core/Foundation/Text.h"
#include "Core/Morphology/RussianMorphology.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace tekstush {
namespace {

const std::filesystem::path resources = TEKSTUSH_RESOURCES_DIR;

const MorfologikDictionary& dictionary() {
    static const MorfologikDictionary instance = *MorfologikDictionary::open(resources, "RussianMorphology");
    return instance;
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Every 997th stored form, and as many words that are not stored: the same forms with a letter changed
// in the middle, so that misses walk part of the automaton before they fail.
const std::vector<std::u16string>& mixedWords() {
    static const std::vector<std::u16string> words = [] {
        const auto& d = dictionary();
        std::vector<std::u16string> hits;
        std::u16string previous;
        std::size_t seen = 0;
        auto all = d.fsa().sequences(d.fsa().rootNode());
        while (auto sequence = all.next()) {
            const auto end = std::find(sequence->begin(), sequence->end(), d.separator());
            std::u16string form = d.charset().decode(std::span<const std::uint8_t>(sequence->begin(), end));
            if (form == previous) continue;
            previous = form;
            if (seen++ % 997 == 0) hits.push_back(form);
        }
        std::vector<std::u16string> mixed;
        for (const auto& hit : hits) {
            mixed.push_back(hit);
            std::u16string miss = hit;
            miss[miss.size() / 2] = u'ъ';
            if (miss == hit) miss += u"ъъ";
            mixed.push_back(miss);
        }
        return mixed;
    }();
    return words;
}

// Memory: what the first opened dictionary adds to the resident set (it stays open for the lookups below).
void BM_OpenDictionary(benchmark::State& state) {
    static const long growth = [] {
        const long before = residentKilobytes();
        dictionary();
        return residentKilobytes() - before;
    }();
    state.counters["residentGrowthKB"] = static_cast<double>(growth);
    state.counters["automatonBytes"] = static_cast<double>(dictionary().fsa().arcs().size());
    for (auto _ : state) benchmark::DoNotOptimize(MorfologikDictionary::open(resources, "RussianMorphology"));
}
BENCHMARK(BM_OpenDictionary)->Unit(benchmark::kMillisecond);

void BM_MillionLookupsHalfMissing(benchmark::State& state) {
    const auto& d = dictionary();
    const auto& words = mixedWords();
    constexpr std::size_t lookups = 1'000'000;
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (std::size_t i = 0; i < lookups; ++i) found += !d.lookup(words[i % words.size()]).empty();
    }
    state.counters["hitShare"] = static_cast<double>(found) / lookups;
    state.counters["perLookup"] =
        benchmark::Counter(static_cast<double>(lookups) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MillionLookupsHalfMissing)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Readings(benchmark::State& state) {
    static const RussianMorphology morphology = RussianMorphology::open(resources);
    const auto& words = mixedWords();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(morphology.readings(words[i++ % words.size()]));
}
BENCHMARK(BM_Readings);

}  // namespace
}  // namespace tekstush
