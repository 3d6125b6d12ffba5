#pragma once

#include "Platform/Workspace.h"

namespace tekstush {

// A scripted workspace: tests set the frontmost application; observers hear it at once.
class FakeWorkspace final : public Workspace {
public:
    explicit FakeWorkspace(std::int32_t ownPid = 4242) : ownPid_(ownPid) {}

    void setFrontmost(std::optional<RunningApplication> application);
    void setRunning(std::vector<RunningApplication> applications) { running_ = std::move(applications); }

    std::optional<RunningApplication> frontmostApplication() override { return frontmost_; }
    std::vector<RunningApplication> runningApplications() override { return running_; }
    std::int32_t ownProcessIdentifier() const override { return ownPid_; }
    std::shared_ptr<void> observeActivation(ActivationHandler onChange) override;

private:
    std::int32_t ownPid_;
    std::optional<RunningApplication> frontmost_;
    std::vector<RunningApplication> running_;
    std::vector<std::weak_ptr<ActivationHandler>> observers_;
};

}  // namespace tekstush
