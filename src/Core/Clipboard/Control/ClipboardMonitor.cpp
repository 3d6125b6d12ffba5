#include "Core/Clipboard/Control/ClipboardMonitor.h"

#include "Core/Foundation/Log.h"

namespace tekstush {

std::shared_ptr<ClipboardMonitor> ClipboardMonitor::create(std::shared_ptr<PasteboardService> pasteboard,
                                                           std::shared_ptr<Workspace> workspace,
                                                           std::shared_ptr<TaskQueue> main) {
    return std::shared_ptr<ClipboardMonitor>(new ClipboardMonitor(std::move(pasteboard), std::move(workspace), std::move(main)));
}

ClipboardMonitor::ClipboardMonitor(std::shared_ptr<PasteboardService> pasteboard, std::shared_ptr<Workspace> workspace,
                                   std::shared_ptr<TaskQueue> main)
    : pasteboard_(std::move(pasteboard)), workspace_(std::move(workspace)), main_(std::move(main)) {
    lastChangeCount_ = pasteboard_->changeCount();
}

ClipboardMonitor::~ClipboardMonitor() { stop(); }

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

void ClipboardMonitor::schedule() {
    timer_ = main_->postAfter(interval, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || !self->timer_) return;
        self->schedule();
        self->poll();
    });
}

void ClipboardMonitor::poll() {
    const auto count = pasteboard_->changeCount();
    if (count == lastChangeCount_) return;
    // Someone of ours holds the clipboard: look again once it is given back.
    if (pasteboard_->isSuppressed()) return;
    lastChangeCount_ = count;
    if (count <= pasteboard_->watermark()) return;
    auto candidate = pasteboard_->historyCandidate();
    if (!candidate) return;
    if (onCopy) onCopy(*candidate, count, applicationForChange());
}

std::optional<RunningApplication> ClipboardMonitor::applicationForChange() {
    if (!workspace_) return std::nullopt;
    if (const auto owner = pasteboard_->ownerProcessIdentifier(); owner && !workspace_->isOwnProcess(*owner))
        for (auto& application : workspace_->runningApplications())
            if (application.processIdentifier == *owner) return application;
    return workspace_->frontmostApplication();
}

}  // namespace tekstush
