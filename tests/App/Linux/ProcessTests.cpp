// The program as a process: it starts, runs the threads it lists and no others, stays up and quits
// cleanly when told to.

#include "App/Linux/ProgramThreads.h"
#include "Core/Foundation/Queue.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Child {
    pid_t pid = -1;
    int stderrFd = -1;
};

// Each launch gets a home of its own unless `home` names one to share; `display` replaces $DISPLAY;
// `runtime` false leaves the session without a runtime folder.
Child start(std::string home = {}, std::string display = {}, bool runtime = true, const char* platform = "offscreen") {
    if (home.empty()) {
        char tmp[] = "/tmp/tekstush-app-XXXXXX";
        home = ::mkdtemp(tmp);
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::setenv("QT_QPA_PLATFORM", platform, 1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        if (runtime)
            ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("XDG_STATE_HOME");
        if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
        ::execl(TEKSTUSH_APP_BINARY, TEKSTUSH_APP_BINARY, nullptr);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// Reads stderr until `marker` appears or the time runs out.
bool waitForOutput(int fd, const std::string& marker, std::string& seen, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (seen.find(marker) != std::string::npos) return true;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[4096];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return seen.find(marker) != std::string::npos;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
    }
    return seen.find(marker) != std::string::npos;
}

// The X clients the server knows to belong to `pid` (X-Resource names each local client's process).
int xClientsOf(pid_t pid) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    int count = -1;
    if (!xcb_connection_has_error(c)) {
        const xcb_res_client_id_spec_t all{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        if (auto* ids = xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &all), nullptr)) {
            count = 0;
            for (auto it = xcb_res_query_client_ids_ids_iterator(ids); it.rem; xcb_res_client_id_value_next(&it))
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length == 4 &&
                    pid_t(*xcb_res_client_id_value_value(it.data)) == pid)
                    ++count;
            std::free(ids);
        }
    }
    xcb_disconnect(c);
    return count;
}

int waitForExit(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// The window owning the clipboard of `display`, or none.
xcb_window_t clipboardOwner(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_window_t owner = XCB_NONE;
    if (!xcb_connection_has_error(c)) {
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
        if (atom) {
            if (auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr))
                owner = reply->owner, std::free(reply);
            std::free(atom);
        }
    }
    xcb_disconnect(c);
    return owner;
}

// Puts `text` on the clipboard of `display` with xclip, which keeps serving it in the background, and returns
// once the server names xclip the owner: xclip returns before its server half has taken the clipboard, and on
// a loaded machine that can be long after.
void copyWithXclip(const std::string& display, const std::string& text) {
    const xcb_window_t before = clipboardOwner(display);
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::execl("/usr/bin/xclip", "xclip", "-selection", "clipboard", nullptr);
        ::_exit(127);
    }
    ::close(input[0]);
    ASSERT_EQ(::write(input[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(input[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);  // xclip forks its server and returns
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    xcb_window_t owner = clipboardOwner(display);
    while ((owner == before || owner == XCB_NONE) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        owner = clipboardOwner(display);
    }
    ASSERT_TRUE(owner != before && owner != XCB_NONE) << "xclip did not take the clipboard";
}

std::string fileText(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// An X server of the test's own, which it can kill.
struct OwnXServer {
    pid_t pid = -1;
    std::string display;
    OwnXServer() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 3);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24",
                    nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        waitForOutput(fds[0], "\n", number, std::chrono::seconds(20));
        ::close(fds[0]);
        if (!number.empty() && number.back() == '\n') display = ":" + number.substr(0, number.size() - 1);
    }
    ~OwnXServer() {
        if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    }
};

// The names of the process's threads, sorted; Qt's pooled threads left out.
std::vector<std::string> threadNames(pid_t pid) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name == tekstush::ProgramThreads::pooled) continue;
        const auto& optional = tekstush::ProgramThreads::whileNeeded;
        if (std::none_of(std::begin(optional), std::end(optional), [&](const auto& t) { return t.name == name; }))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The nice value in a /proc stat file, -100 when unreadable.
int niceIn(const std::filesystem::path& statFile) {
    std::ifstream stat(statFile);
    std::string line;
    std::getline(stat, line);
    // The fields after the name, which may hold spaces and brackets: state first, nice the 17th.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -100;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 0; i < 17; ++i)
        if (!(fields >> field)) return -100;
    return std::atoi(field.c_str());
}

// Each of the process's threads by name with its nice value; Qt's pooled threads left out.
std::vector<std::pair<std::string, int>> threadNiceness(pid_t pid) {
    std::vector<std::pair<std::string, int>> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name == tekstush::ProgramThreads::pooled) continue;
        threads.emplace_back(name, niceIn(task.path() / "stat"));
    }
    std::sort(threads.begin(), threads.end());
    return threads;
}

