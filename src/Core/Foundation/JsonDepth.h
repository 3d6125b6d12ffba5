#pragma once

#include "Core/Foundation/JsonFwd.h"

namespace tekstush {

// Whether the value nests deeper than `limit`, found without recursion: writing such a value back would
// recurse once per level.
bool jsonNestsDeeperThan(const Json& json, int limit);

}  // namespace tekstush
