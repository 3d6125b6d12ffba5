#include "Core/Foundation/Files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tekstush;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tekstush-files-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    void TearDown() override {
        ::chmod(root_.c_str(), 0700);
        fs::remove_all(root_);
    }
    static unsigned mode(const fs::path& p) {
        struct stat info{};
        ::stat(p.c_str(), &info);
        return info.st_mode & 0777;
    }
    fs::path root_;
};

}  // namespace

TEST_F(FilesTest, AtomicWriteCreatesPrivateFile) {
    const fs::path file = root_ / "history.json";
    ASSERT_TRUE(writeFileAtomically(file, "{}"));
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(readFile(file, 100), "{}");
    ASSERT_TRUE(writeFileAtomically(file, "[1]"));
    EXPECT_EQ(readFile(file, 100), "[1]");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);  // no temporaries left
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
    const fs::path file = root_ / "history.json";
    ASSERT_TRUE(writeFileAtomically(file, "old"));
    // A file-size limit makes the write itself fail, even for root.
    struct rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    auto result = writeFileAtomically(file, std::string(4096, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.empty());
    EXPECT_EQ(readFile(file, 100), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, FailedRenameKeepsTheOldFileAndRemovesTheTemporary) {
    // A folder in the file's place makes the rename fail after the data was written.
    const fs::path target = root_ / "target";
    fs::create_directory(target);
    fs::create_directory(target / "occupied");
    auto result = writeFileAtomically(target, "new");
    ASSERT_FALSE(result);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, FoldersAreCreatedPrivate) {
    const fs::path folder = root_ / "a" / "b";
    ASSERT_TRUE(ensureFolder(folder));
    EXPECT_EQ(mode(root_ / "a"), 0700u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_TRUE(ensureFolder(folder));  // idempotent
    writeFileAtomically(root_ / "file", "x");
    EXPECT_FALSE(ensureFolder(root_ / "file"));
}

TEST_F(FilesTest, ReadIsBounded) {
    const fs::path file = root_ / "big";
    ASSERT_TRUE(writeFileAtomically(file, std::string(1000, 'x')));
    EXPECT_FALSE(readFile(file, 999));
    EXPECT_EQ(readFile(file, 1000)->size(), 1000u);
    EXPECT_FALSE(readFile(root_ / "missing", 10));
    EXPECT_FALSE(readFile(root_, 10));  // a folder is no file
}

TEST_F(FilesTest, XdgFoldersFollowTheEnvironment) {
    ::setenv("XDG_DATA_HOME", "/x/data", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(dataFolder(), fs::path("/x/data/Tekstush"));
    EXPECT_EQ(configFolder(), fs::path("/home/u/.config/Tekstush"));
}
