/*
 * Records which subjects a function reads and calls a handler once at the first later change of
 * any of them. withObservationTracking points a thread-local scope at its own list, access() adds
 * to it, and one shared Arming is then added to each subject read. willChange() fires the armings
 * it holds; armContinuously builds a lasting subscription by posting the reaction to a queue and
 * arming again after it.
 */
#include "Core/Foundation/Observation.h"

#include <atomic>
#include <cassert>

namespace tekstush {

struct ObservationSubject::Arming {
    // Shared by the subjects of one tracking call: the first exchange to true wins, so onChange
    // runs once even when they change on different threads.
    std::atomic<bool> fired{false};
    std::function<void()> onChange;
};

namespace {
thread_local std::vector<std::shared_ptr<ObservationSubject>>* trackingScope = nullptr;
}

void ObservationSubject::access() {
    if (!trackingScope) return;
    for (const auto& s : *trackingScope)
        if (s.get() == this) return;
    trackingScope->push_back(shared_from_this());
}

void ObservationSubject::add(const std::shared_ptr<Arming>& arming) {
    std::lock_guard lock(mutex_);
    // Armings fired through another subject are dead; drop them so a quiet subject does not pile them up.
    std::erase_if(armings_, [](const auto& a) { return a->fired.load(); });
    armings_.push_back(arming);
}

void ObservationSubject::willChange() {
    std::vector<std::shared_ptr<Arming>> armings;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but called outside it: a handler that arms this subject again
        // would otherwise lock mutex_ twice.
        armings.swap(armings_);
    }
    for (const auto& arming : armings)
        if (!arming->fired.exchange(true)) arming->onChange();
}

void withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange) {
    std::vector<std::shared_ptr<ObservationSubject>> accessed;
    auto* outer = trackingScope;
    trackingScope = &accessed;
    try {
        apply();
    } catch (...) {
        trackingScope = outer;
        throw;
    }
    trackingScope = outer;
    if (outer) outer->insert(outer->end(), accessed.begin(), accessed.end());  // nested reads count outside too
    if (accessed.empty()) return;
    auto arming = std::make_shared<ObservationSubject::Arming>();
    arming->onChange = std::move(onChange);
    for (const auto& subject : accessed) subject->add(arming);
}

namespace detail {

void armContinuously(std::weak_ptr<TaskQueue> queue, std::weak_ptr<void> owner,
                     std::shared_ptr<std::function<void()>> tracking, std::shared_ptr<std::function<void()>> onChange) {
    if (owner.expired()) return;
    withObservationTracking(*tracking, [queue, owner, tracking, onChange] {
        auto target = queue.lock();
        if (!target) return;
        // The handler fires before the new value is stored, so the reaction is posted; further
        // changes before it re-arms add no second call.
        target->post([queue, owner, tracking, onChange] {
            if (owner.expired()) return;  // the chain ends with its owner
            (*onChange)();
            armContinuously(queue, owner, tracking, onChange);
        });
    });
}

}  // namespace detail
}  // namespace tekstush
