#pragma once
// The window system as the program's own windows see it, over Qt's own X connection: its requests reach
// the server in order with Qt's mapping of those windows, which a second connection could overtake.
// Off X11 nothing has the keyboard, nothing is handed over and everything is composited.

#include "Platform/WindowSystem.h"

namespace tekstush {

class QtWindowSystem final : public WindowSystem {
public:
    std::uint32_t focusedWindow() override;
    bool focus(std::uint32_t window) override;
    std::uint32_t activeWindow() override;
    void activate(std::uint32_t window) override;
    // Whether a compositing manager owns _NET_WM_CM_S<screen>, asked each time: one may have come or gone.
    bool isComposited() override;
    // Asked of the server each time, its answer in order after everything Qt sent before.
    bool exists(std::uint32_t window) override;
};

}  // namespace tekstush
