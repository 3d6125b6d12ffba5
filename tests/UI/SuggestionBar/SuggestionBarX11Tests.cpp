// The suggestion bar on a real X server with a window manager, over another application that holds
// the keyboard focus and goes on taking the keys typed.

#include "Platform/Linux/QtScreens.h"
#include "Platform/Linux/QtWindowSystem.h"
#include "Platform/X11/QtXApp.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/SuggestionBar/QtApp.h"
#include "UI/SuggestionBar/SuggestionBarView.h"
#include "UI/SuggestionBar/SuggestionPanelController.h"

#include <QApplication>
#include <QMenu>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace tekstush {
namespace {

using namespace std::chrono_literals;

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string activeWindow() {
    return trimmed(testing::run({"xdotool", "getactivewindow"}).output);
}
std::string focusWindow() {
    return trimmed(testing::run({"xdotool", "getwindowfocus"}).output);
}

using testing::pumpUntil;

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool moveAndClick(QPoint at, int button) {
    return testing::run({"xdotool", "mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click",
                         std::to_string(button)})
               .status == 0;
}

TEST(SuggestionBarX11, ShowsOverTheClientWhichKeepsTheFocusAndTheKeys) {
    TEKSTUSH_REQUIRE_X_SESSION();
    // Typed by key codes: the US layout must be the one in use, whatever the case before left.
    ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
    testing::qtApp();
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-bar-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto output = folder / "client.txt";
    testing::Child client({TEKSTUSH_TEST_CLIENT, output.string()});
    ASSERT_EQ(client.readLine(10s), "ready");
    const std::string clientWindow = activeWindow();
    const std::string clientFocus = focusWindow();
    ASSERT_FALSE(clientWindow.empty());

    SuggestionPanelController bar(std::make_shared<QtScreens>(), std::make_shared<QtWindowSystem>());
    std::vector<std::size_t> accepted;
    int settings = 0;
    bar.onAccept = [&](std::size_t i) { accepted.push_back(i); };
    bar.onOpenSettings = [&] { ++settings; };
    const std::vector<Suggestion> shown = {{u"приве", u"т", SuggestionSource::system},
                                           {u"приве", u"тствую", SuggestionSource::dictionary}};
    const Rect caret{300, 200, 2, 18};
    bar.show(shown, caret);
    ASSERT_TRUE(pumpUntil([&] { return bar.panel().windowHandle() && bar.panel().windowHandle()->isExposed(); }));
    ASSERT_TRUE(testing::windowManagerSettled());
    EXPECT_EQ(activeWindow(), clientWindow) << "showing never activates the program";
    EXPECT_EQ(focusWindow(), clientFocus);
    // Below the caret on the screen, its text starting by the caret.
    const QRect onScreen = bar.panel().geometry();
    EXPECT_EQ(onScreen.left(), 290);
    EXPECT_EQ(onScreen.top(), 200 + 18 + 5);

    // Updated as the user types on.
    ASSERT_TRUE(testing::typeByKeys("ok"));
    EXPECT_TRUE(pumpUntil([&] { return readAll(output) == "ok"; }));
    bar.show({shown[1]}, caret);
    ASSERT_TRUE(testing::windowManagerSettled());
    EXPECT_EQ(focusWindow(), clientFocus);

    // A click accepts; the client keeps the focus and the keys.
    bar.show(shown, caret);
    ASSERT_TRUE(testing::windowManagerSettled());
    const auto buttons = bar.hostingView().buttons();
    ASSERT_EQ(buttons.size(), 2u);
    ASSERT_TRUE(moveAndClick(buttons[1]->mapToGlobal(buttons[1]->rect().center()), 1));
    ASSERT_TRUE(pumpUntil([&] { return !accepted.empty(); }));
    EXPECT_EQ(accepted, (std::vector<std::size_t>{1}));
    ASSERT_TRUE(testing::windowManagerSettled());
    EXPECT_EQ(activeWindow(), clientWindow);
    EXPECT_EQ(focusWindow(), clientFocus);
    ASSERT_TRUE(testing::typeByKeys(" a"));
    EXPECT_TRUE(pumpUntil([&] { return readAll(output) == "ok a"; }));

    // The menu takes the keys only while it is open; closed, they go to the client again.
    ASSERT_TRUE(moveAndClick(buttons[0]->mapToGlobal(buttons[0]->rect().center()), 3));
    QMenu* menu = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        menu = bar.hostingView().findChild<QMenu*>();
        return menu && menu->isVisible();
    }));
    const QList<QAction*> entries = menu->actions();
    ASSERT_FALSE(entries.isEmpty());
    QAction* last = entries.back();
    EXPECT_EQ(last->text(), QStringLiteral("Настройки подсказок…"));
    ASSERT_TRUE(moveAndClick(menu->mapToGlobal(menu->actionGeometry(last).center()), 1));
    ASSERT_TRUE(pumpUntil([&] { return settings == 1; }));
    ASSERT_TRUE(testing::windowManagerSettled());
    EXPECT_EQ(activeWindow(), clientWindow);
    EXPECT_EQ(focusWindow(), clientFocus);
    ASSERT_TRUE(testing::typeByKeys("b"));
    EXPECT_TRUE(pumpUntil([&] { return readAll(output) == "ok ab"; }));

    // The bar stays out of the window manager's lists.
    const auto listed = testing::run({"xprop", "-root", "_NET_CLIENT_LIST"}).output;
    std::ostringstream id;
    id << std::hex << std::showbase << bar.panel().winId();
    EXPECT_EQ(listed.find(id.str()), std::string::npos);

    bar.panel().orderOut();
    EXPECT_TRUE(pumpUntil([&] { return !bar.panel().QWidget::isVisible(); }));
    EXPECT_FALSE(bar.isMouseOver());
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tekstush
