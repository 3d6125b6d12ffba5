#pragma once

#include "Platform/ModifierKeys.h"

namespace tekstush {

class FakeModifierKeys final : public ModifierKeys {
public:
    std::uint64_t held() override {
        ++reads;
        return bits;
    }
    std::uint64_t bits = 0;
    int reads = 0;
};

}  // namespace tekstush
