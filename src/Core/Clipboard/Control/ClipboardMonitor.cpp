#include "Core/Clipboard/Control/ClipboardMonitor.h"

#include "Core/Foundation/Log.h"

namespace tekstush {

std::shared_ptr<ClipboardMonitor> ClipboardMonitor::create(std::shared_ptr<PasteboardService> pasteboard,
                                                           std::shared_ptr<Workspace> workspace,
                                                           std::shared_ptr<TaskQueue> main,
                                                           std::shared_ptr<TaskQueue> readQueue,
                                                           std::shared_ptr<Clock> clock,
                                                           PasteboardService::CandidateLimits limits) {
    return std::shared_ptr<ClipboardMonitor>(new ClipboardMonitor(
        std::move(pasteboard), std::move(workspace), std::move(main), std::move(readQueue), std::move(clock), limits));
}

ClipboardMonitor::ClipboardMonitor(std::shared_ptr<PasteboardService> pasteboard, std::shared_ptr<Workspace> workspace,
                                   std::shared_ptr<TaskQueue> main, std::shared_ptr<TaskQueue> readQueue,
                                   std::shared_ptr<Clock> clock, PasteboardService::CandidateLimits limits)
    : pasteboard_(std::move(pasteboard)),
      workspace_(std::move(workspace)),
      main_(std::move(main)),
      readQueue_(readQueue ? std::move(readQueue) : main_),
      clock_(clock ? std::move(clock) : SystemClock::shared()),
      limits_(limits) {
    lastChangeCount_ = pasteboard_->changeCount();
}

ClipboardMonitor::~ClipboardMonitor() {
    stop();
}

void ClipboardMonitor::start() {
    if (timer_) return;
    lastChangeCount_ = pasteboard_->changeCount();
    schedule();
    Log::clipboard.info("Clipboard monitor started");
}

void ClipboardMonitor::stop() {
    if (!timer_) return;
    main_->cancel(*timer_);
    timer_.reset();
}

void ClipboardMonitor::takeLastLook() {
    if (!timer_ || pasteboard_->isSuppressed()) return;
    const auto count = pasteboard_->changeCount();
    if (count == lastChangeCount_ && !reading_) return;
    lastChangeCount_ = count;
    reading_ = false;
    if (count <= pasteboard_->watermark()) return;
    auto candidate = pasteboard_->historyCandidate(limits_, allowanceFor(readBudget));
    if (!candidate || pasteboard_->changeCount() != count) return;
    if (onCopy) onCopy(std::move(*candidate), count, applicationForChange());
}

void ClipboardMonitor::schedule() {
    timer_ = main_->postAfter(interval, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || !self->timer_) return;
        self->schedule();
        self->poll();
    });
}

void ClipboardMonitor::poll() {
    // The read under way ends within its budget, or at once when the contents change: the next
    // look after it finds the newest change.
    if (reading_) return;
    // A round trip to the display server twice a second would keep it and our event thread awake: the
    // owner changes it notified are heard as they come, and one that comes just after this look is found by
    // the next.
    const auto count = pasteboard_->heardChangeCount();
    if (count == lastChangeCount_) return;
    // Someone of ours holds the clipboard: look again once it is given back.
    if (pasteboard_->isSuppressed()) return;
    lastChangeCount_ = count;
    if (count <= pasteboard_->watermark()) return;
    read(count);
}

void ClipboardMonitor::read(std::int64_t count) {
    reading_ = true;
    const double deadline = clock_->uptime() + readBudget;
    readQueue_->post([weak = weak_from_this(), main = main_, pasteboard = pasteboard_, clock = clock_, limits = limits_,
                      count, deadline] {
        // The count costs a round trip to the display server: asked at most every changeCheckInterval.
        double checked = -changeCheckInterval;
        bool moved = false;
        const auto allowance = [&] {
            const double now = clock->uptime();
            if (!moved && now - checked >= changeCheckInterval) {
                checked = now;
                moved = pasteboard->changeCount() != count;
            }
            return moved ? 0.0 : deadline - now;
        };
        auto candidate = pasteboard->historyCandidate(limits, allowance);
        // Part of a change read is no change: a transfer cut short may have left another kind to stand in.
        moved = moved || pasteboard->changeCount() != count;
        if (moved || clock->uptime() >= deadline) {
            if (!moved)
                Log::clipboard.notice("Clipboard owner did not answer within {} s; the copy is skipped", readBudget);
            candidate.reset();
        }
        main->post([weak, candidate = std::move(candidate), count]() mutable {
            if (auto self = weak.lock()) self->finishRead(std::move(candidate), count);
        });
    });
}

void ClipboardMonitor::finishRead(std::optional<HistoryCandidate> candidate, std::int64_t count) {
    reading_ = false;
    if (!timer_ || !candidate || pasteboard_->changeCount() != count) return;
    if (onCopy) onCopy(std::move(*candidate), count, applicationForChange());
}

std::optional<RunningApplication> ClipboardMonitor::applicationForChange() {
    if (!workspace_) return std::nullopt;
    // A program without a window (xclip, a script) is the copy's source, not whatever is in front.
    if (const auto owner = pasteboard_->ownerProcessIdentifier(); owner && !workspace_->isOwnProcess(*owner))
        if (auto application = workspace_->applicationForProcess(*owner)) return application;
    return workspace_->frontmostApplication();
}

}  // namespace tekstush
