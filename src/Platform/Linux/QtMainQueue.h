#pragma once
// The main queue on the Qt event loop.

#include "Core/Foundation/Queue.h"

#include <QObject>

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
    void startTimer(TaskID id, int milliseconds);
    std::mutex mutex_;
    std::map<TaskID, Task> delayed_;
    std::map<TaskID, QTimer*> timers_;
    TaskID nextID_ = 1;
};

}  // namespace tekstush
