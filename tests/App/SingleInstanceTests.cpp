// One running program per user: the second launch reaches the first, strangers and junk are refused,
// and a folder others can enter is not used.

#include "App/SingleInstance.h"
#include "Core/Foundation/Log.h"
#include "EnvironmentVariable.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

    // Counts the settings requests the listener passes on, from its thread.
    struct Requests {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
        std::function<void()> callback() {
            return [this] {
                std::lock_guard lock(mutex);
                ++count;
                changed.notify_all();
            };
        }
        // The count once it reaches `atLeast`, or as it is when `limit` has passed.
        int await(int atLeast, std::chrono::milliseconds limit) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, limit, [&] { return count >= atLeast; });
            return count;
        }
    };

    std::shared_ptr<CapturingLogSink> logs = std::make_shared<CapturingLogSink>();
    fs::path root, folder;
    Requests requests;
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
    (*first)->listen(requests.callback());

    auto second = SingleInstance::claim(folder);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(*second);
    EXPECT_EQ(requests.await(1, std::chrono::seconds(5)), 1);

    // Once the first has ended, the next launch takes over, although the socket file was there.
    first->reset();
    auto third = SingleInstance::claim(folder);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE(*third);
    EXPECT_EQ(requests.count, 1);
}

// A launch while the running one is ending (it has stopped listening) waits for it to end and takes its
// place, instead of asking it for the settings and leaving no program running.
TEST_F(SingleInstanceTest, ALaunchWhileTheRunningOneEndsTakesItsPlace) {
    using namespace std::chrono_literals;
    auto first = SingleInstance::claim(folder);
    ASSERT_TRUE(first && *first);
    (*first)->listen(requests.callback());
    (*first)->stopListening();
    const auto start = std::chrono::steady_clock::now();
    std::thread ending([&] {
        std::this_thread::sleep_for(1500ms);
        first->reset();
    });
    auto second = SingleInstance::claim(folder);
    ending.join();
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(*second);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
    EXPECT_EQ(requests.count, 0);

    // One that does not end within the wait is reported, not taken for an answer.
    ASSERT_TRUE(*second);
    (*second)->stopListening();
    EXPECT_FALSE(SingleInstance::claim(folder, 200ms).has_value());
    EXPECT_TRUE(logs->contains("Could not reach the running instance"));
}

// A running instance that is stopped holds its lock and its socket but takes in no one: a launch is told it
// does not answer, rather than being taken for told (the kernel queues the request) or waiting for good once
// that queue is full.
TEST_F(SingleInstanceTest, ALaunchBesideAStoppedInstanceIsToldItDoesNotAnswer) {
    auto stopped = SingleInstance::claim(folder);
    ASSERT_TRUE(stopped && *stopped);  // never listens, as if stopped
    for (int launch = 0; launch < 2; ++launch) {
        const auto second = SingleInstance::claim(folder, std::chrono::milliseconds(0));
        ASSERT_FALSE(second.has_value()) << launch;
        EXPECT_EQ(second.error().message, "Запущенная копия программы не отвечает.");
    }
    // With its queue full, too.
    std::vector<int> queued;
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder / "instance.socket").string();
        std::copy(path.begin(), path.end(), address.sun_path);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        queued.push_back(fd);
    }
    ASSERT_LT(queued.size(), 16u);
    // A launch that would wait for good runs on a thread this test does not wait for beyond its limit.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::string> error;
        bool finished = false;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, folder = folder] {
        auto third = SingleInstance::claim(folder, std::chrono::milliseconds(0));
        std::lock_guard lock(outcome->mutex);
        if (!third) outcome->error = third.error().message;
        outcome->finished = true;
        outcome->done.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    ASSERT_TRUE(outcome->done.wait_for(lock, std::chrono::seconds(60), [&] { return outcome->finished; }));
    EXPECT_EQ(outcome->error, "Запущенная копия программы не отвечает.");
    for (int fd : queued) ::close(fd);
}

TEST_F(SingleInstanceTest, UnknownOrSilentPeersAreIgnored) {
    auto first = SingleInstance::claim(folder);
    ASSERT_TRUE(first && *first);
    (*first)->listen(requests.callback());
    const std::string messages[] = {"open-settings", "quit\n", std::string(500, 'x'),
                                    std::string("open-settings\n\0", 15)};
    std::vector<int> open;
    for (const std::string& message : messages) {
        open.push_back(connectAndSend(message));
        ::shutdown(open.back(), SHUT_WR);
    }
    open.push_back(connectAndSend(""));
    EXPECT_EQ(requests.await(1, std::chrono::milliseconds(SingleInstance::connectionDeadlineMs + 500)), 0);
    EXPECT_TRUE(logs->contains("Ignored an unknown request"));
    for (int fd : open) ::close(fd);
}

TEST_F(SingleInstanceTest, AStalledPeerHoldsUpNeitherTheCallerNorOtherLaunches) {
    auto first = SingleInstance::claim(folder);
    ASSERT_TRUE(first && *first);
    const auto before = std::chrono::steady_clock::now();
    (*first)->listen(requests.callback());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));

    // A peer of the same user that sends its request a byte at a time, slower than any launch would.
    const int trickle = connectAndSend("o");
    std::thread slow([trickle] {
        for (char c : std::string("pen-settings\n")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (::send(trickle, &c, 1, MSG_NOSIGNAL) != 1) break;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto knocked = std::chrono::steady_clock::now();
    auto second = SingleInstance::claim(folder);
    ASSERT_TRUE(second && !*second);
    EXPECT_EQ(requests.await(1, std::chrono::seconds(2)), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - knocked, std::chrono::milliseconds(400));

    // The trickling peer is dropped at its deadline, not answered.
    slow.join();
    EXPECT_EQ(requests.count, 1);
    char byte = 0;
    EXPECT_LE(::recv(trickle, &byte, 1, MSG_DONTWAIT), 0);
    ::close(trickle);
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

TEST_F(SingleInstanceTest, DefaultFolderIsTheRuntimeFolderOrAPrivateOneAtHome) {
    EnvironmentVariable runtime("XDG_RUNTIME_DIR", "/run/user/1000"), home("HOME", "/home/anna"),
        state("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(SingleInstance::defaultFolder(), fs::path("/run/user/1000/tekstush"));
    // A shared folder such as /tmp could be taken first by another user.
    for (const char* unusable : {"relative", "", static_cast<const char*>(nullptr)}) {
        EnvironmentVariable noRuntime("XDG_RUNTIME_DIR", unusable);
        EXPECT_EQ(SingleInstance::defaultFolder(), fs::path("/home/anna/.local/state/Tekstush/instance"));
        EnvironmentVariable ownState("XDG_STATE_HOME", "/home/anna/state");
        EXPECT_EQ(SingleInstance::defaultFolder(), fs::path("/home/anna/state/Tekstush/instance"));
    }
    EXPECT_FALSE(SingleInstance::claim("relative/folder").has_value());
}

}  // namespace
}  // namespace tekstush
