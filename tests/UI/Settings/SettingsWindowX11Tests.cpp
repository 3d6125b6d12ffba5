// The settings window on the X display with its window manager, where other clients can do to it what no
// offscreen test can.

#include "Platform/Linux/QtWindowSystem.h"
#include "Platform/X11/OtherClient.h"
#include "Platform/X11/QtXApp.h"
#include "Platform/X11/XSession.h"
#include "UI/Settings/SettingsWindowFixture.h"

#include <QAction>
#include <QListWidget>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::pumpUntil;

using namespace std::chrono_literals;
using tekstush::testing::OtherClient;
using tekstush::testing::SettingsWindowFixture;

// Another client destroys the window outright, which no close does: the next opening makes a new one.
TEST(SettingsWindowX11, AWindowAnotherClientDestroyedIsMadeAgainOnTheNextOpening) {
    TEKSTUSH_REQUIRE_X_SESSION();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    SettingsWindowFixture f([](SettingsPageContext& c) { c.windows = std::make_shared<QtWindowSystem>(); });
    OtherClient other;
    f.show({SettingsTab::clipboard, std::nullopt});
    const auto first = static_cast<xcb_window_t>(f.window->window()->winId());
    ASSERT_TRUE(pumpUntil([&] { return other.isViewable(first); }));

    other.destroyWindow(first);
    EXPECT_TRUE(pumpUntil([&] { return !f.window->isVisible(); }));
    f.show({SettingsTab::general, std::nullopt});
    ASSERT_NE(f.window->window(), nullptr);
    const auto second = static_cast<xcb_window_t>(f.window->window()->winId());
    EXPECT_NE(second, first);
    EXPECT_TRUE(pumpUntil([&] { return other.isViewable(second); }));
    EXPECT_EQ(f.window->sidebar()->currentItem()->text(), "Текстуш");
    EXPECT_FALSE(f.window->back()->isEnabled()) << "a new window starts a new history";

    // Made again, it goes on as any: shown again, it stays the same window.
    f.show({SettingsTab::clipboard, std::nullopt});
    EXPECT_EQ(static_cast<xcb_window_t>(f.window->window()->winId()), second);
    EXPECT_TRUE(f.window->back()->isEnabled());
}

}  // namespace
}  // namespace tekstush
