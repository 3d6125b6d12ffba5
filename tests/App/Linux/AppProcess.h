#pragma once
// The program and the clients a desktop test or benchmark drives, as processes started argv-style.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tekstush::testing {

// A program started argv-style with additions to its environment, its standard input and output piped;
// its standard error joins the output only when `withErrors` (a line-driven client keeps it apart).
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment, bool withErrors) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> environment(extraEnvironment);
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);  // the first of a name wins
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (withErrors)
            posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Process() {
        if (input_ >= 0) close(input_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    pid_t pid() const { return pid_; }
    const std::string& seen() const { return seen_; }
    // Ends the program by `signal`; its exit status, -1 when it did not exit by itself.
    int stop(int signal) {
        if (pid_ <= 0) return -1;
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                auto line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            if (!fill(deadline)) return std::nullopt;
        }
    }
    std::optional<std::string> command(const std::string& line) {
        const std::string data = line + "\n";
        if (write(input_, data.data(), data.size()) != static_cast<ssize_t>(data.size())) return std::nullopt;
        return readLine();
    }
    // Until the output has shown `marker` `times` times.
    bool waitFor(const std::string& marker, std::chrono::milliseconds timeout, std::size_t times = 1) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const auto shown = [&] {
            std::size_t count = 0;
            for (auto at = seen_.find(marker); at != std::string::npos && count < times;
                 at = seen_.find(marker, at + marker.size()))
                ++count;
            return count == times;
        };
        while (!shown())
            if (!fill(deadline)) return false;
        return true;
    }

private:
    bool fill(std::chrono::steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{output_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return true;
        char chunk[512];
        const auto n = read(output_, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        seen_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    std::string buffer_, seen_;
};

inline std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Records in the home's preferences that the welcome was seen, so that its window does not take the
// keyboard from the clients a test types into.
inline void markWelcomeShown(const std::filesystem::path& home) {
    const std::filesystem::path folder = home / "config" / "Tekstush";
    std::filesystem::create_directories(folder);
    const std::filesystem::path preferences = folder / "preferences.json";
    std::string json = std::filesystem::exists(preferences) ? contents(preferences) : "{}";
    if (json.find("\"welcomeShown\"") != std::string::npos) return;
    const auto open = json.find('{');
    if (open == std::string::npos) return;
    const bool empty = json.find_first_not_of(" \t\r\n", open + 1) == json.find('}', open);
    json.insert(open + 1, empty ? "\"welcomeShown\": true" : "\"welcomeShown\": true, ");
    std::ofstream(preferences) << json;
}

// The program `binary` with a home of its own, its log joined to its output; unless `firstStart`, one that
// has shown its welcome already. `environment`: more of its environment, "NAME=value" a line.
inline std::unique_ptr<Process> startProgram(const std::string& binary, const std::filesystem::path& home,
                                             bool firstStart = false, std::vector<std::string> environment = {}) {
    if (!firstStart) markWelcomeShown(home);
    environment.insert(environment.end(), {
                                              "QT_QPA_PLATFORM=xcb",
                                              "HOME=" + home.string(),
                                              "XDG_DATA_HOME=" + (home / "data").string(),
                                              "XDG_CONFIG_HOME=" + (home / "config").string(),
                                              "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                          });
    return std::make_unique<Process>(std::vector<std::string>{binary}, environment, true);
}

}  // namespace tekstush::testing
