#pragma once

#include "Platform/SecureInput.h"

#include <atomic>

namespace tekstush {

// Switches the test sets; counts the questions.
class FakeSecureInput final : public SecureInput {
public:
    bool isEnabled() override {
        ++checks;
        return enabled || keyboardTaken;
    }
    bool isEnabledWhileHoldingKey() override {
        ++checks;
        return enabled;
    }
    std::atomic<bool> enabled{false};
    // Another client holds the keyboard: a key our hold took cannot have come while it does.
    std::atomic<bool> keyboardTaken{false};
    std::atomic<int> checks{0};
};

}  // namespace tekstush
