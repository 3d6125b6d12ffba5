#include "Platform/Linux/QtMainQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tekstush {
namespace {

// Runs `body` in a child process with an application of its own: whether the child ends by itself within
// `limit` (a hung child is killed).
bool endsInTime(void (*body)(), std::chrono::milliseconds limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

// The tasks left when the loop ends, one of them holding the last reference to the queue: the application's
// end lets them go without hanging.
TEST(QtMainQueue, TasksLeftWhenTheApplicationEndsNeverHangItsEnd) {
    EXPECT_TRUE(endsInTime(
        [] {
            int argc = 1;
            char name[] = "test";
            char* argv[] = {name, nullptr};
            QCoreApplication application(argc, argv);
            auto queue = std::make_shared<QtMainQueue>();
            queue->post([queue] {});
            queue->post([] {});
            queue->postAfter(60, [] {});
        },
        std::chrono::seconds(10)));
}

TEST(QtMainQueue, RunsTasksInTheOrderPostedFromAnyThread) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    auto queue = std::make_shared<QtMainQueue>();
    std::vector<int> ran;
    queue->post([&] { ran.push_back(1); });
    std::thread([&] { queue->post([&] { ran.push_back(2); }); }).join();
    queue->post([&] {
        ran.push_back(3);
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace tekstush
