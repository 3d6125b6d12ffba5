/*
 * Follows one selection until it is deleted, altered in another way or timed out, and reports only
 * a deletion. The public calls post to queue_, the only place where session_ and pendingField_ are
 * touched, and a new start first clears both. With a known range, start goes straight to a
 * Session, whose notifications lead to evaluate. Without one, startWhenFieldAppears polls the
 * focused field until decide reports, gives up or supplies the range for beginSession. Results
 * leave through report on the main queue.
 */
#include "Core/Selection/SelectionDeletionWatcher.h"

#include "Core/Foundation/Log.h"

namespace tekstush {

namespace {
constexpr double watcherMessagingTimeout = 0.2;
}

std::shared_ptr<SelectionDeletionWatcher> SelectionDeletionWatcher::make(std::shared_ptr<Accessibility> ax,
                                                                         std::shared_ptr<TaskQueue> queue,
                                                                         std::shared_ptr<TaskQueue> main,
                                                                         std::shared_ptr<Clock> clock) {
    return std::shared_ptr<SelectionDeletionWatcher>(
        new SelectionDeletionWatcher(std::move(ax), std::move(queue), std::move(main), std::move(clock)));
}

SelectionDeletionWatcher::SelectionDeletionWatcher(std::shared_ptr<Accessibility> ax, std::shared_ptr<TaskQueue> queue,
                                                   std::shared_ptr<TaskQueue> main, std::shared_ptr<Clock> clock)
    : ax_(std::move(ax)), queue_(std::move(queue)), main_(std::move(main)), clock_(std::move(clock)) {}

// The watcher owns its queue: its tasks hold it weakly, or a task its queue never ran would keep both alive
// for good. A watcher gone has nothing left to watch or stop.
void SelectionDeletionWatcher::start(DeletionWatch watch, OnDeletion onDeletion) {
    queue_->post([weak = weak_from_this(), watch, onDeletion = std::move(onDeletion)] {
        const auto self = weak.lock();
        if (!self) return;
        // The previous watch ends here even when no focused element is found below and no new
        // session begins.
        self->stopAll();
        const auto app = self->ax_->application(watch.pid, watcherMessagingTimeout);
        const auto element = app ? self->ax_->focusedElement(*app) : std::nullopt;
        if (element) self->beginSession(watch, *element, onDeletion);
    });
}

void SelectionDeletionWatcher::startWhenFieldAppears(PendingFieldWatch watch, OnDeletion onDeletion) {
    queue_->post([weak = weak_from_this(), watch = std::move(watch), onDeletion = std::move(onDeletion)] {
        const auto self = weak.lock();
        if (!self) return;
        self->stopAll();
        // The deadline is set once and polls don't extend it: with a start at uptime 10, the first
        // poll at 13 or later that still has to wait ends the watch.
        self->pendingField_ = PendingField{watch, onDeletion, self->clock_->uptime() + pendingFieldTime, std::nullopt};
        self->pollPendingField();
    });
}

void SelectionDeletionWatcher::deleteKeyPressed() {
    queue_->post([weak = weak_from_this()] {
        const auto self = weak.lock();
        // Only the time is noted, and the next poll acts on it. A running session ignores the key,
        // since evaluate judges by the range and count.
        if (self && self->pendingField_) self->pendingField_->deleteKeyPressedAt = self->clock_->uptime();
    });
}

void SelectionDeletionWatcher::stop() {
    queue_->post([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->stopAll();
    });
}

void SelectionDeletionWatcher::stopAll() {
    pendingField_.reset();
    stopSession();
}

void SelectionDeletionWatcher::stopSession() {
    session_.reset();
}

void SelectionDeletionWatcher::beginSession(const DeletionWatch& watch, const AXElement& element,
                                            OnDeletion onDeletion) {
    std::weak_ptr<SelectionDeletionWatcher> weak = shared_from_this();
    auto observation = ax_->observe(element, [weak](AXNotification) {
        // Each change judges the field a moment later, once the application has settled.
        if (auto self = weak.lock())
            self->queue_->postAfter(evaluationDelay, [weak] {
                if (auto self = weak.lock()) self->evaluate();
            });
    });
    // Without notifications nothing would call evaluate again after the first look, so no session
    // is kept.
    if (!observation) {
        Log::reader.debug("Deletion watch: the focused element doesn't post notifications");
        return;
    }
    session_ = Session{watch, element, std::move(observation), std::move(onDeletion)};
    // A deletion made before the observation began is still seen.
    evaluate();
    // The limit counts from the start of the session, and changes in the field don't renew it.
    // Comparing the watch keeps an old timer from ending a later session that has a different one.
    queue_->postAfter(observationLimit, [weak, watch] {
        auto self = weak.lock();
        if (self && self->session_ && self->session_->watch == watch) self->stopSession();
    });
}

void SelectionDeletionWatcher::evaluate() {
    if (!session_) return;
    // The range and the count are separate calls into the application: an edit it makes between them (a
    // loaded machine widens the gap) mixes the selection before it with the count after it, which reads as
    // another edit. The count is read on both sides of the range; when they differ, the edit's own
    // notification has the field judged again once it is whole.
    const auto countBefore = ax_->characterCount(session_->element);
    const auto range = ax_->selectedRange(session_->element);
    const auto count = ax_->characterCount(session_->element);
    // One failed reading ends the session, unlike differing counts, which only skip this round.
    if (!countBefore || !range || !count) {
        stopSession();
        return;
    }
    if (*count != *countBefore) return;
    switch (session_->watch.edit(range->location, range->length, *count)) {
        case DeletionWatch::Edit::unchanged:
            // The only verdict that keeps the session, so a notification that altered neither
            // range nor count leaves the field watched.
            return;
        case DeletionWatch::Edit::otherEdit:
            stopSession();
            return;
        case DeletionWatch::Edit::deleted: {
            // Moved out first, because stopSession destroys the session while report still needs
            // its generation and callback.
            auto session = std::move(*session_);
            stopSession();
            report(session.watch.generation, session.onDeletion);
            return;
        }
    }
}

// Returns the element along with the reading, so that beginSession observes the same field that
// was judged. Only a missing application or focused element gives nullopt, which decide treats as
// a reason to wait. A failed range or editable reading still yields a snapshot, and that makes
// decide give up.
std::optional<std::pair<AXElement, FieldSnapshot>> SelectionDeletionWatcher::focusedField(std::int32_t pid) {
    const auto app = ax_->application(pid, watcherMessagingTimeout);
    if (!app) return std::nullopt;
    const auto element = ax_->focusedElement(*app);
    if (!element) return std::nullopt;
    FieldSnapshot field;
    if (const auto range = ax_->selectedRange(*element)) {
        field.selectedLocation = range->location;
        field.selectedLength = range->length;
    }
    field.isEditable = ax_->isEditable(*element).value_or(false);
    field.selectedText = ax_->selectedText(*element);
    field.characterCount = ax_->characterCount(*element);
    return std::pair{*element, field};
}

void SelectionDeletionWatcher::pollPendingField() {
    if (!pendingField_) return;
    const double now = clock_->uptime();
    const auto pressedAt = pendingField_->deleteKeyPressedAt;
    // Right after Delete the application may not have applied it yet.
    std::optional<std::pair<AXElement, FieldSnapshot>> found;
    // With Delete noted at 10.00, a poll at 10.05 is within the 0.08 settle time: found stays
    // empty and decide answers keepWaiting. The next poll, at about 10.15, reads the field.
    if (!(pressedAt && now - *pressedAt < deleteKeySettle)) found = focusedField(pendingField_->watch.pid);
    const auto decision =
        pendingField_->watch.decide(found ? std::optional(found->second) : std::nullopt, pressedAt.has_value());
    using K = PendingFieldWatch::Decision::Kind;
    switch (decision.kind) {
        case K::keepWaiting:
            if (now < pendingField_->deadline) {
                std::weak_ptr<SelectionDeletionWatcher> weak = shared_from_this();
                queue_->postAfter(pollInterval, [weak, watch = pendingField_->watch] {
                    auto self = weak.lock();
                    // A poll left over from an earlier start finds a different watch, or none, and
                    // ends there instead of running beside the new one.
                    if (self && self->pendingField_ && self->pendingField_->watch == watch) self->pollPendingField();
                });
            } else {
                Log::reader.debug("Deletion watch: the field never appeared in Accessibility");
                pendingField_.reset();
            }
            return;
        case K::deleted: {
            auto pending = std::move(*pendingField_);
            pendingField_.reset();
            report(pending.watch.generation, pending.onDeletion);
            return;
        }
        case K::giveUp:
            pendingField_.reset();
            return;
        case K::observe: {
            auto onDeletion = std::move(pendingField_->onDeletion);
            // Cleared before the session begins, so the two are never active together. found has a
            // value here, because decide answers observe only for a field it was given.
            pendingField_.reset();
            beginSession(*decision.watch, found->first, std::move(onDeletion));
            return;
        }
    }
}

void SelectionDeletionWatcher::report(std::uint64_t generation, const OnDeletion& onDeletion) {
    // The task copies what it needs and doesn't hold the watcher, so a stop() after this point no
    // longer withdraws the report. The generation tells the receiver which selection it concerns.
    main_->post([onDeletion, generation] {
        if (onDeletion) onDeletion(generation);
    });
}

}  // namespace tekstush
