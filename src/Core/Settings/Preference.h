#pragma once
// An observable preference written through to the defaults at every assignment. Observers hear only of
// real changes; the defaults get every assignment, also of the value already held.

#include "Core/Foundation/Observation.h"

#include <functional>
#include <utility>

namespace tekstush {

template <class T>
class Preference {
public:
    struct Initial {
        T value;
        std::function<void(const T&)> write;
    };

    explicit Preference(Initial initial) : value_(std::move(initial.value)), write_(std::move(initial.write)) {}

    const T& get() const { return value_.get(); }
    const T& operator()() const { return get(); }
    const T& peek() const { return value_.peek(); }

    // Stores and writes `value` unchanged (no clamping); returns whether it differed.
    bool set(T value) {
        write_(value);
        return value_.set(std::move(value));
    }

    template <class F>
    bool modify(F&& change) {
        T copy = value_.peek();
        change(copy);
        return set(std::move(copy));
    }

private:
    Observed<T> value_;
    std::function<void(const T&)> write_;
};

}  // namespace tekstush
