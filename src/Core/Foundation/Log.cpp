#include "Core/Foundation/Log.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>

namespace tekstush {
namespace {

std::mutex sinkMutex;
std::shared_ptr<LogSink>& sinkSlot() {
    static std::shared_ptr<LogSink> sink = std::make_shared<StderrLogSink>();
    return sink;
}

std::shared_ptr<LogSink> currentSink() {
    std::lock_guard lock(sinkMutex);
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
