#include "Core/Foundation/Queue.h"

#include <pthread.h>
#include <chrono>
#include <future>

namespace tekstush {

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

// MARK: SerialQueue

namespace {
thread_local const SerialQueue* currentSerialQueue = nullptr;

double monotonicNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), threadName(label_).c_str());
}

// Thread names are limited to 15 bytes; the tail of the label is the telling part.
std::string SerialQueue::threadName(std::string_view label) {
    return std::string(label.size() > 15 ? label.substr(label.size() - 15) : label);
}

SerialQueue::~SerialQueue() {
    stop_.request_stop();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        delayed_.clear();
    }
    wake_.notify_all();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void SerialQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        ready_.push_back({nextID_++, std::move(task)});
    }
    wake_.notify_one();
}

TaskID SerialQueue::postAfter(double seconds, Task task) {
    TaskID id;
    {
        std::lock_guard lock(mutex_);
        id = nextID_++;
        if (stopping_) return id;
        delayed_.emplace(monotonicNow() + std::max(0.0, seconds), Entry{id, std::move(task)});
    }
    wake_.notify_one();
    return id;
}

void SerialQueue::cancel(TaskID id) {
    std::lock_guard lock(mutex_);
    std::erase_if(delayed_, [id](const auto& item) { return item.second.id == id; });
    std::erase_if(ready_, [id](const Entry& e) { return e.id == id; });
}

bool SerialQueue::isCurrent() const {
    return currentSerialQueue == this;
}

void SerialQueue::run() {
    currentSerialQueue = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        const double now = monotonicNow();
        while (!delayed_.empty() && delayed_.begin()->first <= now) {
            ready_.push_back(std::move(delayed_.begin()->second));
            delayed_.erase(delayed_.begin());
        }
        if (!ready_.empty()) {
            Entry entry = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            entry.task();
            entry.task = nullptr;  // captured state dies off the lock
            lock.lock();
            continue;
        }
        if (stopping_) return;
        if (delayed_.empty())
            wake_.wait(lock);
        else
            wake_.wait_for(lock, std::chrono::duration<double>(delayed_.begin()->first - now));
    }
}

// MARK: ManualQueue

ManualQueue::ManualQueue(FakeClock* clock) : clock_(clock), owner_(std::this_thread::get_id()) {}

void ManualQueue::post(Task task) {
    postAfter(0, std::move(task));
}

TaskID ManualQueue::postAfter(double seconds, Task task) {
    std::lock_guard lock(mutex_);
    TaskID id = nextID_++;
    tasks_.emplace(Key{now_ + std::max(0.0, seconds), sequence_++}, Entry{id, std::move(task)});
    return id;
}

void ManualQueue::cancel(TaskID id) {
    std::lock_guard lock(mutex_);
    std::erase_if(tasks_, [id](const auto& item) { return item.second.id == id; });
}

bool ManualQueue::isCurrent() const {
    return std::this_thread::get_id() == owner_;
}

bool ManualQueue::runNextDueBy(double deadline) {
    Entry entry;
    double moveTo;
    {
        std::lock_guard lock(mutex_);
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

std::size_t ManualQueue::advance(double seconds) {
    const double target = now() + seconds;
    std::size_t count = 0;
    while (runNextDueBy(target)) ++count;
    std::lock_guard lock(mutex_);
    if (clock_) clock_->advance(target - now_);
    now_ = target;
    return count;
}

double ManualQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t ManualQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace tekstush
