/*
 * Checks that a switch refusing to turn off is left on and reported by a single log entry, while a
 * successful call logs nothing.
 */
#include "Core/Autocorrect/CapsLockKey.h"

#include "Core/Foundation/Log.h"
#include "Platform/Fake/FakeCapsLockSwitch.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(CapsLockKey, TurnsCapsLockOffOrLogsOnce) {
    const auto log = std::make_shared<CapturingLogSink>();
    setLogSink(log);
    const auto capsLock = std::make_shared<FakeCapsLockSwitch>();
    CapsLockKey key(capsLock);

    key.turnOff();
    EXPECT_FALSE(capsLock->on);
    EXPECT_TRUE(log->entries().empty());

    capsLock->on = true;
    capsLock->fails = true;
    key.turnOff();
    EXPECT_TRUE(capsLock->on);
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_EQ(log->entries()[0].category, "autocorrect");
    EXPECT_EQ(log->entries()[0].message, "Caps Lock could not be turned off");
    // The sink is shared by the whole process, so it is detached before this test's capture goes
    // away.
    setLogSink(nullptr);
}

}  // namespace
}  // namespace tekstush
