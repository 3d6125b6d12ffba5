/*
 * Checks the exception hint by rendering it and reading back its texts, buttons, size and window
 * flags. One test takes a single window through its life: rendered as a question, framed, shown,
 * clicked and hovered, then rendered again as a confirmation and hidden. Handlers installed at the
 * start count the clicks and record hover changes, so the order of the events matters. The other
 * test never shows the window and reads only the settings that keep the keyboard focus elsewhere.
 */
#include "UI/ExceptionHint/ExceptionHintWindow.h"

#include "UI/ExceptionHint/ExceptionHintView.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Popup/PaneWidgets.h"
#include "UI/Popup/PopupContainerView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// Made once and never deleted, with static arguments because QApplication refers to them for as
// long as it lives. Each test calls this before creating a widget, so either can run alone.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_UIExceptionHint";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

TEST(ExceptionHintWindow, ShowsTheQuestionWithButtonsThenTheConfirmationWithout) {
    app();
    ExceptionHintWindow window(nullptr);
    int adds = 0, closes = 0;
    std::vector<bool> hovers;
    window.setHandlers({
        .add = [&] { ++adds; },
        .close = [&] { ++closes; },
        .hoverChange = [&](bool hovered) { hovers.push_back(hovered); },
    });

    // The last field selects the state: false asks the question, true further down confirms the
    // answer.
    const Size asked = window.render({u"вообщем", WordException::autocorrect, false});
    auto& view = window.view();
    EXPECT_EQ(view.title(), QStringLiteral("Больше не трогать «вообщем»?"));
    EXPECT_EQ(view.subtitle(), QStringLiteral("Вы дважды отменили мою правку"));
    // The window is not shown yet, so isVisible would be false here; isVisibleTo tells whether the
    // button would appear once the view does.
    EXPECT_TRUE(view.addButton().isVisibleTo(&view));
    EXPECT_TRUE(view.addButton().isActive());
    EXPECT_EQ(view.addButton().text(), QStringLiteral("Не трогать"));
    EXPECT_EQ(view.addButton().toolTip(),
              QStringLiteral("Добавить слово в исключения: это исправление больше его не тронет"));
    EXPECT_EQ(view.closeButton().toolTip(), QStringLiteral("Закрыть"));
    // Every symbol it may show has a picture.
    for (const char* symbol : {"keyboard", "textformat.abc", "checkmark.circle.fill", "xmark"})
        EXPECT_TRUE(hasSymbol(symbol)) << symbol;
    // Each line on one line: the hint is as wide as its longer line needs.
    EXPECT_GT(asked.width, QFontMetrics(view.font()).horizontalAdvance(view.title()));
    // An upper bound that a title or subtitle wrapped onto further lines would be likely to break.
    EXPECT_LT(asked.height, 60);

    window.setFrame({100, 100, asked.width, asked.height});
    window.orderFront();
    QTest::mouseClick(&view.addButton(), Qt::LeftButton);
    QTest::mouseClick(&view.closeButton(), Qt::LeftButton);
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(closes, 1);
    // No real pointer moves: the event is built by hand and sent straight to the container. Its
    // global point is the frame's origin plus the local one, 100 + 5 = 105.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(105, 105));
    QApplication::sendEvent(&window.container(), &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&window.container(), &leave);
    // The whole sequence is compared, so a repeated or missing hover report fails as well as a
    // wrong one.
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));

    // The same window is rendered again, and the view reference taken earlier must show the new
    // state.
    const Size confirmed = window.render({u"вообщем", WordException::autocorrect, true});
    EXPECT_EQ(view.title(), QStringLiteral("Понял, «вообщем» не трогаю"));
    EXPECT_EQ(view.subtitle(), QStringLiteral("Передумаете — «Набор → Автоисправление» или «⋯» в панели"));
    EXPECT_FALSE(view.addButton().isVisibleTo(&view));
    EXPECT_FALSE(view.closeButton().isVisibleTo(&view));
    // Equal heights keep the hint from changing height when the answer replaces the question, even
    // though the buttons are gone.
    EXPECT_EQ(confirmed.height, asked.height);
    window.orderOut();
    EXPECT_FALSE(window.panel().isVisible());
}

TEST(ExceptionHintWindow, NeverTakesTheFocus) {
    app();
    ExceptionHintWindow window(nullptr);
    const auto flags = window.panel().windowFlags();
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    // The window manager does not manage such a window, so it does not give it focus on mapping
    // either.
    EXPECT_TRUE(flags & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(window.panel().testAttribute(Qt::WA_ShowWithoutActivating));
    // Without this a click on a button could move the focus to it inside the panel.
    EXPECT_EQ(window.view().addButton().focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.view().closeButton().focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace tekstush