std::vector<std::string> listedThreadNames() {
    using namespace tekstush;
    std::vector<std::string> names;
    for (auto label : ProgramThreads::queues) names.push_back(SerialQueue::threadName(label));
    for (const auto& thread : ProgramThreads::others) names.emplace_back(thread.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += "\n  " + name;
    return text;
}

// Runs until `pid`'s threads match `expected` or the time runs out; answers the last names seen.
std::vector<std::string> settledThreadNames(pid_t pid, const std::vector<std::string>& expected,
                                            std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> names = threadNames(pid);
    while (names != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        names = threadNames(pid);
    }
    return names;
}

// A started program, stopped at the end of the test.
struct RunningProgram {
    Child child = start();
    std::string output;
    bool started = child.pid > 0 && waitForOutput(child.stderrFd, "Started", output, std::chrono::seconds(20));
    ~RunningProgram() {
        if (child.pid <= 0) return;
        ::kill(child.pid, SIGTERM);
        waitForExit(child.pid, std::chrono::seconds(10));
        ::close(child.stderrFd);
    }
};

}  // namespace

// The copies of the last second are saved however the program ends: a closed terminal's SIGHUP, or the
// X server going away under it, which ends the program as on a desktop only when Qt itself is on that server.
TEST(AppProcess, TheLastCopySurvivesSIGHUPAndALostXServer) {
    for (const bool killTheServer : {false, true}) {
        OwnXServer server;
        ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
        char tmp[] = "/tmp/tekstush-app-XXXXXX";
        const std::string home = ::mkdtemp(tmp);
        Child child = start(home, server.display, true, killTheServer ? "xcb" : "offscreen");
        ASSERT_GT(child.pid, 0);
        std::string output;
        ASSERT_TRUE(waitForOutput(child.stderrFd, "Clipboard monitor started", output, std::chrono::seconds(20)))
            << output;
        const std::string text = killTheServer ? "copied before the server died" : "copied before the hang-up";
        copyWithXclip(server.display, text);
        ASSERT_TRUE(waitForOutput(child.stderrFd, "Recorded a copied text", output, std::chrono::seconds(10)))
            << output;
        // At once: the history saves by itself only a second after a change.
        if (killTheServer) {
            ::kill(server.pid, SIGKILL);
            ::waitpid(server.pid, nullptr, 0);
            server.pid = -1;
        } else {
            ::kill(child.pid, SIGHUP);
        }
        const int status = waitForExit(child.pid, std::chrono::seconds(10));
        ::close(child.stderrFd);
        EXPECT_NE(status, -1) << "the program did not end\n" << output;
        EXPECT_NE(fileText(home + "/data/Tekstush/history.json").find(text), std::string::npos)
            << (killTheServer ? "X server killed" : "SIGHUP") << "\n"
            << output;
        std::filesystem::remove_all(home);
    }
}

// A copy made a moment before the quit was lost to every termination signal: the clipboard was looked at only
// twice a second.
TEST(AppProcess, ACopyMadeJustBeforeTheQuitIsKept) {
    OwnXServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        char tmp[] = "/tmp/tekstush-app-XXXXXX";
        const std::string home = ::mkdtemp(tmp);
        Child child = start(home, server.display);
        ASSERT_GT(child.pid, 0);
        std::string output;
        ASSERT_TRUE(waitForOutput(child.stderrFd, "Clipboard monitor started", output, std::chrono::seconds(20)))
            << output;
        const std::string text = "copied right before signal " + std::to_string(signal);
        copyWithXclip(server.display, text);
        ::kill(child.pid, signal);
        const int status = waitForExit(child.pid, std::chrono::seconds(10));
        waitForOutput(child.stderrFd, "\x04", output, std::chrono::seconds(1));  // the rest of the log
        ::close(child.stderrFd);
        EXPECT_TRUE(WIFEXITED(status)) << output;
        EXPECT_NE(fileText(home + "/data/Tekstush/history.json").find(text), std::string::npos)
            << "signal " << signal << "\n"
            << output;
        std::filesystem::remove_all(home);
    }
}

