#pragma once

#include "Core/Foundation/Geometry.h"
#include "Platform/MousePoster.h"

#include <vector>

namespace tekstush {

// Records the clicks and pointer moves; refuses them all while unavailable.
class FakeMousePoster final : public MousePoster {
public:
    bool postLeftClick(double x, double y) override {
        if (!available) return false;
        clicks.push_back({x, y});
        return true;
    }
    bool movePointer(double x, double y) override {
        if (!available) return false;
        moves.push_back({x, y});
        return true;
    }
    std::vector<Point> clicks, moves;
    bool available = true;
};

}  // namespace tekstush
