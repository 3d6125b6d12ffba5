#pragma once
// The windows the application delegate opens. Main thread only.

#include "Core/App/SettingsLocation.h"

namespace tekstush {

class SettingsWindowControl {
public:
    virtual ~SettingsWindowControl() = default;
    virtual void show(const SettingsLocation& location) = 0;
};

// The About, welcome and bug-report windows.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual void show() = 0;
};

}  // namespace tekstush
