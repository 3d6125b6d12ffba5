#pragma once

#include "Platform/Workspace.h"

namespace tekstush {

// A scripted workspace: tests set the frontmost application; observers hear it at once.
class FakeWorkspace final : public Workspace {
public:
    explicit FakeWorkspace(std::int32_t ownPid = 4242) : ownPid_(ownPid) {}

    void setFrontmost(std::optional<RunningApplication> application);
    void setRunning(std::vector<RunningApplication> applications) { running_ = std::move(applications); }
    // Processes without a window, found only by their identifier.
    void setWindowless(std::vector<RunningApplication> applications) { windowless_ = std::move(applications); }

    std::optional<RunningApplication> frontmostApplication() override { return frontmost_; }
    std::vector<RunningApplication> runningApplications() override { return running_; }
    std::optional<RunningApplication> applicationForProcess(std::int32_t pid) override {
        for (const auto* list : {&running_, &windowless_})
            for (const auto& application : *list)
                if (application.processIdentifier == pid) return application;
        return std::nullopt;
    }
    std::optional<std::uint64_t> focusedWindow() override { return focusedWindow_; }
    void setFocusedWindow(std::optional<std::uint64_t> window) { focusedWindow_ = window; }
    std::int32_t ownProcessIdentifier() const override { return ownPid_; }
    std::shared_ptr<void> observeActivation(ActivationHandler onChange) override;

private:
    std::int32_t ownPid_;
    std::optional<RunningApplication> frontmost_;
    std::optional<std::uint64_t> focusedWindow_;
    std::vector<RunningApplication> running_;
    std::vector<RunningApplication> windowless_;
    std::vector<std::weak_ptr<ActivationHandler>> observers_;
};

}  // namespace tekstush
