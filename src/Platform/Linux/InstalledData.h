#pragma once
// Folders where the distribution's packages install data the program reads.

namespace tekstush {

// The DICT databases of dictd's packages (WordNet, GCIDE, FreeDict).
inline constexpr const char* dictdDatabases = "/usr/share/dictd";

}  // namespace tekstush
