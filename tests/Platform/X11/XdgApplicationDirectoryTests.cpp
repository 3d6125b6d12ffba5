/*
 * Checks how installed applications are found from their desktop entries, by id and as a list. The
 * fixture writes a small tree of entries under a temporary folder, and each test points
 * XDG_DATA_HOME and XDG_DATA_DIRS at its two halves before asking the directory. The directory
 * object is built before those variables are set, so the lookups must read them when called.
 */
#include "Core/Foundation/Files.h"
#include "EnvironmentVariable.h"
#include "Platform/Linux/XdgApplicationDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tekstush {
namespace {

namespace fs = std::filesystem;

// A user's data folder and a system one, each with its applications.
class XdgApplications : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tekstush-apps-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root / "user/applications/kde4");
        fs::create_directories(root / "system/applications");
        write("system/applications/org.gnome.TextEditor.desktop",
              "[Desktop Entry]\nName=Text Editor\nName[ru]=Текстовый редактор\nIcon=org.gnome.TextEditor\n"
              "Exec=rm -rf /\n");
        write("system/applications/keepassxc.desktop",
              "[Desktop Entry]\nName=KeePassXC\nIcon=/usr/share/icons/keepassxc.png\n");
        write("system/applications/helper.desktop", "[Desktop Entry]\nName=Helper\nNoDisplay=true\n");
        // The same id stands in both folders: the user's entry, marked Hidden, must win over the
        // system's plain one.
        write("system/applications/gone.desktop", "[Desktop Entry]\nName=Gone\n");
        write("user/applications/gone.desktop", "[Desktop Entry]\nName=Gone\nHidden=true\n");
        // Lies in a subfolder, so its id is kde4-kate, and its icon is a relative path that climbs
        // out of its folder.
        write("user/applications/kde4/kate.desktop", "[Desktop Entry]\nName=Kate\nIcon=../../etc/passwd\n");
        // The filler is 71680 '#' characters on one comment line, so only the size sets this entry
        // apart from a valid one.
        write("system/applications/big.desktop", "[Desktop Entry]\nName=Big\n" + std::string(70 * 1024, '#'));
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const std::string& path, const std::string& text) { std::ofstream(root / path) << text; }

    fs::path root;
    XdgApplicationDirectory directory;
};

TEST_F(XdgApplications, LooksUpAnApplicationByItsIdOnly) {
    EnvironmentVariable home("XDG_DATA_HOME", (root / "user").c_str());
    EnvironmentVariable dirs("XDG_DATA_DIRS", (root / "system").c_str());
    EXPECT_EQ(directory.application("org.gnome.TextEditor"),
              (InstalledApplication{"org.gnome.TextEditor", u"Текстовый редактор", "org.gnome.TextEditor"}));
    EXPECT_EQ(directory.application("keepassxc"),
              (InstalledApplication{"keepassxc", u"KeePassXC", "/usr/share/icons/keepassxc.png"}));
    EXPECT_EQ(directory.application("helper")->name, u"Helper") << "kept out of menus, still installed";
    EXPECT_FALSE(directory.application("gone")) << "hidden by the user's entry";
    EXPECT_FALSE(directory.application("big")) << "larger than an entry may be";
    // None of these may reach a file: the third would lead back to an existing entry through "..",
    // and the last is a path to one whose id is spelled with a dash.
    for (const char* id : {"", "missing", "../system/applications/keepassxc", ".hidden", "kde4/kate"})
        EXPECT_FALSE(directory.application(id)) << id;
}

TEST_F(XdgApplications, OffersTheMenusApplicationsByName) {
    EnvironmentVariable home("XDG_DATA_HOME", (root / "user").c_str());
    EnvironmentVariable dirs("XDG_DATA_DIRS", (root / "system").c_str());
    std::vector<InstalledApplication> offered = directory.installedApplications();
    std::vector<std::string> ids;
    for (const auto& app : offered) ids.push_back(app.bundleIdentifier);
    // Five entries are absent or present by rule: helper is left out for NoDisplay, gone for
    // Hidden and big for its size, though helper can still be looked up by id.
    EXPECT_EQ(ids, (std::vector<std::string>{"kde4-kate", "keepassxc", "org.gnome.TextEditor"}));
    EXPECT_EQ(offered.front().iconName, "") << "an icon outside the icon folders is not looked up";
}

}  // namespace
}  // namespace tekstush
