/*
 * Runs posted closures one at a time, either on a thread the queue owns or on a test's thread with
 * virtual time. In the threaded queue callers put entries into a state guarded by one mutex and
 * wake the loop, which moves due delayed entries behind the ready ones and runs them. The manual
 * queue keeps one map ordered by deadline and posting sequence, and moves its time forward as it
 * takes entries out.
 */
#include "Core/Foundation/Queue.h"

#include "Core/Foundation/ThreadName.h"
#include "Core/Foundation/ThreadSafety.h"

#include <pthread.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>

namespace tekstush {

// Called on the queue itself, waiting would block the very thread that has to run the task, so it
// runs inline. Otherwise the closure can capture by reference, because this frame stays until
// `done` is set.
void TaskQueue::sync(const Task& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    post([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

#ifndef NDEBUG
void expectOnThread(bool onIt, std::source_location caller) {
    if (onIt) return;
    std::fprintf(stderr, "%s:%u: %s ran off its thread\n", caller.file_name(), unsigned(caller.line()),
                 caller.function_name());
    std::abort();
}

void expectOnQueue(const TaskQueue& queue, std::source_location caller) {
    expectOnThread(queue.isCurrent(), caller);
}
#endif

// MARK: SerialQueue

namespace {
thread_local const SerialQueue* currentSerialQueue = nullptr;

double monotonicNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

struct SerialQueue::State {
    struct Entry {
        TaskID id;
        Task task;
    };
    Mutex mutex;
    std::condition_variable wake;
    std::deque<Entry> ready GUARDED_BY(mutex);
    std::multimap<double, Entry> delayed GUARDED_BY(mutex);  // keyed by monotonic deadline
    TaskID nextID GUARDED_BY(mutex) = 1;
    bool stopping GUARDED_BY(mutex) = false;
    std::stop_source stop;
};

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {
    // The closure holds its own share of the state, while `self` is only compared as an address
    // and never dereferenced.
    thread_ = std::thread([state = state_, self = this] {
        currentSerialQueue = self;
        run(*state);
    });
    pthread_setname_np(thread_.native_handle(), threadName(label_).c_str());
}

void nameCurrentThread(std::string_view name) {
    pthread_setname_np(pthread_self(), std::string(name.substr(0, 15)).c_str());
}

// Thread names are limited to 15 bytes; the tail of the label is the telling part.
std::string SerialQueue::threadName(std::string_view label) {
    // "ru.tekstush.paste" has 17 bytes, so the first two go and ".tekstush.paste" is left.
    return std::string(label.size() > 15 ? label.substr(label.size() - 15) : label);
}

SerialQueue::~SerialQueue() {
    state_->stop.request_stop();
    {
        // `stopping` is set under the mutex, so the loop cannot miss it between its check and its
        // wait. Entries in `ready` stay and still run; later posts are dropped.
        MutexLock lock(state_->mutex);
        state_->stopping = true;
        state_->delayed.clear();
    }
    state_->wake.notify_all();
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Released by a task of its own: the thread holds the state and ends once the tasks due ran.
        currentSerialQueue = nullptr;
        thread_.detach();
    } else {
        thread_.join();
    }
}

void SerialQueue::post(Task task) {
    {
        MutexLock lock(state_->mutex);
        if (state_->stopping) return;
        state_->ready.push_back({state_->nextID++, std::move(task)});
    }
    state_->wake.notify_one();
}

TaskID SerialQueue::postAfter(double seconds, Task task) {
    TaskID id;
    {
        MutexLock lock(state_->mutex);
        id = state_->nextID++;
        if (state_->stopping) return id;
        state_->delayed.emplace(monotonicNow() + std::max(0.0, seconds), State::Entry{id, std::move(task)});
    }
    state_->wake.notify_one();
    return id;
}

// Looks in both lists, since a delayed entry may have moved to `ready` already. An entry being run
// is in neither and goes on.
void SerialQueue::cancel(TaskID id) {
    MutexLock lock(state_->mutex);
    std::erase_if(state_->delayed, [id](const auto& item) { return item.second.id == id; });
    std::erase_if(state_->ready, [id](const State::Entry& e) { return e.id == id; });
}

bool SerialQueue::isCurrent() const {
    return currentSerialQueue == this;
}

std::stop_token SerialQueue::stopToken() const {
    return state_->stop.get_token();
}

void SerialQueue::run(State& state) {
    MutexLock lock(state.mutex);
    for (;;) {
        const double now = monotonicNow();
        while (!state.delayed.empty() && state.delayed.begin()->first <= now) {
            state.ready.push_back(std::move(state.delayed.begin()->second));
            state.delayed.erase(state.delayed.begin());
        }
        if (!state.ready.empty()) {
            State::Entry entry = std::move(state.ready.front());
            state.ready.pop_front();
            // Released so that the task can post or cancel, and other callers need not wait for
            // it.
            lock.unlock();
            entry.task();
            entry.task = nullptr;  // captured state dies off the lock
            lock.lock();
            continue;
        }
        if (state.stopping) return;
        // A wake without cause does no harm, because each pass looks at everything again. With the
        // next deadline at 12.5 and now at 12.0 the wait is half a second, cut short by a post.
        if (state.delayed.empty())
            state.wake.wait(lock.native());
        else
            state.wake.wait_for(lock.native(), std::chrono::duration<double>(state.delayed.begin()->first - now));
    }
}

// MARK: ManualQueue

ManualQueue::ManualQueue(FakeClock* clock) : clock_(clock), owner_(std::this_thread::get_id()) {}

void ManualQueue::post(Task task) {
    postAfter(0, std::move(task));
}

// Equal deadlines are told apart by the sequence number, which keeps posting order; a negative
// delay counts as zero.
TaskID ManualQueue::postAfter(double seconds, Task task) {
    MutexLock lock(mutex_);
    TaskID id = nextID_++;
    tasks_.emplace(Key{now_ + std::max(0.0, seconds), sequence_++}, Entry{id, std::move(task)});
    return id;
}

void ManualQueue::cancel(TaskID id) {
    MutexLock lock(mutex_);
    std::erase_if(tasks_, [id](const auto& item) { return item.second.id == id; });
}

bool ManualQueue::isCurrent() const {
    return std::this_thread::get_id() == owner_;
}

// Takes at most one entry, moves time to its deadline, and runs it after the lock is gone so that
// it may post or read the time.
bool ManualQueue::runNextDueBy(double deadline) {
    Entry entry;
    double moveTo;
    {
        MutexLock lock(mutex_);
        if (tasks_.empty() || tasks_.begin()->first.deadline > deadline) return false;
        moveTo = std::max(now_, tasks_.begin()->first.deadline);
        entry = std::move(tasks_.begin()->second);
        tasks_.erase(tasks_.begin());
        if (clock_) clock_->advance(moveTo - now_);
        now_ = moveTo;
    }
    entry.task();
    return true;
}

std::size_t ManualQueue::runUntilIdle() {
    std::size_t count = 0;
    while (runNextDueBy(now())) ++count;
    return count;
}

// From 0 with tasks at 1 and 3, advance(2) runs the first at time 1, then moves the remaining
// second to 2 and returns 1.
std::size_t ManualQueue::advance(double seconds) {
    const double target = now() + seconds;
    std::size_t count = 0;
    while (runNextDueBy(target)) ++count;
    MutexLock lock(mutex_);
    if (clock_) clock_->advance(target - now_);
    now_ = target;
    return count;
}

double ManualQueue::now() const {
    MutexLock lock(mutex_);
    return now_;
}

std::size_t ManualQueue::pendingCount() const {
    MutexLock lock(mutex_);
    return tasks_.size();
}

}  // namespace tekstush
