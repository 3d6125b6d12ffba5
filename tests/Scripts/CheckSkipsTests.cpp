// tests/check-skips: the cases a run skipped against the allow-list.

#include "Core/Foundation/Files.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace tekstush {
namespace {

namespace fs = std::filesystem;

// Each case writes a list of skips, one per line as name, tab and reason, hands its path to the
// script and compares the exit status. One skip that is not allowed is enough for status 1, even
// beside an allowed one.
TEST(CheckSkips, FailsOnASkipNotAllowedAndNamesEachWithItsReason) {
    char pattern[] = "/tmp/tekstush-skips-XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    const std::string check = std::string(TEKSTUSH_SOURCE_DIR) + "/tests/check-skips";
    struct Case {
        const char* name;
        const char* skipped;  // the file's lines; null: no file, nothing skipped
        int status;
        // Pieces looked for anywhere in the output, so the start of a line will do, as with
        // "Skipped (allowed): PsiMemoryPressure.".
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"nothing skipped", nullptr, 0, {}},
        {"an allowed case, by its glob",
         "Builds/CpuKernelsTest.TheFastProduct/Avx512\tthe processor lacks it\n",
         0,
         {"Skipped (allowed): Builds/CpuKernelsTest.TheFastProduct/Avx512: the processor lacks it"}},
        {"a case not on the list, beside an allowed one",
         "Suite.Case\tno reason given here\n"
         "PsiMemoryPressure.SetsATriggerWhereTheKernelOffersOne\tno pressure stall information here\n",
         1,
         {"Skipped (NOT ALLOWED): Suite.Case: no reason given here", "Skipped (allowed): PsiMemoryPressure."}},
        // A pattern is the whole name: a longer name is another case.
        {"a name the list only begins",
         "PsiMemoryPressure.SetsATriggerWhereTheKernelOffersOneMore\tx\n",
         1,
         {"NOT ALLOWED"}},
    };
    for (const Case& c : cases) {
        const fs::path file = folder / "skipped";
        // The cases share one path, so the file of the case before must go: a null `skipped`
        // stands for no file at all.
        fs::remove(file);
        if (c.skipped) ASSERT_TRUE(writeFileAtomically(file, c.skipped));
        // Only standard output is collected, since run sends the error stream to /dev/null; the
        // lines looked for must be printed there.
        const auto result = testing::run({check, file.string()});
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.output;
        for (const auto& line : c.shown)
            EXPECT_NE(result.output.find(line), std::string::npos) << c.name << "\n" << result.output;
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tekstush
