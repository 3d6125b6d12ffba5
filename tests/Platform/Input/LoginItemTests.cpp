/*
 * Checks the autostart entry that starts the program at login, first the quoting of its command
 * line, then its life on disk. The second test works in a temporary folder and goes through
 * enabling, disabling, an entry hidden from outside and a folder that cannot be created. Its steps
 * build on each other's files.
 */
#include "Core/Foundation/Files.h"
#include "Platform/Linux/XdgAutostart.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>

namespace tekstush {
namespace {

TEST(XdgAutostart, ExecLineQuotesWhatTheSpecificationReserves) {
    struct Case {
        std::vector<std::string> command;
        std::string expected;
    };
    // A lone backslash ends up as four: quoting makes it two, the string escape doubles both. A
    // percent sign is doubled because it starts a field code, and an empty argument needs quotes
    // or it would vanish.
    const Case cases[] = {
        {{"/usr/bin/tekstush"}, "/usr/bin/tekstush"},
        {{"/opt/My Apps/tekstush", "--quiet"}, R"x("/opt/My Apps/tekstush" --quiet)x"},
        // Inside quotes " ` $ \ take a backslash; the string escapes then double every backslash.
        {{"/tmp/a\"b`c$d\\e"}, R"x("/tmp/a\\"b\\`c\\$d\\\\e")x"},
        {{"/tmp/100%"}, "/tmp/100%%"},
        {{"/tmp/it's;(x)"}, R"x("/tmp/it's;(x)")x"},
        {{"/tmp/a\nb"}, R"x("/tmp/a\nb")x"},
        {{"/bin/x", ""}, R"x(/bin/x "")x"},
    };
    for (const auto& c : cases) EXPECT_EQ(XdgAutostart::execLine(c.command), c.expected) << c.command[0];
}

TEST(XdgAutostart, TogglesTheEntry) {
    const auto home = std::filesystem::temp_directory_path() / ("tekstush-autostart-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    XdgAutostart item(home / "autostart", {"/opt/Текстуш/tekstush"});
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_TRUE(item.setEnabled(false));  // nothing to remove is fine

    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    const auto text = readFile(item.entryPath(), 4096);
    ASSERT_TRUE(text);
    // The newlines on both sides make this match a whole line.
    EXPECT_NE(text->find("\nExec=/opt/Текстуш/tekstush\n"), std::string::npos);
    EXPECT_EQ(text->rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(item.entryPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(item.setEnabled(true));  // twice is harmless

    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(std::filesystem::exists(item.entryPath()));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    // Switched off in the desktop's own settings.
    ASSERT_TRUE(writeFileAtomically(item.entryPath(), XdgAutostart::entry({"/bin/x"}) + "Hidden=true\n"));
    // The file exists again here, so the status must depend on its content too.
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    // A folder that cannot be made gives the system's reason.
    ASSERT_TRUE(writeFileAtomically(home / "file", "x"));
    // A regular file stands where the parent folder should be, so creation fails even for root.
    XdgAutostart blocked(home / "file" / "autostart", {"/bin/x"});
    auto refused = blocked.setEnabled(true);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().message.empty());
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace tekstush
