#pragma once
// The record of this program and this computer, read from the build and the system's files once, on
// first use, from any thread.

#include "Core/System/AppInfo.h"

namespace tekstush {

const AppInfo& currentAppInfo();

}  // namespace tekstush
