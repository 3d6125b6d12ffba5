// The popup's panels on a real X server with a window manager, over another application that holds
// the keyboard focus.

#include "Core/Popup/PopupItem.h"
#include "Core/Popup/PopupPresenter.h"
#include "Core/Popup/PopupTooltip.h"
#include "Platform/Fake/FakeScreens.h"
#include "Platform/Linux/QtMainQueue.h"
#include "Platform/Linux/QtWindowSystem.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/Popup/PopupContainerView.h"
#include "UI/Popup/PopupTooltipPanel.h"
#include "UI/Popup/PopupView.h"
#include "UI/Popup/QtApp.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tekstush {
namespace {

using namespace std::chrono_literals;

// xdotool ends its answer with a line break. Only the end is trimmed, and an empty answer stays
// empty.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The window manager's idea of the active window, as a decimal id in text, or an empty string when
// xdotool prints none.
std::string activeWindow() {
    return trimmed(testing::run({"xdotool", "getactivewindow"}).output);
}
// The X server's input focus, which can differ from the active window. The test compares both,
// since a panel could take one without the other.
std::string focusWindow() {
    return trimmed(testing::run({"xdotool", "getwindowfocus"}).output);
}

using testing::pumpFor;
using testing::pumpUntil;

// A file that does not exist yet reads as empty, so this can be polled while the client is still
// to write.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Plays the controller's part with local variables: the handlers change one PopupState, and layout
// hands it to the view and moves the panel. This leaves the view, container, presenter and tooltip
// to be tested together without the real controller.
TEST(PopupPanelX11, ShowsOverTheClientWithoutTakingFocusExpandsOnHoverAndClicks) {
    TEKSTUSH_REQUIRE_X_SESSION();
    // Typed by key codes: the US layout must be the one in use, whatever the case before left.
    ASSERT_TRUE(testing::useKeyboardLayouts("us,ru", true));
    testing::qtApp();
    const auto folder = std::filesystem::temp_directory_path() / ("tekstush-popup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto output = folder / "client.txt";
    testing::Child client({TEKSTUSH_TEST_CLIENT, output.string()});
    ASSERT_EQ(client.readLine(10s), "ready");
    const std::string clientWindow = activeWindow();
    const std::string clientFocus = focusWindow();
    // The ids taken before the panel exists are the measure for the checks below. Two empty
    // answers would compare equal and prove nothing, hence this assertion.
    ASSERT_FALSE(clientWindow.empty());

    auto queue = std::make_shared<QtMainQueue>();
    SystemClock clock;
    auto* view = new PopupView;
    auto* container = new PopupContainerView(view, 10);
    auto windows = std::make_shared<QtWindowSystem>();
    PopupPanel panel(windows, container);
    PopupPresenter presenter(panel, queue, clock);
    PopupTooltipPanel tooltipPanel(windows);
    // The fake gets the real primary screen's size, so that the tooltip is placed in the same
    // coordinates the X server uses.
    FakeScreens screens;
    const auto geometry = QGuiApplication::primaryScreen()->geometry();
    screens.all = {{"primary",
                    {0, 0, double(geometry.width()), double(geometry.height())},
                    {0, 0, double(geometry.width()), double(geometry.height())}}};
    PopupTooltipController tooltip(tooltipPanel, screens, queue, clock);

    // The single state behind everything shown. Handlers change it and then call layout; the view
    // sees no change until then.
    PopupState state;
    state.items = PopupItem::resolve(PopupActionID::defaultLayout(), {}, {u"слово", true}, {});
    state.isEditable = true;
    state.expansion = 0;

    std::vector<std::string> actions;
    // What the controller does: lay out from the view, place the panel beside the anchor, keep the
    // container's radius in step.
    const Point anchor{400, double(geometry.height()) - 300};
    auto layout = [&] {
        // The state goes in first because the size hint depends on the expansion. The panel is
        // centred on the anchor at x = 400, so a badge 26 wide starts at 387, and the wider row
        // grows to both sides.
        view->setState(state);
        const QSize size = view->sizeHint();
        container->setCornerRadius(PopupExpansion::frame(state.expansion, state.icon.size).cornerRadius);
        presenter.place({anchor.x - size.width() / 2.0, anchor.y, double(size.width()), double(size.height())}, true);
    };
    PopupHandlers handlers;
    handlers.expand = [&] {
        // The pointer may enter again after the row is unfolded; without this return each entry
        // would place the panel anew.
        if (state.expansion == 1) return;
        state.expansion = 1;
        layout();
    };
    handlers.action = [&](const PopupActionID& id) { actions.push_back(id.rawValue()); };
    handlers.showTooltip = [&](const std::string& id, const std::u16string& text, const Rect& frame) {
        // The badge gets no label, only the buttons of the unfolded row.
        if (state.expansion != 1) return;
        const QPoint mid = view->mapToGlobal(QPoint(int(frame.x + frame.width / 2), 0));
        // The tooltip asks for its place through this function, not through a fixed value. It
        // answers nullopt while the panel is hidden or still animating, so that no label is set
        // against a moving frame. The middle is captured by value, as the point it comes from is
        // gone by then.
        tooltip.show(id, text, [&, midX = double(mid.x())]() -> std::optional<PopupTooltipController::Placement> {
            if (!panel.isVisible() || presenter.progress().value != 1) return std::nullopt;
            return PopupTooltipController::Placement{midX, presenter.restingFrame(), true};
        });
    };
    handlers.hideTooltip = [&](const std::string& id) {
        // Only the label's own button may hide it. A late call from the button just left must not
        // close the label of the next one.
        if (tooltip.currentID() == id) tooltip.hide();
    };
    view->setHandlers(handlers);
    // Leaving hides the label but does not fold the row, and the steps below rely on that: the
    // pointer goes away and comes back to a row that is still open.
    container->onHoverChange = [&](bool inside) {
        if (inside)
            handlers.expand();
        else
            tooltip.hide();
    };

    // The panel needs a size and a place before it is presented.
    layout();
    bool presented = false;
    presenter.present([&] { presented = true; });
    ASSERT_TRUE(pumpUntil([&] { return presented; }));
    ASSERT_TRUE(pumpUntil(
        [&] { return panel.QWidget::isVisible() && panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    // A window manager could hand over the focus a moment after the panel appears, so it is left
    // to finish before the ids are compared.
    ASSERT_TRUE(testing::windowManagerSettled());
    EXPECT_EQ(activeWindow(), clientWindow) << "the panel never activates";
    EXPECT_EQ(focusWindow(), clientFocus);

    // Hovering the badge unfolds the row.
    const QPoint badge = panel.geometry().center();
    ASSERT_EQ(
        testing::run({"xdotool", "mousemove", "--sync", std::to_string(badge.x()), std::to_string(badge.y())}).status,
        0);
    ASSERT_TRUE(pumpUntil([&] { return state.expansion == 1; }));
    pumpFor(100ms);

    // Away from the popup and back after the grace: resting on the first button shows its label
    // after 0.4 s.
    ASSERT_EQ(testing::run({"xdotool", "mousemove", "--sync", "5", "5"}).status, 0);
    // Longer than the 0.4 s delay: a label still pending from the time over the row would have
    // appeared by now.
    pumpFor(700ms);
    EXPECT_FALSE(tooltipPanel.QWidget::isVisible());
    // Read after the unfolding, as the badge and the row are laid out differently.
    const auto items = view->layout().items;
    const QPoint copy =
        view->mapToGlobal(QPoint(int(items[0].x + items[0].width / 2), int(items[0].y + items[0].height / 2)));
    // Taken before the move, so the time xdotool needs is counted in and the measured rest can
    // only come out too long. The lower limit of 380 ms allows 20 ms for timer slack.
    const auto rested = std::chrono::steady_clock::now();

    ASSERT_EQ(
        testing::run({"xdotool", "mousemove", "--sync", std::to_string(copy.x()), std::to_string(copy.y())}).status, 0);
    ASSERT_TRUE(pumpUntil([&] { return tooltipPanel.QWidget::isVisible(); }, 3s));
    EXPECT_GE(std::chrono::steady_clock::now() - rested, 380ms);
    EXPECT_EQ(tooltipPanel.text(), QString::fromUtf16(u"Копировать"));
    EXPECT_LT(tooltipPanel.geometry().bottom(), panel.geometry().top()) << "above the popup";

    // The first click reaches the button; the client keeps its focus and goes on taking keys.
    ASSERT_EQ(testing::run({"xdotool", "click", "1"}).status, 0);
    // The whole list is compared next, so a click reported twice, or one that also ran a
    // neighbour, would fail.
    ASSERT_TRUE(pumpUntil([&] { return !actions.empty(); }));
    EXPECT_EQ(actions, (std::vector<std::string>{"copy"}));
    EXPECT_FALSE(tooltipPanel.QWidget::isVisible()) << "a click hides the label";
    ASSERT_TRUE(testing::windowManagerSettled());
    EXPECT_EQ(activeWindow(), clientWindow);
    // The keys go to whichever window has the focus. The client's file must hold exactly these two
    // letters, so the click put nothing into it either.
    ASSERT_TRUE(testing::typeByKeys("ok"));
    EXPECT_TRUE(pumpUntil([&] { return readAll(output) == "ok"; }));

    // The panel stays out of the window manager's lists.
    const auto listed = testing::run({"xprop", "-root", "_NET_CLIENT_LIST"}).output;
    std::ostringstream id;
    // xprop prints window ids in hexadecimal with the prefix, so the panel's id is written the
    // same way: 31457287 becomes 0x1e00007.
    id << std::hex << std::showbase << panel.winId();
    EXPECT_EQ(listed.find(id.str()), std::string::npos);

    presenter.dismiss();
    // Dismissal need not be immediate, so the hidden state is awaited.
    EXPECT_TRUE(pumpUntil([&] { return !panel.QWidget::isVisible(); }));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

// The bounding shape of a window as rectangles (one rectangle: no shape).
std::vector<xcb_rectangle_t> boundingShape(xcb_connection_t* connection, xcb_window_t window) {
    // No reply gives an empty list, which differs from the single rectangle of an unshaped window.
    std::vector<xcb_rectangle_t> rectangles;
    auto* reply = xcb_shape_get_rectangles_reply(
        connection, xcb_shape_get_rectangles(connection, window, XCB_SHAPE_SK_BOUNDING), nullptr);
    if (!reply) return rectangles;
    const auto* first = xcb_shape_get_rectangles_rectangles(reply);
    // The rectangles lie inside the reply's memory, so they are copied out before it is freed; xcb
    // leaves the freeing to the caller.
    rectangles.assign(first, first + xcb_shape_get_rectangles_rectangles_length(reply));
    std::free(reply);
    return rectangles;
}

// Without a compositing manager (openbox has none) the rounded panel's corners would show black: it is
// cut to its outline. With one, it keeps its translucency and its plain rectangle.
TEST(PopupPanelX11, CutToItsOutlineOnlyWithoutACompositor) {
    TEKSTUSH_REQUIRE_X_SESSION();
    testing::qtApp();
    // A connection apart from Qt's, so the shape is read back from the server and not from what
    // the toolkit believes it has set.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const auto shots = std::filesystem::temp_directory_path() / ("tekstush-shape-" + std::to_string(::getpid()));
    std::filesystem::create_directories(shots);

    auto* content = new PopupContainerView(new QWidget, 12);
    auto windows = std::make_shared<QtWindowSystem>();
    PopupPanel panel(windows, content);
    panel.setCornerRadius(12);
    panel.setGeometry(200, 200, 220, 60);
    // The first half makes sense only without a compositor, so a session that has one stops the
    // test here.
    ASSERT_FALSE(windows->isComposited()) << "a compositing manager runs in the test session";
    panel.show();
    ASSERT_TRUE(pumpUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    const auto window = xcb_window_t(panel.winId());
    // An unshaped window has one rectangle, while a rounded outline is made of several bands of
    // different widths. It is polled because the shape may reach the server after the window is
    // exposed.
    EXPECT_TRUE(pumpUntil([&] { return boundingShape(connection, window).size() > 4; }))
        << "rounded corners take rectangles of their own";
    const auto cut = boundingShape(connection, window);
    // The right and bottom edges are outside: a rectangle at x = 10 of width 5 covers 10 to 14.
    const auto covers = [](const std::vector<xcb_rectangle_t>& shape, int x, int y) {
        for (const auto& r : shape)
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
        return false;
    };
    EXPECT_FALSE(covers(cut, 0, 0)) << "the corner is outside the outline";
    EXPECT_TRUE(covers(cut, 110, 30));
    // The content is told as well, since nothing would blend its translucent background with what
    // lies behind. The property goes back to false in the second half.
    EXPECT_TRUE(content->property("opaqueBackground").toBool());
    // Its tooltip too.
    PopupTooltipPanel tooltip(windows);
    tooltip.show(u"Копировать", fromQt(QRect(200, 280, 90, 22)));
    ASSERT_TRUE(pumpUntil([&] { return tooltip.windowHandle() && tooltip.windowHandle()->isExposed(); }));
    EXPECT_TRUE(pumpUntil([&] { return boundingShape(connection, xcb_window_t(tooltip.winId())).size() > 2; }));
    const auto tooltipShape = boundingShape(connection, xcb_window_t(tooltip.winId()));
    EXPECT_FALSE(covers(tooltipShape, 0, 0));
    // A picture for a person to look at. The exit status is not checked, so a machine without the
    // tool still passes.
    testing::run({"import", "-window", "root", (shots / "without-compositor.png").string()});
    tooltip.hide();
    // Hidden here and shown again once the selection has an owner, so that the second showing
    // meets the new situation.
    panel.hide();

    // A compositing manager as far as the panel can tell: someone owns _NET_WM_CM_S0.
    xcb_connection_t* manager = xcb_connect(nullptr, nullptr);
    // A window of one pixel that is not mapped; it exists only because a selection must be owned
    // by a window.
    const xcb_window_t owner = xcb_generate_id(manager);
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(manager)).data;
    xcb_create_window(manager, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // 13 is the length of the name, which xcb takes apart from the text, and the 0 before it has
    // the atom created if nobody has used it yet.
    auto* atom = xcb_intern_atom_reply(manager, xcb_intern_atom(manager, 0, 13, "_NET_WM_CM_S0"), nullptr);
    ASSERT_TRUE(atom);
    xcb_set_selection_owner(manager, owner, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    // The answer itself is thrown away. Waiting for it makes sure that the server has dealt with
    // the earlier requests on this connection, the change of owner among them, before isComposited
    // asks from another one.
    std::free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));
    EXPECT_TRUE(windows->isComposited());
    panel.show();
    // The outline's cut is taken off again.
    EXPECT_TRUE(pumpUntil([&] { return boundingShape(connection, window).size() == 1; }));
    const auto whole = boundingShape(connection, window);
    ASSERT_EQ(whole.size(), 1u);
    // One rectangle could still be a cut, so its width is compared with the panel's.
    EXPECT_EQ(whole[0].width, panel.width());
    EXPECT_FALSE(content->property("opaqueBackground").toBool());
    testing::run({"import", "-window", "root", (shots / "with-compositor.png").string()});
    panel.hide();
    // Closing the connection destroys the owner window and with it the ownership, so later tests
    // find the session without a compositor again.
    xcb_disconnect(manager);
    xcb_disconnect(connection);
    std::printf("screenshots in %s\n", shots.string().c_str());
}

}  // namespace
}  // namespace tekstush
