#pragma once
// Notices copies made in other applications. X11 tells of new clipboard owners, but the change count
// is what our own writes are told apart by, so the monitor looks at it twice a second on the main
// queue and hands each foreign, recordable change to `onCopy`.

#include "Core/Foundation/Queue.h"
#include "Core/System/PasteboardService.h"
#include "Platform/Workspace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tekstush {

class ClipboardMonitor : public std::enable_shared_from_this<ClipboardMonitor> {
public:
    using CopyHandler = std::function<void(const HistoryCandidate&, std::int64_t changeCount,
                                           const std::optional<RunningApplication>& application)>;

    static constexpr double interval = 0.5;

    // Starts with the current change count, so nothing copied before the first start is recorded.
    static std::shared_ptr<ClipboardMonitor> create(std::shared_ptr<PasteboardService> pasteboard,
                                                    std::shared_ptr<Workspace> workspace,
                                                    std::shared_ptr<TaskQueue> main);
    ~ClipboardMonitor();

    CopyHandler onCopy;

    // Skips whatever was copied while stopped. A second start does nothing.
    void start();
    void stop();
    bool isRunning() const { return timer_.has_value(); }
    std::int64_t lastChangeCount() const { return lastChangeCount_; }

    // The application a change belongs to: the clipboard owner's when X11 names it and it has a
    // window, else the one in front.
    std::optional<RunningApplication> applicationForChange();

private:
    ClipboardMonitor(std::shared_ptr<PasteboardService> pasteboard, std::shared_ptr<Workspace> workspace,
                     std::shared_ptr<TaskQueue> main);
    void schedule();
    void poll();

    std::shared_ptr<PasteboardService> pasteboard_;
    std::shared_ptr<Workspace> workspace_;
    std::shared_ptr<TaskQueue> main_;
    std::optional<TaskID> timer_;
    std::int64_t lastChangeCount_ = 0;
};

}  // namespace tekstush
