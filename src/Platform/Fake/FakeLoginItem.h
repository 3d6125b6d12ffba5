#pragma once

#include "Platform/LoginItem.h"

#include <optional>
#include <vector>

namespace tekstush {

// A status in memory; the next change can be made to fail.
class FakeLoginItem final : public LoginItem {
public:
    Status status() override { return status_; }
    Result<void> setEnabled(bool enabled) override {
        calls.push_back(enabled);
        if (nextError) {
            Error error = *nextError;
            nextError.reset();
            return std::unexpected(error);
        }
        status_ = enabled ? statusWhenEnabled : Status::notRegistered;
        return {};
    }

    std::vector<bool> calls;
    std::optional<Error> nextError;
    Status statusWhenEnabled = Status::enabled;

private:
    Status status_ = Status::notRegistered;
};

}  // namespace tekstush
