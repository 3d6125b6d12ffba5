/*
 * Checks how a layout name such as "ru(winkeys)" is looked up in GNOME's list of input sources and
 * among ibus engine names, with no desktop running.
 */
#include "Platform/Linux/DesktopGroupOwner.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

TEST(DesktopGroupOwner, FindsTheSourceInGnomesList) {
    const std::string sources = "[('xkb', 'us'), ('ibus', 'mozc-jp'), ('xkb', 'ru+winkeys'), ('xkb', 'ru')]";
    EXPECT_EQ(DesktopGroupOwner::gnomeIndex(sources, "us"), 0u);
    // The ibus entry counts too, so this is 2, not 1.
    EXPECT_EQ(DesktopGroupOwner::gnomeIndex(sources, "ru(winkeys)"), 2u);
    EXPECT_EQ(DesktopGroupOwner::gnomeIndex(sources, "ru"), 3u);
    EXPECT_EQ(DesktopGroupOwner::gnomeIndex(sources, "de"), std::nullopt);
    EXPECT_EQ(DesktopGroupOwner::gnomeIndex("@a(ss) []", "us"), std::nullopt);
    // A list cut short gives nothing, even though "us" can be read in it.
    EXPECT_EQ(DesktopGroupOwner::gnomeIndex("[('xkb', 'us'", "us"), std::nullopt);
}

TEST(DesktopGroupOwner, FindsTheIbusEngineOfALayout) {
    // The carriage return and the leading spaces must not end up in the names found.
    const std::string engines = "mozc-jp\nxkb:us::eng\nxkb:ru::rus\r\n  xkb:ru:winkeys:rus\n";
    EXPECT_EQ(DesktopGroupOwner::ibusEngine(engines, "us"), "xkb:us::eng");
    EXPECT_EQ(DesktopGroupOwner::ibusEngine(engines, "ru"), "xkb:ru::rus");
    EXPECT_EQ(DesktopGroupOwner::ibusEngine(engines, "ru(winkeys)"), "xkb:ru:winkeys:rus");
    EXPECT_EQ(DesktopGroupOwner::ibusEngine(engines, "de"), std::nullopt);
}

}  // namespace
}  // namespace tekstush
