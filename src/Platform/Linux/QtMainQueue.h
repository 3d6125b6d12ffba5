#pragma once
// The main queue on the Qt event loop.

#include "Core/Foundation/Queue.h"

#include <QObject>

#include <deque>
#include <map>
#include <mutex>

class QTimer;

namespace tekstush {

class QtMainQueue final : public QObject, public TaskQueue {
public:
    // Create on the main thread, after QApplication.
    QtMainQueue();
    void post(Task task) override;
    TaskID postAfter(double seconds, Task task) override;
    void cancel(TaskID id) override;
    bool isCurrent() const override;

private:
    void runNext();
    void startTimer(TaskID id, int milliseconds);
    std::mutex mutex_;
    // The tasks wait here, not in Qt's events: a task left when the application ends is let go by the queue,
    // never inside Qt's clean-up of its event list, where letting go of a Qt object deadlocks.
    std::deque<Task> waiting_;
    std::map<TaskID, Task> delayed_;
    std::map<TaskID, QTimer*> timers_;
    TaskID nextID_ = 1;
};

}  // namespace tekstush