// Every thread of the running program is in the one list, and every listed thread runs.
TEST(AppProcess, RunsExactlyTheListedThreads) {
    RunningProgram program;
    ASSERT_TRUE(program.started) << program.output;
    const auto expected = listedThreadNames();
    const auto names = settledThreadNames(program.child.pid, expected, std::chrono::seconds(15));
    EXPECT_EQ(names, expected) << "running:" << joined(names)
                               << "\nlisted in src/App/Linux/ProgramThreads.h:" << joined(expected);
}

// The history's reading and indexing threads run below the others, so that the main thread does not wait
// behind them; every other queue's thread keeps the program's priority.
TEST(AppProcess, RunsTheListedBackgroundQueuesAtALoweredPriority) {
    RunningProgram program;
    ASSERT_TRUE(program.started) << program.output;
    // A test run started lowered itself passes its own priority on to the program.
    const int own = niceIn("/proc/" + std::to_string(program.child.pid) + "/stat");
    ASSERT_NE(own, -100);
    std::vector<std::pair<std::string, int>> expected;
    for (auto label : tekstush::ProgramThreads::queues) {
        const auto& lowered = tekstush::ProgramThreads::background;
        const bool background = std::find(std::begin(lowered), std::end(lowered), label) != std::end(lowered);
        expected.emplace_back(tekstush::SerialQueue::threadName(label), background ? std::max(own, 10) : own);
    }
    std::sort(expected.begin(), expected.end());
    const auto queuesOnly = [&](std::vector<std::pair<std::string, int>> threads) {
        std::erase_if(threads, [&](const auto& thread) {
            return std::none_of(expected.begin(), expected.end(),
                                [&](const auto& queue) { return queue.first == thread.first; });
        });
        return threads;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    auto threads = queuesOnly(threadNiceness(program.child.pid));
    while (threads != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        threads = queuesOnly(threadNiceness(program.child.pid));
    }
    std::string seen;
    for (const auto& [name, nice] : threads) seen += "\n  " + name + " " + std::to_string(nice);
    EXPECT_EQ(threads, expected) << "running:" << seen;
}

// The recognition and HTTP libraries are opened from the program's modules when first used, not at start;
// the modules are where the build puts them, beside the program.
TEST(AppProcess, StartsWithoutTheLibrariesItOpensOnFirstUse) {
    RunningProgram program;
    ASSERT_TRUE(program.started) << program.output;
    std::string output;
    waitForOutput(program.child.stderrFd, "Clipboard monitor started", output, std::chrono::seconds(20));
    std::ifstream maps("/proc/" + std::to_string(program.child.pid) + "/maps");
    std::vector<std::string> early;
    for (std::string line; std::getline(maps, line);)
        for (const char* library : {"libtesseract", "liblept", "libZXing", "libcurl", "libtekstush-"})
            if (line.find(library) != std::string::npos && std::ranges::find(early, library) == early.end())
                early.push_back(library);
    EXPECT_EQ(early, std::vector<std::string>{}) << output;
    const auto folder = std::filesystem::path(TEKSTUSH_APP_BINARY).parent_path();
    for (const char* module : {"libtekstush-recognition.so", "libtekstush-http.so"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / module)) << module;
}

TEST(AppProcess, QuitsCleanlyOnTerminationSignals) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        Child child = start();
        ASSERT_GT(child.pid, 0);
        std::string output;
        ASSERT_TRUE(waitForOutput(child.stderrFd, "Started", output, std::chrono::seconds(20))) << output;
        ::kill(child.pid, signal);
        const int status = waitForExit(child.pid, std::chrono::seconds(10));
        waitForOutput(child.stderrFd, "Stopped", output, std::chrono::seconds(2));
        ::close(child.stderrFd);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal << ": " << output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        EXPECT_NE(output.find("Stopped"), std::string::npos) << output;
    }
}

