#pragma once
// Synthetic mouse clicks through XTest.

#include "Platform/MousePoster.h"

#include <mutex>

typedef struct xcb_connection_t xcb_connection_t;

namespace tekstush {

class XTestMousePoster final : public MousePoster {
public:
    // Connects to $DISPLAY; without one (or without XTest) no click is posted.
    XTestMousePoster();
    ~XTestMousePoster() override;
    XTestMousePoster(const XTestMousePoster&) = delete;
    XTestMousePoster& operator=(const XTestMousePoster&) = delete;

    bool postLeftClick(double x, double y) override;

private:
    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    bool hasXTest_ = false;
};

}  // namespace tekstush
