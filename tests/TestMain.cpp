// Every test program's entry. A run that skipped a case and failed none ends with status 77, which CTest
// counts as skipped instead of passed; the skipped cases go, with their reasons, to the file named by
// TEKSTUSH_SKIPPED_CASES, which scripts/test holds to the allow-list. A program that started a thread names
// itself in the file TEKSTUSH_THREADED_PROGRAMS names, by which scripts/sanitize checks its ThreadSanitizer list.
// TEKSTUSH_CASES_LEFT_OUT (gtest patterns joined by ':') names cases another run takes, left out of this one
// whatever the command line asks.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/single_threaded.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int skippedStatus = 77;

// One write of one line: tests running side by side append to the same file.
void appendLine(const char* file, const std::string& line) {
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

class SkipRecorder : public testing::EmptyTestEventListener {
public:
    explicit SkipRecorder(const char* file) : file_(file) {}

private:
    void OnTestEnd(const testing::TestInfo& test) override {
        const testing::TestResult& result = *test.result();
        if (!result.Skipped()) return;
        std::string reason;
        for (int i = 0; i < result.total_part_count(); ++i)
            if (result.GetTestPartResult(i).skipped()) reason = result.GetTestPartResult(i).message();
        for (char& c : reason)
            if (c == '\n' || c == '\t') c = ' ';
        appendLine(file_, std::string(test.test_suite_name()) + "." + test.name() + "\t" + reason + "\n");
    }

    const char* file_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    if (const char* left = std::getenv("TEKSTUSH_CASES_LEFT_OUT"); left && *left) {
        std::string filter = GTEST_FLAG_GET(filter);
        filter += filter.find('-') == std::string::npos ? "-" : ":";
        GTEST_FLAG_SET(filter, filter + left);
    }
    if (const char* file = std::getenv("TEKSTUSH_SKIPPED_CASES"); file && *file)
        testing::UnitTest::GetInstance()->listeners().Append(new SkipRecorder(file));
    const int status = RUN_ALL_TESTS();
    // glibc clears the flag at a process's first thread and never sets it again.
    if (const char* file = std::getenv("TEKSTUSH_THREADED_PROGRAMS"); file && *file && !__libc_single_threaded) {
        const std::string program = argv[0];
        appendLine(file, program.substr(program.rfind('/') + 1) + "\n");
    }
    if (status == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return skippedStatus;
    return status;
}
