/*
 * Sends each log line to one replaceable, process-wide sink and supplies sinks that write to
 * stderr, keep entries in memory, or queue them for a thread of their own. Logger formats the
 * message, takes a reference to the current sink and calls it on the caller's thread.
 * QueuedLogSink only appends under its mutex; its thread takes the waiting lines in batches and
 * passes them to the target unlocked. One condition variable serves both ways: it wakes the thread
 * for new lines or stopping, and the destructor when a batch is done.
 */
#include "Core/Foundation/Log.h"

#include "Core/Foundation/ThreadName.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <thread>
#include <utility>

namespace tekstush {
namespace {

std::mutex sinkMutex;
// Built on first use, so logging during static initialisation elsewhere finds a sink. Callers hold
// sinkMutex.
std::shared_ptr<LogSink>& sinkSlot() {
    static std::shared_ptr<LogSink> sink = std::make_shared<StderrLogSink>();
    return sink;
}

std::shared_ptr<LogSink> currentSink() {
    std::lock_guard lock(sinkMutex);
    // A counted copy: the write then runs without sinkMutex, and a sink replaced meanwhile lives
    // until that write returns.
    return sinkSlot();
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::notice:
            return "notice";
        case LogLevel::error:
            return "error";
        case LogLevel::fault:
            return "fault";
    }
    return "";
}

}  // namespace

void StderrLogSink::write(std::string_view category, LogLevel level, std::string_view message) {
    std::string line = fmt::format("[{}:{}] {}: {}\n", Logger::subsystem, category, levelName(level), message);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void CapturingLogSink::write(std::string_view category, LogLevel level, std::string_view message) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::string(category), level, std::string(message)});
}

std::vector<CapturingLogSink::Entry> CapturingLogSink::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool CapturingLogSink::contains(std::string_view messagePart) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.message.find(messagePart) != std::string::npos) return true;
    return false;
}

struct QueuedLogSink::State {
    std::shared_ptr<LogSink> target;
    std::size_t capacity = defaultCapacity;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<CapturingLogSink::Entry> waiting;
    std::size_t dropped = 0;
    // True while a batch is out of waiting but not yet written, so an empty queue alone does not
    // mean all is written.
    bool writing = false;
    bool stopping = false;
    std::thread thread;
};

QueuedLogSink::QueuedLogSink(std::shared_ptr<LogSink> target, std::size_t capacity)
    : state_(std::make_shared<State>()) {
    state_->target = std::move(target);
    // A capacity of 0 would drop every line.
    state_->capacity = std::max<std::size_t>(capacity, 1);
    // The thread holds its own reference, so the state outlives the sink if the destructor
    // detaches.
    state_->thread = std::thread([state = state_] { run(*state); });
}

QueuedLogSink::~QueuedLogSink() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
    const bool written = state_->changed.wait_for(lock, std::chrono::seconds(1),
                                                  [this] { return state_->waiting.empty() && !state_->writing; });
    // The thread needs this mutex to see stopping and return, so joining with it held would
    // deadlock.
    lock.unlock();
    // A target that stays stuck keeps its thread, which owns what it needs and ends once the target lets it go.
    if (written)
        state_->thread.join();
    else
        state_->thread.detach();
}

void QueuedLogSink::write(std::string_view category, LogLevel level, std::string_view message) {
    std::lock_guard lock(state_->mutex);
    auto& waiting = state_->waiting;
    if (waiting.size() >= state_->capacity) {
        ++state_->dropped;
        return;
    }
    // If three lines were dropped while the queue was full, the next accepted line is preceded by
    // a notice saying 3, and the count restarts at 0.
    if (const std::size_t dropped = std::exchange(state_->dropped, 0))
        waiting.push_back({"app", LogLevel::notice,
                           fmt::format("{} log messages were dropped: the log was not read in time", dropped)});
    waiting.push_back({std::string(category), level, std::string(message)});
    state_->changed.notify_all();
}

void QueuedLogSink::run(State& state) {
    nameCurrentThread("tekstush-log");
    std::unique_lock lock(state.mutex);
    for (;;) {
        state.changed.wait(lock, [&] { return state.stopping || !state.waiting.empty(); });
        // Empty here means stopping, so the thread ends only after the waiting lines are written.
        if (state.waiting.empty()) return;
        std::deque<CapturingLogSink::Entry> batch;
        batch.swap(state.waiting);
        state.writing = true;
        lock.unlock();
        for (const auto& entry : batch) state.target->write(entry.category, entry.level, entry.message);
        lock.lock();
        state.writing = false;
        state.changed.notify_all();
    }
}

void setLogSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinkMutex);
    sinkSlot() = sink ? std::move(sink) : std::make_shared<StderrLogSink>();
}

void Logger::log(LogLevel level, std::string_view message) const {
    currentSink()->write(category_, level, message);
}

void Logger::vlog(LogLevel level, fmt::string_view format, fmt::format_args args) const {
    log(level, fmt::vformat(format, args));
}

}  // namespace tekstush
