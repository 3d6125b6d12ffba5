#pragma once
// The program's log: subsystem ru.tekstush.app with ten categories. Messages are fixed English
// sentences; user text is never logged.

// Only the core: format strings are checked where they are written and formatted in Log.cpp.
#include <fmt/core.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

enum class LogLevel { debug, info, notice, error, fault };

class LogSink {
public:
    virtual ~LogSink() = default;
    // Called from any thread.
    virtual void write(std::string_view category, LogLevel level, std::string_view message) = 0;
};

class StderrLogSink final : public LogSink {
public:
    void write(std::string_view category, LogLevel level, std::string_view message) override;
};

// Keeps every entry, for tests.
class CapturingLogSink final : public LogSink {
public:
    struct Entry {
        std::string category;
        LogLevel level;
        std::string message;
    };
    void write(std::string_view category, LogLevel level, std::string_view message) override;
    std::vector<Entry> entries() const;
    bool contains(std::string_view messagePart) const;

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Writes to `target` on a thread of its own, in order: a thread that logs never waits for the log's reader (the
// thread that holds the user's keys would stop them all while a pipe nobody drains is full). Past `capacity` lines
// waiting, lines are dropped, and how many is said before the next line that gets in.
class QueuedLogSink final : public LogSink {
public:
    static constexpr std::size_t defaultCapacity = 4096;
    explicit QueuedLogSink(std::shared_ptr<LogSink> target, std::size_t capacity = defaultCapacity);
    // Writes what waits first, unless the target takes longer than a second: the program does not wait on the log to
    // end.
    ~QueuedLogSink() override;
    QueuedLogSink(const QueuedLogSink&) = delete;
    QueuedLogSink& operator=(const QueuedLogSink&) = delete;
    void write(std::string_view category, LogLevel level, std::string_view message) override;

private:
    struct State;
    static void run(State& state);
    std::shared_ptr<State> state_;
};

// Replaces the sink for the whole process; the default writes to stderr.
void setLogSink(std::shared_ptr<LogSink> sink);

class Logger {
public:
    static constexpr std::string_view subsystem = "ru.tekstush.app";

    explicit constexpr Logger(std::string_view category) : category_(category) {}
    std::string_view category() const { return category_; }

    void log(LogLevel level, std::string_view message) const;

    template <class... Args>
    void debug(fmt::format_string<Args...> f, Args&&... args) const {
        vlog(LogLevel::debug, f, fmt::make_format_args(args...));
    }
    template <class... Args>
    void info(fmt::format_string<Args...> f, Args&&... args) const {
        vlog(LogLevel::info, f, fmt::make_format_args(args...));
    }
    template <class... Args>
    void notice(fmt::format_string<Args...> f, Args&&... args) const {
        vlog(LogLevel::notice, f, fmt::make_format_args(args...));
    }
    template <class... Args>
    void error(fmt::format_string<Args...> f, Args&&... args) const {
        vlog(LogLevel::error, f, fmt::make_format_args(args...));
    }
    template <class... Args>
    void fault(fmt::format_string<Args...> f, Args&&... args) const {
        vlog(LogLevel::fault, f, fmt::make_format_args(args...));
    }

private:
    void vlog(LogLevel level, fmt::string_view format, fmt::format_args args) const;
    std::string_view category_;
};

namespace Log {
inline constexpr Logger app{"app"};
inline constexpr Logger tap{"event-tap"};
inline constexpr Logger reader{"reader"};
inline constexpr Logger pasteboard{"pasteboard"};
inline constexpr Logger popup{"popup"};
inline constexpr Logger clipboard{"clipboard"};
inline constexpr Logger hotKeys{"hotkeys"};
inline constexpr Logger layout{"layout"};
inline constexpr Logger autocorrect{"autocorrect"};
inline constexpr Logger suggestions{"suggestions"};
}  // namespace Log

}  // namespace tekstush
