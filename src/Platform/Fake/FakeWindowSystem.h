#pragma once

#include "Platform/WindowSystem.h"

#include <set>
#include <vector>

namespace tekstush {

// Every window shows but those listed in `hidden`; focus and activation move at once.
class FakeWindowSystem final : public WindowSystem {
public:
    std::uint32_t focusedWindow() override { return focused; }
    bool focus(std::uint32_t window) override {
        if (window == 0 || hidden.contains(window)) return false;
        focused = window;
        return true;
    }
    std::uint32_t activeWindow() override { return active; }
    void activate(std::uint32_t window) override {
        activations.push_back(window);
        active = focused = window;
    }
    bool isComposited() override { return composited; }
    bool exists(std::uint32_t window) override { return !destroyed.contains(window); }

    std::uint32_t focused = 0;
    std::uint32_t active = 0;
    bool composited = true;
    std::set<std::uint32_t> hidden;
    std::set<std::uint32_t> destroyed;
    std::vector<std::uint32_t> activations;
};

}  // namespace tekstush
