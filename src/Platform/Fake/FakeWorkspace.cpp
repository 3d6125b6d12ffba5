#include "Platform/Fake/FakeWorkspace.h"

namespace tekstush {

void FakeWorkspace::setFrontmost(std::optional<RunningApplication> application) {
    if (application == frontmost_) return;
    frontmost_ = std::move(application);
    auto observers = observers_;
    for (const auto& weak : observers)
        if (const auto handler = weak.lock()) (*handler)(frontmost_);
}

std::shared_ptr<void> FakeWorkspace::observeActivation(ActivationHandler onChange) {
    auto handler = std::make_shared<ActivationHandler>(std::move(onChange));
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(handler);
    return handler;
}

}  // namespace tekstush
