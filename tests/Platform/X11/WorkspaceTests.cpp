/*
 * Checks how a workspace identifies applications, recognises terminals and follows the active
 * window. The identity tests feed tables of strings to static functions and need no display. The
 * X11 tests start a real client process and poll until the workspace reports its pid, since the
 * focus changes asynchronously. Activation callbacks are collected by running a manual queue
 * inside the polling conditions.
 */
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Queue.h"
#include "Platform/Linux/EwmhWorkspace.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/X11/XSession.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tekstush {
namespace {

TEST(EwmhWorkspaceIdentity, DesktopFileIDs) {
    // Each entry holds an id, a display name and the window class it declares, which may be empty;
    // an entry without one can still be found by its id.
    const std::vector<EwmhWorkspace::DesktopEntry> entries = {
        {"org.gnome.Terminal", "Терминал", "gnome-terminal-server"},
        {"org.keepassxc.KeePassXC", "KeePassXC", "keepassxc"},
        {"firefox", "Firefox", ""},
        {"kde4-kate", "Kate", ""},
    };
    struct Case {
        const char* name;
        std::string gtk, instance, windowClass, executable, expected;
    };
    // The rows go from the strongest evidence to the weakest. The GTK id is returned although no
    // entry has it. In the third row the class KeePassXC-x matches nothing, so the instance
    // keepassxc has to lead to the entry. For Firefox the id firefox must win over the executable
    // firefox-esr, which would be the answer only if no entry matched, as for xterm.
    const std::vector<Case> cases = {
        {"GTK application id wins", "org.gnome.Nautilus", "nautilus", "Org.gnome.Nautilus", "nautilus",
         "org.gnome.Nautilus"},
        {"StartupWMClass by class", "", "gnome-terminal-server", "Gnome-terminal-server", "gnome-terminal-server",
         "org.gnome.Terminal"},
        {"StartupWMClass by instance", "", "keepassxc", "KeePassXC-x", "keepassxc", "org.keepassxc.KeePassXC"},
        {"file name by class, any case", "", "Navigator", "Firefox", "firefox-esr", "firefox"},
        {"executable name when nothing matches", "", "xterm", "XTerm", "xterm", "xterm"},
        {"nothing at all", "", "", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EwmhWorkspace::identifier(c.gtk, c.instance, c.windowClass, c.executable, entries), c.expected)
            << c.name;
}

// The rows pin down the parsing as well as the result. TerminalEmulators contains the wanted word,
// so a plain substring search would fail; categories have to be compared whole. The CRLF row needs
// the spaces around the equals sign and the carriage return dropped, and the Desktop Action row
// needs keys outside the main group ignored.
TEST(EwmhWorkspaceIdentity, TerminalsByCategoryOrWindowClass) {
    struct Case {
        const char* name;
        std::string text;
        bool terminal;
    } cases[] = {
        {"Debian's xterm", "[Desktop Entry]\nName=XTerm\nCategories=System;TerminalEmulator;\nStartupWMClass=XTerm\n",
         true},
        {"last category, no semicolon, CRLF", "[Desktop Entry]\r\nCategories = Utility;TerminalEmulator\r\n", true},
        {"a look-alike category", "[Desktop Entry]\nCategories=Utility;TerminalEmulators;\n", false},
        {"in another group", "[Desktop Entry]\nName=Editor\n[Desktop Action new]\nCategories=TerminalEmulator;\n",
         false},
        {"an editor", "[Desktop Entry]\nName=Mousepad\nCategories=GTK;Utility;TextEditor;\n", false},
    };
    for (const auto& c : cases) {
        const auto entry = EwmhWorkspace::parseDesktopEntry("id", c.text);
        // Stops the test here on an empty result, because the next line dereferences it.
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->isTerminal, c.terminal) << c.name;
    }
    // It is Hidden that rejects this entry, not the absent Name: the CRLF row above has no Name
    // either and must still parse.
    EXPECT_FALSE(EwmhWorkspace::parseDesktopEntry("id", "[Desktop Entry]\nHidden=true\n"));

    // The window classes (instance, class) the terminals set, for a terminal without a desktop entry.
    const std::pair<const char*, const char*> terminals[] = {
        {"xterm", "XTerm"},
        {"xterm", "UXTerm"},
        {"lxterminal", "Lxterminal"},
        {"gnome-terminal-server", "Gnome-terminal"},
        {"konsole", "konsole"},
        {"xfce4-terminal", "Xfce4-terminal"},
        {"mate-terminal", "Mate-terminal"},
        {"terminator", "Terminator"},
        {"tilix", "Tilix"},
        {"Alacritty", "Alacritty"},
        {"kitty", "kitty"},
        {"foot", "foot"},
        {"qterminal", "qterminal"},
        {"urxvt", "URxvt"},
        {"st-256color", "st-256color"},
    };
    for (const auto& [instance, windowClass] : terminals)
        EXPECT_TRUE(EwmhWorkspace::isTerminalWindowClass(instance, windowClass)) << windowClass;
    EXPECT_FALSE(EwmhWorkspace::isTerminalWindowClass("mousepad", "Mousepad"));
    // A window that sets no class at all must not pass for a terminal.
    EXPECT_FALSE(EwmhWorkspace::isTerminalWindowClass("", ""));
}

// Debian names xterm's desktop entry debian-xterm: the terminal is known by what it is, not by a name.
TEST(EwmhWorkspaceX11, XTermIsATerminal) {
    TEKSTUSH_REQUIRE_X_SESSION();
    if (!std::filesystem::exists("/usr/bin/xterm")) GTEST_FAIL() << "xterm is missing: scripts/setup installs it";
    EwmhWorkspace workspace(XConnection::open(), std::make_shared<ManualQueue>());
    // The sleep keeps the xterm window open for 30 seconds, well beyond the 10 seconds allowed for
    // it to become frontmost.
    testing::Child xterm({"/usr/bin/xterm", "-e", "sleep", "30"});
    // The pid compared is that of xterm, which owns the window, and not that of the sleep running
    // inside it. The queue isn't run here, as the frontmost application is asked for directly.
    ASSERT_TRUE(testing::eventually(
        [&] {
            const auto front = workspace.frontmostApplication();
            return front && front->processIdentifier == xterm.pid();
        },
        std::chrono::seconds(10)));
    const auto front = workspace.frontmostApplication();
    // On failure the identifier shows which application the workspace took the window for.
    EXPECT_TRUE(front->isTerminal) << front->bundleIdentifier;
}

TEST(EwmhWorkspaceX11, FrontmostApplicationAndActivationChanges) {
    TEKSTUSH_REQUIRE_X_SESSION();
    auto queue = std::make_shared<ManualQueue>();
    EwmhWorkspace workspace(XConnection::open(), queue);
    // Declared before the token, so the vector is destroyed after it; the callback holds a
    // reference to it. An element can be empty, which is why the conditions below test it before
    // reading a pid.
    std::vector<std::optional<RunningApplication>> seen;
    const auto token = workspace.observeActivation([&](const auto& app) { seen.push_back(app); });

    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-ws-" + std::to_string(::getpid()));
    ASSERT_TRUE(ensureFolder(folder));
    // Lives outside the block because the pid is still needed for comparison once the client has
    // been destroyed.
    std::optional<std::int32_t> clientPID;
    {
        testing::Child client({TEKSTUSH_TEST_CLIENT, (folder / "field.txt").string(), "-platform", "xcb"});
        // Waits for the client's own word that it has started, so the polling below doesn't have
        // to cover its startup time.
        ASSERT_EQ(client.readLine(std::chrono::seconds(10)), "ready");
        clientPID = client.pid();
        ASSERT_TRUE(testing::eventually([&] {
            const auto front = workspace.frontmostApplication();
            return front && front->processIdentifier == client.pid();
        }));
        const auto front = workspace.frontmostApplication();
        EXPECT_EQ(front->bundleIdentifier, "tekstush-test-client");
        EXPECT_EQ(front->executableFolder, std::filesystem::path(TEKSTUSH_TEST_CLIENT).parent_path().string());
        EXPECT_FALSE(front->localizedName.empty());
        EXPECT_FALSE(workspace.isOwnProcess(front->processIdentifier));
        EXPECT_TRUE(workspace.isOwnProcess(::getpid()));
        const auto running = workspace.runningApplications();
        EXPECT_TRUE(std::any_of(running.begin(), running.end(),
                                [&](const auto& app) { return app.processIdentifier == client.pid(); }));

        // The observer is checked apart from the direct query above: its reports arrive through
        // the queue, so each attempt runs the queue first and then looks at the latest one.
        ASSERT_TRUE(testing::eventually([&] {
            queue->runUntilIdle();
            return !seen.empty() && seen.back() && seen.back()->processIdentifier == client.pid();
        }));
    }
    // The client is gone: the activation moves away from it.
    EXPECT_TRUE(testing::eventually([&] {
        // The assertion in the block guarantees at least one element, so back() is valid here.
        // Polling goes on while the last report still names the client; an empty report or another
        // pid ends it.
        queue->runUntilIdle();
        return !seen.back() || seen.back()->processIdentifier != *clientPID;
    }));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tekstush
