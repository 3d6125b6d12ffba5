#pragma once
// The hand-back through the window manager: the active window is read from the root's
// _NET_ACTIVE_WINDOW and asked back with the same message a pager sends. Without a window manager,
// the window with the keyboard focus is noted and given the focus back directly.

#include "Platform/ActivationHandBack.h"
#include "Platform/Linux/XConnection.h"

#include <cstdint>
#include <memory>

namespace tekstush {

class EwmhActivationHandBack final : public ActivationHandBack {
public:
    explicit EwmhActivationHandBack(std::shared_ptr<XConnection> x);
    void noteActiveWindow() override;
    void handBack() override;
    std::uint32_t noted() const { return noted_; }

private:
    bool isOwn(std::uint32_t window);
    std::shared_ptr<XConnection> x_;
    std::uint32_t noted_ = 0;
};

}  // namespace tekstush
