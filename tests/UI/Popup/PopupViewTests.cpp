/*
 * Checks the popup's view and its hover container with events sent straight to the widgets,
 * without showing a window. The fixture's handlers write each call into one list of strings, and
 * the tests compare the whole list, so order, repeats and unwanted calls all count. A test sets
 * the handlers and a state, resizes the view to its size hint and then clicks, because the click
 * points follow from that size.
 */
#include "UI/Popup/PopupContainerView.h"
#include "UI/Popup/PopupView.h"
#include "UI/Popup/QtApp.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

struct PopupViewTest : ::testing::Test {
    // Widgets cannot be built without an application object, and the fixture's constructor runs
    // before the test's body makes one.
    PopupViewTest() { testing::qtApp(); }
    std::vector<std::string> calls;
    // The handlers write through this, so a view must not outlive the fixture; the tests keep
    // theirs as locals.
    PopupHandlers handlers() {
        PopupHandlers h;
        h.action = [this](const PopupActionID& id) { calls.push_back("action " + id.rawValue()); };
        h.expand = [this] { calls.push_back("expand"); };
        h.showTooltip = [this](const std::string& id, const std::u16string&, const Rect&) {
            calls.push_back("show " + id);
        };
        h.hideTooltip = [this](const std::string& id) { calls.push_back("hide " + id); };
        return h;
    }
    // Expansion 0 is the badge, 1 the full row, and values between are the way from one to the
    // other.
    static PopupState state(double expansion) {
        PopupState s;
        s.items = PopupItem::resolve(PopupActionID::defaultLayout(), {}, {u"слово", false}, {});
        s.expansion = expansion;
        return s;
    }
};

// Fractions are cut off. A button at x = 3 of width 36 has its centre at 21.
QPoint centre(const Rect& r) {
    return QPoint(int(r.x + r.width / 2), int(r.y + r.height / 2));
}

TEST_F(PopupViewTest, ExpandedShowsTheRowAndClicksRunTheAction) {
    PopupView view;
    view.setHandlers(handlers());
    view.setState(state(1));
    const auto l = view.layout();
    // Eight buttons of 36 and one separator of 9, with 3 points around.
    EXPECT_EQ(view.sizeHint(), QSize(8 * 36 + 9 + 6, 28 + 6));
    EXPECT_FALSE(l.badge);
    view.resize(view.sizeHint());
    // The click helper sends no motion of its own, so the hover that shows the label is sent by
    // hand.
    QMouseEvent move(QEvent::MouseMove, centre(l.items[0]), view.mapToGlobal(centre(l.items[0])), Qt::NoButton, {}, {});
    QApplication::sendEvent(&view, &move);
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre(l.items[0]));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre(l.items[1]));  // the separator does nothing
    EXPECT_EQ(calls, (std::vector<std::string>{"show copy", "hide copy", "action copy"}));
}

TEST_F(PopupViewTest, CollapsedBadgeExpandsOnClickOnlyWhenFullyCollapsed) {
    PopupView view;
    view.setHandlers(handlers());
    view.setState(state(0));
    EXPECT_EQ(view.sizeHint(), QSize(26, 26));
    view.resize(view.sizeHint());
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(13, 13));
    EXPECT_EQ(calls, (std::vector<std::string>{"expand"}));

    calls.clear();
    view.setState(state(0.5));
    view.resize(view.sizeHint());
    // The full row is 8 * 36 + 9 + 6 = 303 wide, so half-way gives 26 + 277 * 0.5 = 164.5, rounded
    // up to 165. The height is midway between 26 and 34.
    EXPECT_EQ(view.sizeHint(), QSize(int(std::round(26 + (8 * 36 + 9 + 6 - 26) * 0.5)), 30));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() / 2, view.height() / 2));
    // The hide comes without a show before it, as no motion was sent: a click hides the label
    // whether or not one is up.
    EXPECT_EQ(calls, (std::vector<std::string>{"hide transform", "action transform"}))
        << "mid-way the badge lets the click through to the half-shown row";
}

TEST_F(PopupViewTest, WithoutHandlersNothingReacts) {
    PopupView view;
    view.setHandlers(handlers());
    view.setHandlers(std::nullopt);  // as when the panel hides: the old handlers must not hear anything
    view.setState(state(0));
    view.resize(view.sizeHint());
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(13, 13));
    // The badge and the row react in different ways, so both are tried.
    view.setState(state(1));
    view.resize(view.sizeHint());
    const auto first = centre(view.layout().items[0]);
    QMouseEvent move(QEvent::MouseMove, first, view.mapToGlobal(first), Qt::NoButton, {}, {});
    QApplication::sendEvent(&view, &move);
    QTest::mouseClick(&view, Qt::LeftButton, {}, first);
    EXPECT_TRUE(calls.empty());
}

TEST_F(PopupViewTest, ContainerRadiusAndHover) {
    PopupContainerView container(new QWidget, 10);
    std::vector<bool> hovers;
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // Calling an empty std::function would throw, so the container has to check for one first.
    QApplication::sendEvent(&container, &enter);  // no callback: nothing
    container.onHoverChange = [&](bool in) { hovers.push_back(in); };
    QApplication::sendEvent(&container, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&container, &leave);
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
    container.setCornerRadius(7);
    EXPECT_EQ(container.cornerRadius(), 7);
}

}  // namespace
}  // namespace tekstush
