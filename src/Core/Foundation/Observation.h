#pragma once
// Observable values and continuous observation.
//
// A read of an `Observed<T>` inside `withObservationTracking` adds that value to the watched set; the first
// later change of any value in the set calls the change handler once, in the writer's call, before the new
// value is stored. `observeContinuously` turns that into a subscription that re-arms after each change and
// reacts on the main queue, once per burst of changes, for as long as its owner lives.

#include "Core/Foundation/Queue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tekstush {

class ObservationSubject : public std::enable_shared_from_this<ObservationSubject> {
public:
    void access();
    void willChange();

private:
    friend void withObservationTracking(const std::function<void()>&, std::function<void()>);
    struct Arming;
    void add(const std::shared_ptr<Arming>& arming);
    std::mutex mutex_;
    std::vector<std::shared_ptr<Arming>> armings_;
};

template <class T>
class Observed {
public:
    Observed() : subject_(std::make_shared<ObservationSubject>()) {}
    explicit Observed(T initial) : value_(std::move(initial)), subject_(std::make_shared<ObservationSubject>()) {}
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;

    // Reads, and registers the read with a tracking scope.
    const T& get() const {
        subject_->access();
        return value_;
    }
    const T& operator()() const { return get(); }
    // Reads without registering.
    const T& peek() const { return value_; }

    // Stores `value`; observers hear of it only when it differs from the stored value. Returns whether it did.
    bool set(T value) {
        if (value_ == value) {
            value_ = std::move(value);
            return false;
        }
        subject_->willChange();
        value_ = std::move(value);
        return true;
    }

    // Changes the value in place, for containers; observers hear of it when the result differs.
    template <class F>
    bool modify(F&& change) {
        T copy = value_;
        change(copy);
        return set(std::move(copy));
    }

    // Changes a large value in place without copying it: for callers that change it only when there is a
    // real change to report, so observers always hear of it.
    template <class F>
    void mutate(F&& change) {
        subject_->willChange();
        change(value_);
    }

private:
    T value_{};
    std::shared_ptr<ObservationSubject> subject_;
};

// Runs `apply`; the first later change of any observed value it read calls `onChange`, once.
void withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange);

namespace detail {
void armContinuously(std::weak_ptr<TaskQueue> queue, std::weak_ptr<void> owner,
                     std::shared_ptr<std::function<void()>> tracking, std::shared_ptr<std::function<void()>> onChange);
}

// Re-runs `onChange(owner)` on `queue` after changes of what `tracking(owner)` reads. The subscription
// ends at the first change after `owner` is gone; callbacks never see a released owner.
template <class Owner>
void observeContinuously(const std::shared_ptr<TaskQueue>& queue, const std::shared_ptr<Owner>& owner,
                         std::function<void(Owner&)> tracking, std::function<void(Owner&)> onChange) {
    std::weak_ptr<Owner> weak = owner;
    auto track = std::make_shared<std::function<void()>>([weak, tracking = std::move(tracking)] {
        if (auto strong = weak.lock()) tracking(*strong);
    });
    auto react = std::make_shared<std::function<void()>>([weak, onChange = std::move(onChange)] {
        if (auto strong = weak.lock()) onChange(*strong);
    });
    detail::armContinuously(queue, std::weak_ptr<void>(owner), std::move(track), std::move(react));
}

}  // namespace tekstush
