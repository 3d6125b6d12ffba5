#pragma once
// Where work runs: the main queue (the event loop), named serial queues, and a manual queue with
// virtual time for tests.

#include "Core/Foundation/ThreadSafety.h"
#include "Core/Foundation/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace tekstush {

using Task = std::function<void()>;
using TaskID = std::uint64_t;

class TaskQueue {
public:
    virtual ~TaskQueue() = default;
    // Safe from any thread; tasks run in the order posted.
    virtual void post(Task task) = 0;
    // Runs `task` after `seconds` unless cancelled first.
    virtual TaskID postAfter(double seconds, Task task) = 0;
    // Cancelling a task that ran or was cancelled already does nothing.
    virtual void cancel(TaskID id) = 0;
    // Whether the caller is running on this queue.
    virtual bool isCurrent() const = 0;
    // Runs `task` on the queue and waits for it; runs it at once when called on the queue itself.
    virtual void sync(const Task& task);
    // Asked once the queue is going away. Long work whose result nobody would take any more may end early
    // on it; work that saves something never checks it, and still runs.
    virtual std::stop_token stopToken() const { return {}; }
};

// The main queue is the application's event loop; a Qt implementation lives in the app.
using MainQueue = TaskQueue;

// A serial queue with one thread of its own, named by its label ("ru.tekstush.paste"). It may go away
// from one of its own tasks (the last owner let go there): its thread then finishes on its own.
class SerialQueue final : public TaskQueue {
public:
    explicit SerialQueue(std::string label);
    // Asks its work to stop, then finishes the tasks already due and drops delayed ones.
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(Task task) override;
    TaskID postAfter(double seconds, Task task) override;
    void cancel(TaskID id) override;
    bool isCurrent() const override;
    std::stop_token stopToken() const override;
    const std::string& label() const { return label_; }
    // The name its thread carries: the tail of the label, as long as a thread name may be.
    static std::string threadName(std::string_view label);

private:
    // Shared with the thread, which can outlive the queue.
    struct State;
    static void run(State& state);

    std::string label_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Runs nothing by itself: tests drive it. Time is virtual and moves only by advance(); an attached
// FakeClock moves with it. Tasks may be posted from any thread; they run on the thread that drives.
class ManualQueue final : public TaskQueue {
public:
    explicit ManualQueue(FakeClock* clock = nullptr);

    void post(Task task) override;
    TaskID postAfter(double seconds, Task task) override;
    void cancel(TaskID id) override;
    // The driving thread counts as the queue: tests call into Core from there.
    bool isCurrent() const override;
    void sync(const Task& task) override { task(); }
    std::stop_token stopToken() const override { return stop_.get_token(); }
    // What a serial queue does as it goes away, without going: its stop token is asked.
    void requestStop() { stop_.request_stop(); }

    // Runs every task due now, including tasks they post for now. Returns how many ran.
    std::size_t runUntilIdle();
    // Moves time forward, running due tasks in deadline order (ties in posting order) at their deadline.
    std::size_t advance(double seconds);
    double now() const;
    std::size_t pendingCount() const;

private:
    bool runNextDueBy(double deadline);

    struct Key {
        double deadline;
        std::uint64_t sequence;
        auto operator<=>(const Key&) const = default;
    };
    struct Entry {
        TaskID id;
        Task task;
    };
    mutable Mutex mutex_;  // tasks come from any thread
    std::map<Key, Entry> tasks_ GUARDED_BY(mutex_);
    double now_ GUARDED_BY(mutex_) = 0;
    std::uint64_t sequence_ GUARDED_BY(mutex_) = 0;
    TaskID nextID_ GUARDED_BY(mutex_) = 1;
    FakeClock* clock_;
    std::thread::id owner_;
    std::stop_source stop_;
};

}  // namespace tekstush
