/*
 * Checks the pane that shows a selection's statistics and the rows for a word's exceptions. The
 * fixture's helpers reduce the pane to lists of label texts, row texts and kinds of children,
 * which the tests compare with what a given PanelMenu should produce. One test clicks a row and
 * lets the handler set a changed menu, as a real change of state would; the last puts the pane
 * into a PopupView and checks the column's size.
 */
#include "UI/Kit/GlassStyle.h"
#include "UI/Popup/MenuDetailView.h"
#include "UI/Popup/PopupView.h"
#include "UI/Popup/QtApp.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

struct MenuDetailTest : ::testing::Test {
    MenuDetailTest() { testing::qtApp(); }

    static QStringList labels(const QWidget& pane) {
        QStringList texts;
        for (auto* label : pane.findChildren<QLabel*>()) texts << label->text();
        return texts;
    }
    static QStringList rows(const QWidget& pane) {
        QStringList texts;
        for (auto* row : pane.findChildren<MenuRowButton*>()) texts << row->text();
        return texts;
    }
    // Children in the order the pane stacks them, by kind.
    static QStringList order(const QWidget& pane) {
        QStringList kinds;
        // Only direct children count, so a divider is met as the container around a GlassDivider.
        // Whatever is neither button, label nor divider is taken for the header, so a new kind of
        // child would be reported as one.
        for (auto* child : pane.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isHidden()) continue;
            if (qobject_cast<const QAbstractButton*>(child))
                kinds << "row";
            else if (qobject_cast<const QLabel*>(child))
                kinds << "text";
            else if (child->findChild<GlassDivider*>())
                kinds << "divider";
            else
                kinds << "header";
        }
        return kinds;
    }
};

TEST_F(MenuDetailTest, SeveralWordsShowStatisticsAndTheHintOnly) {
    MenuDetailView pane;
    pane.setMenu({u"11 символов, без пробелов 10 · 2 слова", std::nullopt, {}}, std::nullopt);
    EXPECT_EQ(order(pane), (QStringList{"text", "divider", "text"}));
    EXPECT_EQ(labels(pane), (QStringList{QString::fromUtf16(u"11 символов, без пробелов 10 · 2 слова"),
                                         QString::fromUtf16(MenuDetailView::emptyHint)}));
    EXPECT_TRUE(rows(pane).isEmpty());
}

TEST_F(MenuDetailTest, RowsSayWhatAClickWillDo) {
    struct Case {
        WordException exception;
        bool isIgnored;
        const char16_t* title;
        std::string symbol;
    };
    // The title names what the click will do, so it flips with isIgnored, while the symbol depends
    // on the exception alone.
    for (const auto& c : {Case{WordException::layout, false, u"Не исправлять раскладку", "keyboard"},
                          Case{WordException::layout, true, u"Снова исправлять раскладку", "keyboard"},
                          Case{WordException::autocorrect, false, u"Не автоисправлять", "textformat.abc"},
                          Case{WordException::autocorrect, true, u"Снова автоисправлять", "textformat.abc"}}) {
        const PanelMenu::Item item{c.exception, u"слово", c.isIgnored};
        EXPECT_EQ(MenuDetailView::title(item), QString::fromUtf16(c.title));
        EXPECT_EQ(MenuDetailView::systemImage(item), c.symbol);
    }
}

TEST_F(MenuDetailTest, AClickRebuildsThePaneWithTheOppositeRow) {
    PanelMenu menu{std::nullopt,
                   u"Для слова «привет»:",
                   {{WordException::layout, u"привет", false}, {WordException::autocorrect, u"привет", false}}};
    MenuDetailView pane;
    PopupHandlers handlers;
    std::vector<PanelMenu::Item> clicked;
    // setMenu runs while the clicked row is still delivering its click, so the pane must not
    // destroy that row before the call returns. The handler also changes menu, which it captures
    // by reference and which therefore has to outlive the pane's use of it.
    handlers.menuItem = [&](const PanelMenu::Item& item) {
        clicked.push_back(item);
        menu.items[0].isIgnored = !item.isIgnored;
        pane.setMenu(menu, handlers);  // as the controller does
    };
    pane.setMenu(menu, handlers);
    pane.resize(320, pane.heightForWidth(320));
    EXPECT_EQ(order(pane), (QStringList{"header", "row", "row"})) << "no statistics: the header comes first";
    auto* first = pane.findChildren<MenuRowButton*>().front();
    EXPECT_TRUE(first->toolTip().startsWith(QString::fromUtf16(u"Добавить «привет»")));
    QTest::mouseClick(first, Qt::LeftButton);
    // Two passes, so that events queued while the first one runs are handled too.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].exception, WordException::layout);
    const auto now = pane.findChildren<MenuRowButton*>();
    QStringList shown;
    // Replaced rows can still be children of the pane at this point, so hidden ones are skipped.
    // For the same reason the pointer in first is not used again.
    for (auto* row : now)
        if (!row->isHidden()) shown << row->text();
    EXPECT_EQ(shown.front(), QString::fromUtf16(u"Снова исправлять раскладку"));
    for (auto* row : now)
        if (!row->isHidden() && row->text() == shown.front()) {
            EXPECT_TRUE(row->toolTip().startsWith(QString::fromUtf16(u"Убрать «")));
        }
}

TEST_F(MenuDetailTest, ALongHeaderKeepsBothEnds) {
    // The word has 6 + 40 + 5 = 51 letters, too many for a pane 200 wide, so the middle has to
    // give way.
    const std::u16string word = u"начало" + std::u16string(40, u'ж') + u"конец";
    MenuDetailView pane;
    pane.setMenu({std::nullopt, u"Для слова «" + word + u"»:", {}}, std::nullopt);
    pane.resize(200, pane.heightForWidth(200));
    pane.show();
    QCoreApplication::processEvents();
    QWidget* header = nullptr;
    // The header is found by exclusion, which works because this menu has no rows that could be
    // mistaken for it.
    for (auto* child : pane.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QLabel*>(child) && !child->findChild<GlassDivider*>()) header = child;
    ASSERT_TRUE(header);
    // Repeats the elision from the full text in the accessible name, in the header's own font and
    // at its width less 20.
    const QString shown =
        header->fontMetrics().elidedText(header->accessibleName(), Qt::ElideMiddle, header->width() - 20);
    EXPECT_TRUE(shown.startsWith(QString::fromUtf16(u"Для сл"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf16(u"ец»:"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST_F(MenuDetailTest, ThePopupViewSizesItsColumnByThePane) {
    PopupView view;
    PopupState state;
    state.items = PopupItem::resolve({PopupActionID::builtIn(TextAction::more)}, {}, {u"слово", false}, {});
    view.setState(state);
    const double rowOnly = view.layout().size.height;
    state.detail = PopupDetail{PanelMenu{u"5 символов · 1 слово", std::nullopt, {}}};
    state.detailWidth = 320;
    view.setState(state);
    ASSERT_TRUE(view.menuPane());
    const auto l = view.layout();
    EXPECT_GT(l.size.height, rowOnly + 40);
    // The column is one unit taller than the pane at that width: a pane that asks for 90 gets a
    // column of 91.
    EXPECT_EQ(l.column->height, view.menuPane()->heightForWidth(int(l.column->width)) + 1);
    state.detail.reset();
    view.setState(state);
    EXPECT_FALSE(view.menuPane());
}

}  // namespace
}  // namespace tekstush
