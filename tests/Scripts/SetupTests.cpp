// scripts/setup with everything installed must not cost seconds: scripts/run calls it before each start.

#include "Core/Foundation/Files.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tekstush {
namespace {

namespace fs = std::filesystem;

// A folder of stand-ins for dpkg-query and apt-get that log their calls; dpkg-query reports every package
// installed but those named in `missing`.
class FakeTools {
public:
    explicit FakeTools(const std::string& missing) {
        char pattern[] = "/tmp/tekstush-setup-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        write("dpkg-query",
              "#!/bin/sh\n"
              "echo call >> '" +
                  log().string() +
                  "'\n"
                  "format=\"$2\"; shift 2\n"
                  "for p in \"$@\"; do\n"
                  "  case ' " +
                  missing +
                  " ' in *\" $p \"*) continue ;; esac\n"
                  "  case \"$format\" in *Status-Status*) echo \"$p installed\" ;; *) printf 'install ok installed' ;; "
                  "esac\n"
                  "done\n");
        write("apt-get", "#!/bin/sh\necho \"$@\" >> '" + (folder_ / "apt.log").string() + "'\n");
    }
    ~FakeTools() { fs::remove_all(folder_); }

    fs::path log() const { return folder_ / "dpkg.log"; }
    int queries() const {
        std::istringstream lines(readFile(log(), 1 << 20).value_or(""));
        int count = 0;
        for (std::string line; std::getline(lines, line);) ++count;
        return count;
    }
    std::string installs() const { return readFile(folder_ / "apt.log", 1 << 20).value_or(""); }
    std::string path() const { return folder_.string() + ":" + std::getenv("PATH"); }

private:
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(folder_ / name, text));
        ::chmod((folder_ / name).c_str(), 0700);
    }
    fs::path folder_;
};

TEST(Setup, AsksDpkgOnceAndInstallsOnlyWhatIsMissing) {
    if (::getuid() != 0) GTEST_SKIP() << "scripts/setup installs through sudo when not root";
    const std::string setup = std::string(TEKSTUSH_SOURCE_DIR) + "/scripts/setup";
    {
        FakeTools tools("");
        const auto result = testing::run({"/usr/bin/env", "PATH=" + tools.path(), setup});
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(tools.queries(), 1);
        EXPECT_EQ(tools.installs(), "");
    }
    {
        FakeTools tools("xterm zsh");
        const auto result = testing::run({"/usr/bin/env", "PATH=" + tools.path(), setup});
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(tools.queries(), 1);
        const auto installs = tools.installs();
        EXPECT_NE(installs.find(" zsh"), std::string::npos) << installs;
        EXPECT_NE(installs.find(" xterm"), std::string::npos) << installs;
        EXPECT_EQ(installs.find("mousepad"), std::string::npos) << installs;
    }
}

}  // namespace
}  // namespace tekstush
