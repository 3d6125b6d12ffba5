#pragma once
// A model folder made for tests, which the program's own CPU runtime loads: no token depends on what came
// before it, and each of the `preferred` words (UTF-8, " " for a leading space) is one token far likelier
// than any other. A text that holds a preferred word outscores the same text with another form of it, so a
// test tells a feature that used the model from one that did not. The `plain` words are single tokens of
// no particular likelihood: the queries that read a few tokens only see a phrase of whole words whole.

#include "Core/Foundation/Error.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush::testing {

// How much likelier (in log-probability) a preferred word's token is than any other token.
inline constexpr float preferredAdvantage = 8;

// Writes vocab.json, merges.txt, the network and `revision` into revision.txt inside `folder` (created).
Result<void> writePreferringModel(const std::filesystem::path& folder, const std::vector<std::string>& preferred,
                                  const std::vector<std::string>& plain, std::string_view revision);

}  // namespace tekstush::testing