// A quit just after the start drops the spelling start-up (the dictionaries, the correction candidates), which
// takes seconds and whose result nobody would use, instead of waiting for it; what is saved at the quit is still
// saved. The bound leaves the normal quit and the one step that cannot stop (opening a spell checker, well under
// a second) room on a loaded machine, and stays below the start-up's own few seconds unoptimised.
TEST(AppProcess, AQuitRightAfterTheStartDropsTheStartUpWorkAndKeepsTheLastCopy) {
    TEKSTUSH_REQUIRE_X_SESSION();
    const char* display = std::getenv("DISPLAY");
    char tmp[] = "/tmp/tekstush-app-XXXXXX";
    const std::string home = ::mkdtemp(tmp);
    Child child = start(home);
    ASSERT_GT(child.pid, 0);
    std::string output;
    ASSERT_TRUE(waitForOutput(child.stderrFd, "Clipboard monitor started", output, std::chrono::seconds(20))) << output;
    copyWithXclip(display, "copied just before the quit");
    ASSERT_TRUE(waitForOutput(child.stderrFd, "Recorded a copied text", output, std::chrono::seconds(10))) << output;
    const auto quit = std::chrono::steady_clock::now();
    ::kill(child.pid, SIGTERM);
    const int status = waitForExit(child.pid, std::chrono::seconds(10));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count();
    waitForOutput(child.stderrFd, "\x04", output, std::chrono::seconds(1));  // the rest of the log
    ::close(child.stderrFd);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_LT(seconds, 3.0) << output;
    // Where the quit lands in the start-up work depends on the build's speed: a fast one may have finished the
    // candidates before it. Once the quit is asked, they are never finished.
    const auto asked = output.find("Termination signal received");
    ASSERT_NE(asked, std::string::npos) << output;
    EXPECT_EQ(output.find("Spelling candidates built", asked), std::string::npos) << output;
    EXPECT_NE(fileText(home + "/data/Tekstush/history.json").find("copied just before the quit"), std::string::npos)
        << output;
    std::filesystem::remove_all(home);
}

// The corrections and the completions ask one spell checker: a second copy of the system dictionaries held
// tens of megabytes for the whole run. Both are made before the correction candidates are built.
TEST(AppProcess, OpensTheSpellingDictionariesOnce) {
    TEKSTUSH_REQUIRE_X_SESSION();
    RunningProgram program;
    ASSERT_TRUE(program.started) << program.output;
    std::string& output = program.output;
    ASSERT_TRUE(waitForOutput(program.child.stderrFd, "Spelling candidates built", output, std::chrono::seconds(180)))
        << output;
    std::size_t opened = 0;
    for (auto at = output.find("Spelling dictionaries opened"); at != std::string::npos;
         at = output.find("Spelling dictionaries opened", at + 1))
        ++opened;
    EXPECT_EQ(opened, 1u) << output;
}

TEST(AppProcess, SecondLaunchAsksTheRunningOneForTheSettingsAndExits) {
    char tmp[] = "/tmp/tekstush-app-XXXXXX";
    const std::string home = ::mkdtemp(tmp);
    Child first = start(home);
    ASSERT_GT(first.pid, 0);
    std::string output;
    ASSERT_TRUE(waitForOutput(first.stderrFd, "Started", output, std::chrono::seconds(20))) << output;

    Child second = start(home);
    ASSERT_GT(second.pid, 0);
    const int status = waitForExit(second.pid, std::chrono::seconds(10));
    std::string secondOutput;
    waitForOutput(second.stderrFd, "Already running", secondOutput, std::chrono::seconds(1));
    ::close(second.stderrFd);
    ASSERT_TRUE(WIFEXITED(status)) << secondOutput;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(secondOutput.find("Started"), std::string::npos) << secondOutput;
    EXPECT_TRUE(
        waitForOutput(first.stderrFd, "Another launch asked for the settings", output, std::chrono::seconds(10)))
        << output;

    ::kill(first.pid, SIGTERM);
    waitForExit(first.pid, std::chrono::seconds(10));
    ::close(first.stderrFd);
}

