// One running program per user: the second launch reaches the first, strangers and junk are refused,
// and a folder others can enter is not used.

#include "App/SingleInstance.h"
#include "Core/Foundation/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tekstush {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLogSink(logs);
        char pattern[] = "/tmp/tekstush-instance-XXXXXX";
        root = ::mkdtemp(pattern);
        folder = root / "run";
    }
    void TearDown() override {
        setLogSink(nullptr);
        fs::remove_all(root);
    }

    // Connects like a foreign launch would and sends `message` as it stands.
    int connectAndSend(const std::string& message) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder / "instance.socket").string();
        std::copy(path.begin(), path.end(), address.sun_path);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (!message.empty()) {
            EXPECT_EQ(::send(fd, message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
        }
        return fd;
    }

    std::shared_ptr<CapturingLogSink> logs = std::make_shared<CapturingLogSink>();
    fs::path root, folder;
};

TEST_F(SingleInstanceTest, SecondLaunchAsksTheFirstForItsSettings) {
    auto first = SingleInstance::claim(folder);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(*first);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder / "instance.socket").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE((*first)->receive());  // nobody knocked yet

    auto second = SingleInstance::claim(folder);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(*second);
    EXPECT_TRUE((*first)->receive());
    EXPECT_FALSE((*first)->receive());

    // Once the first has ended, the next launch takes over, although the socket file was there.
    first->reset();
    auto third = SingleInstance::claim(folder);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE(*third);
}

TEST_F(SingleInstanceTest, UnknownOrSilentPeersAreIgnoredWithoutBlocking) {
    auto first = SingleInstance::claim(folder);
    ASSERT_TRUE(first && *first);
    const std::string messages[] = {"open-settings", "quit\n", std::string(500, 'x'), std::string("open-settings\n\0", 15)};
    for (const std::string& message : messages) {
        const int fd = connectAndSend(message);
        ::shutdown(fd, SHUT_WR);
        EXPECT_FALSE((*first)->receive()) << message;
        ::close(fd);
    }
    const int silent = connectAndSend("");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE((*first)->receive());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    ::close(silent);
}

TEST_F(SingleInstanceTest, RefusesFoldersOthersCanReach) {
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    EXPECT_FALSE(SingleInstance::claim(folder).has_value());

    const fs::path target = root / "elsewhere";
    fs::create_directories(target);
    ::chmod(target.c_str(), 0700);
    const fs::path link = root / "link";
    fs::create_directory_symlink(target, link);
    EXPECT_FALSE(SingleInstance::claim(link).has_value());

    EXPECT_FALSE(SingleInstance::claim(root / std::string(120, 'n')).has_value());  // too long for a socket
}

TEST_F(SingleInstanceTest, DefaultFolderIsTheRuntimeFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(SingleInstance::defaultFolder(), fs::path("/run/user/1000/tekstush"));
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_EQ(SingleInstance::defaultFolder(), fs::path("/tmp/tekstush-" + std::to_string(::getuid())));
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace tekstush
