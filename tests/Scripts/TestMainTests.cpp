// The test programs' entry (tests/TestMain.cpp): how a run that skipped ends, and what it writes down.

#include "Core/Foundation/Files.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace tekstush {
namespace {

namespace fs = std::filesystem;

// Run only by the test below, through this program itself.
TEST(TestMain, DISABLED_Skips) {
    GTEST_SKIP() << "asked\nover two lines";
}
TEST(TestMain, DISABLED_Passes) {}
TEST(TestMain, DISABLED_Fails) {
    FAIL();
}

TEST(TestMain, ASkipEndsTheRunWithItsOwnStatusOnlyWhenNothingFailed) {
    // mkdtemp writes the folder's final name over the X's, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/tekstush-test-main-XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    struct Case {
        // Goes right after "TestMain.DISABLED_" in the filter, so only the first pattern gets that
        // prefix. A second one brings its own wildcard: "Skips:*Fails" becomes
        // "TestMain.DISABLED_Skips:*Fails".
        const char* cases;
        int status;
        std::string written;
    } cases[] = {
        {"Passes", 0, ""},
        {"Skips:*Passes", 77, "TestMain.DISABLED_Skips\tasked over two lines\n"},
        {"Skips:*Fails", 1, "TestMain.DISABLED_Skips\tasked over two lines\n"},
    };
    for (const Case& c : cases) {
        const fs::path written = folder / "skipped";
        // The recorder appends, so lines left by the row before would spoil this one. A run
        // without skips creates no file, which reads as "" below.
        fs::remove(written);
        // env sets the variable for the child run alone.
        const auto result = testing::run({"/usr/bin/env", "TEKSTUSH_SKIPPED_CASES=" + written.string(), self.string(),
                                          "--gtest_also_run_disabled_tests",
                                          std::string("--gtest_filter=TestMain.DISABLED_") + c.cases});
        EXPECT_EQ(result.status, c.status) << c.cases << "\n" << result.output;
        EXPECT_EQ(readFile(written, 1 << 16).value_or(""), c.written) << c.cases;
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tekstush
