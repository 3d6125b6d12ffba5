#pragma once
// Thread contracts the compiler checks. Clang's thread-safety analysis (-Wthread-safety, an error in the
// clang build) proves that a member marked GUARDED_BY(m) is touched only with `m` held and that a method
// marked REQUIRES(m) is called only so. libstdc++'s mutexes carry no annotations, hence `Mutex` and
// `MutexLock` here. Other compilers see plain mutexes.
//
// Which thread or queue a method runs on is checked at run time instead: `expectOnQueue` (debug builds).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <source_location>

#if defined(__clang__)
#define TEKSTUSH_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TEKSTUSH_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TEKSTUSH_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TEKSTUSH_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TEKSTUSH_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) TEKSTUSH_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) TEKSTUSH_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) TEKSTUSH_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) TEKSTUSH_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) TEKSTUSH_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TEKSTUSH_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) TEKSTUSH_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) TEKSTUSH_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) TEKSTUSH_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) TEKSTUSH_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS TEKSTUSH_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace tekstush {

class TaskQueue;

template <class Native>
class CAPABILITY("mutex") BasicMutex {
public:
    void lock() ACQUIRE() { native_.lock(); }
    void unlock() RELEASE() { native_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return native_.try_lock(); }
    // Tells the analysis what it cannot see: code that runs with the mutex held, such as a condition
    // variable's predicate.
    void assertHeld() const ASSERT_CAPABILITY(this) {}
    Native& native() RETURN_CAPABILITY(this) { return native_; }

private:
    Native native_;
};

using Mutex = BasicMutex<std::mutex>;
using RecursiveMutex = BasicMutex<std::recursive_mutex>;

// Holds a mutex for its scope; it may let go early and take it again.
template <class Native>
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(BasicMutex<Native>& mutex) ACQUIRE(mutex) : lock_(mutex.native()) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() ACQUIRE() { lock_.lock(); }
    void unlock() RELEASE() { lock_.unlock(); }

    // Waits on `signal` until `ready` holds; `ready` runs with the mutex held.
    template <class Predicate>
    void wait(std::condition_variable& signal, Predicate ready) {
        signal.wait(lock_, std::move(ready));
    }
    template <class Rep, class Period, class Predicate>
    bool waitFor(std::condition_variable& signal, std::chrono::duration<Rep, Period> limit, Predicate ready) {
        return signal.wait_for(lock_, limit, std::move(ready));
    }
    template <class ClockType, class Duration, class Predicate>
    bool waitUntil(std::condition_variable& signal, std::chrono::time_point<ClockType, Duration> deadline,
                   Predicate ready) {
        return signal.wait_until(lock_, deadline, std::move(ready));
    }
    // For the few interfaces that take the standard lock itself.
    std::unique_lock<Native>& native() { return lock_; }

private:
    std::unique_lock<Native> lock_;
};

template <class Native>
MutexLock(BasicMutex<Native>&) -> MutexLock<Native>;

// Debug builds end the program, naming the caller, when it does not run on `queue`; release builds
// check nothing.
#ifdef NDEBUG
inline void expectOnQueue(const TaskQueue&, std::source_location = std::source_location::current()) {}
inline void expectOnThread(bool, std::source_location = std::source_location::current()) {}
#else
void expectOnQueue(const TaskQueue& queue, std::source_location caller = std::source_location::current());
// The same for a thread that is no queue (a connection's reader): `onIt` says whether the caller is.
void expectOnThread(bool onIt, std::source_location caller = std::source_location::current());
#endif

}  // namespace tekstush
