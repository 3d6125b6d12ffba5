#pragma once
// Synthetic mouse clicks through XTest; the pointer moved by a warp.

#include "Platform/MousePoster.h"

#include <memory>
#include <mutex>

namespace tekstush {

class XConnection;

class XTestMousePoster final : public MousePoster {
public:
    // Without a display (or without XTest) no click is posted.
    explicit XTestMousePoster(std::shared_ptr<XConnection> x);
    ~XTestMousePoster() override;
    XTestMousePoster(const XTestMousePoster&) = delete;
    XTestMousePoster& operator=(const XTestMousePoster&) = delete;

    bool postLeftClick(double x, double y) override;
    bool movePointer(double x, double y) override;

private:
    std::mutex mutex_;
    std::shared_ptr<XConnection> x_;
    bool hasXTest_ = false;
};

}  // namespace tekstush
