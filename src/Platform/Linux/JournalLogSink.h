#pragma once

#include "Core/Foundation/Log.h"

#include <memory>

namespace tekstush {

// The journal when this session has one, else stderr.
std::shared_ptr<LogSink> makeSystemLogSink();

}  // namespace tekstush
