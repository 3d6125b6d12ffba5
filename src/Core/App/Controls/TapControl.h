#pragma once
// A feature that runs an event tap while its preference and the permissions allow (middle-click
// paste). Main thread only.

namespace tekstush {

class TapControl {
public:
    virtual ~TapControl() = default;
    virtual void start() = 0;
    virtual void refresh() = 0;  // follows the permissions
    virtual void stop() = 0;
};

}  // namespace tekstush
