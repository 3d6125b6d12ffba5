#pragma once
// Names the calling thread (at most 15 bytes are kept), for a thread no queue owns: the process lists
// its threads by name (App/Linux/ProgramThreads.h).

#include <string_view>

namespace tekstush {

void nameCurrentThread(std::string_view name);

}  // namespace tekstush
