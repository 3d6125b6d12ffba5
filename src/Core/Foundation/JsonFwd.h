#pragma once
// The JSON types by name only, for headers that declare readers and writers without calling them.

#include <nlohmann/json_fwd.hpp>

namespace tekstush {

using Json = nlohmann::json;
// Keeps the order keys were written in, for files people may read.
using OrderedJson = nlohmann::ordered_json;

}  // namespace tekstush
