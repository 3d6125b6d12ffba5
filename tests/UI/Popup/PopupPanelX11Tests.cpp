// The popup's panels on a real X server with a window manager, over another application that holds
// the keyboard focus.

#include "Core/Popup/PopupItem.h"
#include "Core/Popup/PopupPresenter.h"
#include "Core/Popup/PopupTooltip.h"
#include "Platform/Fake/FakeScreens.h"
#include "Platform/Linux/QtMainQueue.h"
#include "UI/Popup/PopupContainerView.h"
#include "UI/Popup/PopupPanel.h"
#include "UI/Popup/PopupTooltipPanel.h"
#include "UI/Popup/PopupView.h"
#include "UI/Popup/QtApp.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tekstush {
namespace {

using namespace std::chrono_literals;

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string activeWindow() { return trimmed(testing::run({"xdotool", "getactivewindow"}).output); }
std::string focusWindow() { return trimmed(testing::run({"xdotool", "getwindowfocus"}).output); }

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    return testing::eventually(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return condition();
        },
        timeout);
}

void pumpFor(std::chrono::milliseconds span) {
    pumpUntil([] { return false; }, span);
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PopupPanelX11, ShowsOverTheClientWithoutTakingFocusExpandsOnHoverAndClicks) {
    TEKSTUSH_REQUIRE_X_SESSION();
    testing::qtApp();
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-popup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto output = folder / "client.txt";
    testing::Child client({TEKSTUSH_TEST_CLIENT, output.string()});
    ASSERT_EQ(client.readLine(10s), "ready");
    const std::string clientWindow = activeWindow();
    const std::string clientFocus = focusWindow();
    ASSERT_FALSE(clientWindow.empty());

    auto queue = std::make_shared<QtMainQueue>();
    SystemClock clock;
    auto* view = new PopupView;
    auto* container = new PopupContainerView(view, 10);
    PopupPanel panel(container);
    PopupPresenter presenter(panel, queue, clock);
    PopupTooltipPanel tooltipPanel;
    FakeScreens screens;
    const auto geometry = QGuiApplication::primaryScreen()->geometry();
    screens.all = {{"primary", {0, 0, double(geometry.width()), double(geometry.height())},
                    {0, 0, double(geometry.width()), double(geometry.height())}}};
    PopupTooltipController tooltip(tooltipPanel, screens, queue, clock);

    PopupState state;
    state.items = PopupItem::resolve(PopupActionID::defaultLayout(), {}, {u"слово", true}, {});
    state.isEditable = true;
    state.expansion = 0;

    std::vector<std::string> actions;
    // What the controller does: lay out from the view, place the panel beside the anchor, keep the
    // container's radius in step.
    const Point anchor{400, double(geometry.height()) - 300};
    auto layout = [&] {
        view->setState(state);
        const QSize size = view->sizeHint();
        container->setCornerRadius(PopupExpansion::frame(state.expansion, state.icon.size).cornerRadius);
        presenter.place({anchor.x - size.width() / 2.0, anchor.y, double(size.width()), double(size.height())}, true);
    };
    PopupHandlers handlers;
    handlers.expand = [&] {
        if (state.expansion == 1) return;
        state.expansion = 1;
        layout();
    };
    handlers.action = [&](const PopupActionID& id) { actions.push_back(id.rawValue()); };
    handlers.showTooltip = [&](const std::string& id, const std::u16string& text, const Rect& frame) {
        if (state.expansion != 1) return;
        const QPoint mid = view->mapToGlobal(QPoint(int(frame.x + frame.width / 2), 0));
        tooltip.show(id, text, [&, midX = double(mid.x())]() -> std::optional<PopupTooltipController::Placement> {
            if (!panel.isVisible() || presenter.progress().value != 1) return std::nullopt;
            return PopupTooltipController::Placement{midX, presenter.restingFrame(), true};
        });
    };
    handlers.hideTooltip = [&](const std::string& id) {
        if (tooltip.currentID() == id) tooltip.hide();
    };
    view->setHandlers(handlers);
    container->onHoverChange = [&](bool inside) {
        if (inside) handlers.expand();
        else tooltip.hide();
    };

    layout();
    bool presented = false;
    presenter.present([&] { presented = true; });
    ASSERT_TRUE(pumpUntil([&] { return presented; }));
    ASSERT_TRUE(pumpUntil([&] { return panel.QWidget::isVisible() && panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    pumpFor(200ms);
    EXPECT_EQ(activeWindow(), clientWindow) << "the panel never activates";
    EXPECT_EQ(focusWindow(), clientFocus);

    // Hovering the badge unfolds the row.
    const QPoint badge = panel.geometry().center();
    ASSERT_EQ(testing::run({"xdotool", "mousemove", "--sync", std::to_string(badge.x()), std::to_string(badge.y())}).status, 0);
    ASSERT_TRUE(pumpUntil([&] { return state.expansion == 1; }));
    pumpFor(100ms);

    // Away from the popup and back after the grace: resting on the first button shows its label
    // after 0.4 s.
    ASSERT_EQ(testing::run({"xdotool", "mousemove", "--sync", "5", "5"}).status, 0);
    pumpFor(700ms);
    EXPECT_FALSE(tooltipPanel.QWidget::isVisible());
    const auto items = view->layout().items;
    const QPoint copy = view->mapToGlobal(QPoint(int(items[0].x + items[0].width / 2), int(items[0].y + items[0].height / 2)));
    const auto rested = std::chrono::steady_clock::now();

    ASSERT_EQ(testing::run({"xdotool", "mousemove", "--sync", std::to_string(copy.x()), std::to_string(copy.y())}).status, 0);
    ASSERT_TRUE(pumpUntil([&] { return tooltipPanel.QWidget::isVisible(); }, 3s));
    EXPECT_GE(std::chrono::steady_clock::now() - rested, 380ms);
    EXPECT_EQ(tooltipPanel.text(), QString::fromUtf16(u"Копировать"));
    EXPECT_LT(tooltipPanel.geometry().bottom(), panel.geometry().top()) << "above the popup";

    // The first click reaches the button; the client keeps its focus and goes on taking keys.
    ASSERT_EQ(testing::run({"xdotool", "click", "1"}).status, 0);
    ASSERT_TRUE(pumpUntil([&] { return !actions.empty(); }));
    EXPECT_EQ(actions, (std::vector<std::string>{"copy"}));
    EXPECT_FALSE(tooltipPanel.QWidget::isVisible()) << "a click hides the label";
    pumpFor(100ms);
    EXPECT_EQ(activeWindow(), clientWindow);
    ASSERT_EQ(testing::run({"xdotool", "type", "--delay", "20", "ok"}).status, 0);
    EXPECT_TRUE(pumpUntil([&] { return readAll(output) == "ok"; }));

    // The panel stays out of the window manager's lists.
    const auto listed = testing::run({"xprop", "-root", "_NET_CLIENT_LIST"}).output;
    std::ostringstream id;
    id << std::hex << std::showbase << panel.winId();
    EXPECT_EQ(listed.find(id.str()), std::string::npos);

    presenter.dismiss();
    EXPECT_TRUE(pumpUntil([&] { return !panel.QWidget::isVisible(); }));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tekstush
