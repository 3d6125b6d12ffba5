#pragma once
// Every stand-in of the running program in one place: what the delegate drives before the feature
// behind it is built. A stand-in does nothing it could be taken for having done: the delegate gives its
// feature no hot key and no menu entry (LinuxControllerFactory::standIn names it absent), and it goes
// when its feature lands, its maker then making the real controller.

#include "Core/Clipboard/Control/ClipboardController.h"
#include "Core/Foundation/Log.h"

#include <functional>
#include <memory>

namespace tekstush {}  // namespace tekstush
