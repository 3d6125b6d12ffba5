#pragma once
// The permission monitor as the application delegate drives it. Main thread only.

#include <functional>

namespace tekstush {

class PermissionsControl {
public:
    virtual ~PermissionsControl() = default;
    // Runs at the end of every refresh.
    virtual void setOnRefresh(std::function<void()> onRefresh) = 0;
    virtual void refresh() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;  // the timer ends for good
    virtual void resetAccessibility() = 0;
};

}  // namespace tekstush