// A running program that is stopped (SIGSTOP) takes no launch's knock: every later launch gives up within its
// wait and says so, however many come, instead of hanging on a connection that is never taken.
TEST(AppProcess, LaunchesBesideAStoppedProgramSayItDoesNotAnswer) {
    char tmp[] = "/tmp/tekstush-app-XXXXXX";
    const std::string home = ::mkdtemp(tmp);
    Child first = start(home);
    ASSERT_GT(first.pid, 0);
    std::string output;
    ASSERT_TRUE(waitForOutput(first.stderrFd, "Started", output, std::chrono::seconds(20))) << output;
    ASSERT_EQ(::kill(first.pid, SIGSTOP), 0);

    // More at once than the running one's queue of waiting connections holds.
    std::vector<Child> launches;
    for (int i = 0; i < 10; ++i) launches.push_back(start(home));
    for (Child& launch : launches) {
        ASSERT_GT(launch.pid, 0);
        const int status = waitForExit(launch.pid, std::chrono::seconds(60));
        std::string said;
        waitForOutput(launch.stderrFd, "не отвечает", said, std::chrono::seconds(2));
        ::close(launch.stderrFd);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "status " << status << "\n" << said;
        EXPECT_NE(said.find("Запущенная копия программы не отвечает."), std::string::npos) << said;
        EXPECT_EQ(said.find("Started"), std::string::npos) << said;
    }

    ::kill(first.pid, SIGCONT);
    ::kill(first.pid, SIGTERM);
    EXPECT_NE(waitForExit(first.pid, std::chrono::seconds(10)), -1);
    ::close(first.stderrFd);
    std::filesystem::remove_all(home);
}

// Without a runtime folder the claim lives in the home; where it cannot be made, the launch stops rather than
// run beside an instance it cannot see (two would overwrite each other's history).
TEST(AppProcess, RunsOnlyWhereItCanTellItIsAlone) {
    char tmp[] = "/tmp/tekstush-app-XXXXXX";
    const std::string home = ::mkdtemp(tmp);
    Child first = start(home, {}, false);
    ASSERT_GT(first.pid, 0);
    std::string output;
    ASSERT_TRUE(waitForOutput(first.stderrFd, "Started", output, std::chrono::seconds(20))) << output;
    EXPECT_EQ(::access((home + "/.local/state/Tekstush/instance/instance.socket").c_str(), F_OK), 0);
    Child second = start(home, {}, false);
    const int secondStatus = waitForExit(second.pid, std::chrono::seconds(10));
    ::close(second.stderrFd);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
    EXPECT_TRUE(
        waitForOutput(first.stderrFd, "Another launch asked for the settings", output, std::chrono::seconds(10)))
        << output;
    ::kill(first.pid, SIGTERM);
    waitForExit(first.pid, std::chrono::seconds(10));
    ::close(first.stderrFd);

    // A folder others may enter: the claim cannot be trusted there.
    char otherTmp[] = "/tmp/tekstush-app-XXXXXX";
    const std::string other = ::mkdtemp(otherTmp);
    ASSERT_EQ(::mkdir((other + "/run").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((other + "/run/tekstush").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((other + "/run/tekstush").c_str(), 0755), 0);
    Child refused = start(other);
    const int status = waitForExit(refused.pid, std::chrono::seconds(10));
    std::string refusedOutput;
    waitForOutput(refused.stderrFd, "not starting", refusedOutput, std::chrono::seconds(2));
    ::close(refused.stderrFd);
    ASSERT_TRUE(WIFEXITED(status)) << refusedOutput;
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(refusedOutput.find("Single-instance check failed; not starting"), std::string::npos) << refusedOutput;
    EXPECT_EQ(refusedOutput.find("Started"), std::string::npos) << refusedOutput;
}

// Qt's own connection counts: the program runs on the xcb platform here, as on a desktop.
TEST(AppProcess, HoldsAtMostThreeXConnections) {
    TEKSTUSH_REQUIRE_X_SESSION();
    Child child = start({}, {}, true, "xcb");
    ASSERT_GT(child.pid, 0);
    std::string output;
    ASSERT_TRUE(waitForOutput(child.stderrFd, "Started", output, std::chrono::seconds(20))) << output;
    // Features come up after the start; the count is taken once they had time to.
    int most = 0;
    for (int i = 0; i < 20; ++i) {
        most = std::max(most, xClientsOf(child.pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(child.pid, SIGTERM);
    waitForExit(child.pid, std::chrono::seconds(10));
    ::close(child.stderrFd);
    EXPECT_GE(most, 1) << "the server names the program's clients";
    EXPECT_LE(most, 3);
}
