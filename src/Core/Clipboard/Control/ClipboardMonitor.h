#pragma once
// Notices copies made in other applications. X11 tells of new clipboard owners, but the change count
// is what our own writes are told apart by, so the monitor looks at the count heard so far twice a second
// on the main queue and hands each foreign, recordable change to `onCopy`. The contents are read on the read
// queue, since their owner may answer slowly or never: one read at a time, with one budget for all
// of a change's transfers, dropped as soon as the contents change again.

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/System/PasteboardService.h"
#include "Platform/Workspace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tekstush {

class ClipboardMonitor : public std::enable_shared_from_this<ClipboardMonitor> {
public:
    using CopyHandler = std::function<void(HistoryCandidate, std::int64_t changeCount,
                                           const std::optional<RunningApplication>& application)>;

    static constexpr double interval = 0.5;
    // For every transfer of one change together.
    static constexpr double readBudget = 1.0;
    // How soon a read notices that the contents changed under it.
    static constexpr double changeCheckInterval = 0.02;

    // Starts with the current change count, so nothing copied before the first start is recorded.
    // Reads run on `readQueue` (a serial queue; the main queue without one) and are timed by
    // `clock` (the system's without one); `limits` are the history's.
    static std::shared_ptr<ClipboardMonitor> create(std::shared_ptr<PasteboardService> pasteboard,
                                                    std::shared_ptr<Workspace> workspace,
                                                    std::shared_ptr<TaskQueue> main,
                                                    std::shared_ptr<TaskQueue> readQueue = nullptr,
                                                    std::shared_ptr<Clock> clock = nullptr,
                                                    PasteboardService::CandidateLimits limits = {});
    ~ClipboardMonitor();

    CopyHandler onCopy;

    // Skips whatever was copied while stopped. A second start does nothing.
    void start();
    void stop();
    // While running, reads a change not handed out yet here and now, within the read budget, and hands it to
    // `onCopy`: at quit, a copy made since the last look would be lost. A read under way is read again, its
    // answer would come to a queue that no longer runs.
    void takeLastLook();
    bool isRunning() const { return timer_.has_value(); }
    bool isReading() const { return reading_; }
    std::int64_t lastChangeCount() const { return lastChangeCount_; }

    // The application a change belongs to: the clipboard owner's when X11 names it and it has a
    // window, else the one in front.
    std::optional<RunningApplication> applicationForChange();

private:
    ClipboardMonitor(std::shared_ptr<PasteboardService> pasteboard, std::shared_ptr<Workspace> workspace,
                     std::shared_ptr<TaskQueue> main, std::shared_ptr<TaskQueue> readQueue,
                     std::shared_ptr<Clock> clock, PasteboardService::CandidateLimits limits);
    void schedule();
    void poll();
    void read(std::int64_t count);
    void finishRead(std::optional<HistoryCandidate> candidate, std::int64_t count);

    std::shared_ptr<PasteboardService> pasteboard_;
    std::shared_ptr<Workspace> workspace_;
    std::shared_ptr<TaskQueue> main_;
    std::shared_ptr<TaskQueue> readQueue_;
    std::shared_ptr<Clock> clock_;
    PasteboardService::CandidateLimits limits_;
    std::optional<TaskID> timer_;
    std::int64_t lastChangeCount_ = 0;
    bool reading_ = false;
};

}  // namespace tekstush
