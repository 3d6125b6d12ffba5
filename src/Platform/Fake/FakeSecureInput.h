#pragma once

#include "Platform/SecureInput.h"

#include <atomic>

namespace tekstush {

// A switch the test sets; counts the questions.
class FakeSecureInput final : public SecureInput {
public:
    bool isEnabled() override {
        ++checks;
        return enabled;
    }
    std::atomic<bool> enabled{false};
    std::atomic<int> checks{0};
};

}  // namespace tekstush
