/*
 * Supplies the morphology tests with raw bytes, from fixture files or from text, and with one
 * dictionary shared by the whole program.
 */
#pragma once

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tekstush::test {

// A file that can't be read gives an empty vector, so a missing fixture shows up in the caller's
// checks and not as an error here.
inline std::vector<std::uint8_t> fixtureBytes(const std::string& name) {
    const auto data = readFile(std::string(TEKSTUSH_FIXTURES_DIR) + "/Morphology/" + name, 1 << 20);
    return data ? std::vector<std::uint8_t>(data->begin(), data->end()) : std::vector<std::uint8_t>{};
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace tekstush::test

#include "Core/Morphology/RussianMorphology.h"

namespace tekstush::test {

// The shipped dictionary, opened once for the whole test program.
inline const RussianMorphology& shippedMorphology() {
    static const RussianMorphology morphology = RussianMorphology::open(TEKSTUSH_RESOURCES_DIR);
    return morphology;
}

}  // namespace tekstush::test
