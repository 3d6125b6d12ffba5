/*
 * Tasks from any thread are stored under a mutex, and queued Qt calls bring control to this
 * object's thread, where they run. Delayed tasks wait in a map by id while a timer runs; whoever
 * removes the entry first, the timer or a cancel, decides whether the task runs.
 */
#include "Platform/Linux/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace tekstush {

QtMainQueue::QtMainQueue() = default;

void QtMainQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(task));
    }
    QMetaObject::invokeMethod(
        this, [this] { runNext(); }, Qt::QueuedConnection);
}

// Each post queues one such call and each call takes one task from the front, so tasks run in
// posting order.
void QtMainQueue::runNext() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) return;
        task = std::move(waiting_.front());
        waiting_.pop_front();
    }
    // Run with the mutex released, so a task may itself post or cancel.
    task();
}

TaskID QtMainQueue::postAfter(double seconds, Task task) {
    TaskID id;
    {
        std::lock_guard lock(mutex_);
        id = nextID_++;
        delayed_.emplace(id, std::move(task));
    }
    // Rounded up so that a task never runs early: 0.0101 s becomes 11 ms. Negative delays become
    // 0.
    const int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0));
    // Timers belong to the main thread; posting from elsewhere hops there first.
    QMetaObject::invokeMethod(
        this, [this, id, ms] { startTimer(id, ms); }, Qt::QueuedConnection);
    return id;
}

void QtMainQueue::startTimer(TaskID id, int milliseconds) {
    {
        std::lock_guard lock(mutex_);
        if (!delayed_.contains(id)) return;  // cancelled before it was armed
    }
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, timer] {
        Task task;
        {
            std::lock_guard lock(mutex_);
            auto it = delayed_.find(id);
            if (it != delayed_.end()) {
                task = std::move(it->second);
                delayed_.erase(it);
            }
            // Forgotten before the timer is deleted, so a later cancel cannot find a dangling
            // pointer.
            timers_.erase(id);
        }
        timer->deleteLater();
        if (task) task();
    });
    {
        std::lock_guard lock(mutex_);
        timers_[id] = timer;
    }
    timer->start(milliseconds);
}

void QtMainQueue::cancel(TaskID id) {
    QTimer* timer = nullptr;
    {
        std::lock_guard lock(mutex_);
        delayed_.erase(id);
        if (auto it = timers_.find(id); it != timers_.end()) {
            timer = it->second;
            timers_.erase(it);
        }
    }
    // A QTimer may be stopped only from its own thread.
    if (timer && isCurrent()) {
        timer->stop();
        timer->deleteLater();
    }
    // A timer cancelled from another thread fires once and finds no task.
}

bool QtMainQueue::isCurrent() const {
    return QThread::currentThread() == thread();
}

}  // namespace tekstush
