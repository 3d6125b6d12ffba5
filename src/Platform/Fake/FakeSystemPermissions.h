#pragma once

#include "Platform/SystemPermissions.h"

namespace tekstush {

// Answers what the test sets and counts the requests.
class FakeSystemPermissions final : public SystemPermissions {
public:
    bool accessibility = false;
    bool inputMonitoring = false;
    bool screenRecording = false;
    std::optional<std::string> requirement;
    Result<void> resetResult;
    Result<void> relauncherResult;
    int requests = 0;
    int resets = 0;
    int relaunches = 0;
    std::string lastResetIdentifier;

    bool isAccessibilityTrusted() override { return accessibility; }
    bool isInputMonitoringGranted() override { return inputMonitoring; }
    bool isScreenRecordingGranted() override { return screenRecording; }
    void requestAccessibility() override { ++requests; }
    std::optional<std::string> currentRequirement() override { return requirement; }
    Result<void> resetAccessibility(const std::string& bundleIdentifier) override {
        ++resets;
        lastResetIdentifier = bundleIdentifier;
        return resetResult;
    }
    Result<void> startRelauncher() override {
        ++relaunches;
        return relauncherResult;
    }
};

}  // namespace tekstush
