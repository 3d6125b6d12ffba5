#include "Core/Foundation/Log.h"

#include <gtest/gtest.h>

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
