#include "Core/Foundation/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tekstush;

TEST(Log, CategoriesAndCapture) {
    auto sink = std::make_shared<CapturingLogSink>();
    setLogSink(sink);
    Log::hotKeys.error("Registration failed with status {}", -9878);
    Log::tap.info("Tap started");
    setLogSink(nullptr);
    const auto entries = sink->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category, "hotkeys");
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].message, "Registration failed with status -9878");
    EXPECT_EQ(entries[1].category, "event-tap");
    EXPECT_TRUE(sink->contains("Tap started"));
}

namespace {

// A log's reader that takes each line only once let through; it can stay away for good.
class GatedSink final : public LogSink {
public:
    void write(std::string_view category, LogLevel level, std::string_view message) override {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        written_.push_back(std::string(message));
        changed_.notify_all();
        (void)category;
        (void)level;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool waitUntil(const std::function<bool(int entered, const std::vector<std::string>& written)>& condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return condition(entered_, written_); });
    }
    std::vector<std::string> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int entered_ = 0;
    std::vector<std::string> written_;
};

}  // namespace

// A reader that stops taking the log (a pipe nobody drains) never stops a thread that logs: its lines wait, in
// order, up to a bound past which they are dropped and counted; the log ends without waiting for that reader.
TEST(Log, AQueuedSinkNeverHoldsTheThreadThatLogs) {
    const auto target = std::make_shared<GatedSink>();
    auto sink = std::make_unique<QueuedLogSink>(target, 2);
    sink->write("app", LogLevel::info, "1");
    ASSERT_TRUE(target->waitUntil([](int entered, const auto&) { return entered == 1; }));
    // The writer is stuck on "1": two lines wait, the next two find no room.
    for (const char* line : {"2", "3", "4", "5"}) sink->write("app", LogLevel::info, line);
    target->open();
    ASSERT_TRUE(target->waitUntil([](int, const auto& written) { return written.size() == 3; }));
    sink->write("app", LogLevel::info, "6");
    sink.reset();  // what waits is written first
    EXPECT_EQ(target->written(), (std::vector<std::string>{
                                     "1", "2", "3", "2 log messages were dropped: the log was not read in time", "6"}));

    // A reader that never comes back: the log still ends.
    const auto stuck = std::make_shared<GatedSink>();
    auto left = std::make_unique<QueuedLogSink>(stuck);
    left->write("app", LogLevel::info, "never read");
    ASSERT_TRUE(stuck->waitUntil([](int entered, const auto&) { return entered == 1; }));
    const auto before = std::chrono::steady_clock::now();
    left.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    stuck->open();  // its thread ends once the reader lets it go, and lets go of the reader
    EXPECT_TRUE(stuck->waitUntil([](int, const auto& written) { return written.size() == 1; }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stuck.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(stuck.use_count(), 1);
}
