/*
 * Tests the suggestion bar from its placement by the caret down to the texts, keys and menus of
 * its items. The controller turns a caret into a panel frame, fills the view with suggestions and
 * passes clicks and menu choices on to its callbacks by index. Screens are fake, so frames can be
 * checked to the point. The view's static functions, which shorten texts and choose menu entries,
 * are tested with tables of cases; the rest goes through real widgets and needs the application
 * made first.
 */
#include "Core/Foundation/Text.h"
#include "Platform/Fake/FakeScreens.h"
#include "UI/Kit/PopupPanel.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/SuggestionBar/QtApp.h"
#include "UI/SuggestionBar/SuggestionBarView.h"
#include "UI/SuggestionBar/SuggestionPanelController.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

// A 1920×1080 primary screen with a 30-point panel at its top, and a 1280×1024 one to its right
// (panel space: origin at the primary screen's bottom-left, y up).
std::shared_ptr<FakeScreens> twoScreens() {
    auto screens = std::make_shared<FakeScreens>();
    // Each screen is a name, its whole frame and the part left free by panels. With y up, a panel
    // at the top only lowers the free height, 1080 to 1050, and leaves the origin at 0.
    screens->all = {{"primary", {0, 0, 1920, 1080}, {0, 0, 1920, 1050}},
                    {"right", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}}};
    return screens;
}

// Each is the typed part, the rest to be added and the source. The order matters: the callbacks
// test counts on index 1 being the only dictionary word.
const std::vector<Suggestion> words = {{u"приве", u"т", SuggestionSource::system},
                                       {u"приве", u"тствую", SuggestionSource::dictionary},
                                       {u"приве", u"тливый", SuggestionSource::languageModel}};

// The caret has y down, the frame y up. In the first case the caret's bottom, 318, becomes 1080 -
// 318 = 762; a gap of 5 and the height of 28 give y = 729, and x starts 10 left of the caret. The
// bar stays below while y is at least 4: a caret at 1025 gives exactly 4, one at 1026 gives 3, so
// the bar goes above it, at 1080 - 1026 + 5 = 59.
TEST(SuggestionPanelController, PlacesTheBarByTheCaretInsideTheScreen) {
    testing::qtApp();
    const struct {
        const char* name;
        Rect caret;  // accessibility space
        Size bar;
        Rect frame;  // panel space
        bool above;
        bool noScreens = false;
    } cases[] = {
        {"below the caret, its text by the caret", {500, 300, 2, 18}, {200, 28}, {490, 729, 200, 28}, false},
        {"halves round away from zero", {500.5, 300.5, 2, 18}, {200, 28}, {491, 729, 200, 28}, false},
        {"near the bottom: above the caret", {500, 1040, 2, 18}, {200, 28}, {490, 45, 200, 28}, true},
        {"just room below", {500, 1025, 2, 18}, {200, 28}, {490, 4, 200, 28}, false},
        {"one point short below", {500, 1026, 2, 18}, {200, 28}, {490, 59, 200, 28}, true},
        {"right edge", {1910, 300, 2, 18}, {200, 28}, {1716, 729, 200, 28}, false},
        {"left edge", {3, 300, 2, 18}, {200, 28}, {4, 729, 200, 28}, false},
        {"under the top panel", {500, 0, 2, 18}, {200, 28}, {490, 1018, 200, 28}, false},
        {"second screen", {2500, 500, 2, 18}, {200, 28}, {2490, 529, 200, 28}, false},
        {"second screen's right edge", {3195, 500, 2, 18}, {200, 28}, {2996, 529, 200, 28}, false},
        {"second screen's bottom", {2500, 1040, 2, 18}, {200, 28}, {2490, 45, 200, 28}, true},
        {"off every screen: the main one", {5000, 5000, 2, 18}, {200, 28}, {1716, 4, 200, 28}, true},
        {"wider than the screen: its right limit wins", {500, 300, 2, 18}, {2000, 28}, {-84, 729, 2000, 28}, false},
        {"no screen at all", {500, 300, 2, 18}, {200, 28}, {-204, -32, 200, 28}, true, true},
    };
    // Frames are held 4 points inside the free area, and the right and top limits win over the
    // left and bottom ones: a width of 2000 gives x = 1920 - 4 - 2000 = -84. No screen acts as an
    // empty one at the origin, so x is -4 - 200 = -204 and y is -4 - 28 = -32.
    for (const auto& c : cases) {
        auto screens = c.noScreens ? std::make_shared<FakeScreens>() : twoScreens();
        SuggestionPanelController bar(screens, nullptr);
        EXPECT_EQ(bar.place(c.bar, c.caret), c.frame) << c.name;
        // Read after place(), which also settles the side of the caret.
        EXPECT_EQ(bar.isAboveCaret(), c.above) << c.name;
    }
}

TEST(SuggestionPanelController, KeepsTheEdgeByTheCaretWhileTheCaretStays) {
    testing::qtApp();
    auto screens = twoScreens();
    SuggestionPanelController bar(screens, nullptr);

    // Below the caret: the top edge stays while the bar changes its size.
    const Rect caret{500, 300, 2, 18};
    bar.show({words[0]}, caret);
    const Rect first = bar.panel().frame();
    EXPECT_EQ(bar.anchor(), caret);
    EXPECT_EQ(first, bar.place(first.size(), caret));
    bar.show(words, caret);
    const Rect grown = bar.panel().frame();
    EXPECT_GT(grown.width, first.width);
    EXPECT_EQ(grown.x, first.x);
    // With y up, maxY() is the top edge, the one next to the caret when the bar is below it.
    EXPECT_EQ(grown.maxY(), first.maxY());

    // Above the caret near the bottom: the bottom edge stays.
    const Rect low{1850, 1040, 2, 18};
    bar.show({words[0]}, low);
    EXPECT_TRUE(bar.isAboveCaret());
    const Rect narrow = bar.panel().frame();
    EXPECT_EQ(narrow.maxX(), 1916) << "kept 4 points inside the right edge";
    bar.show(words, low);
    const Rect wide = bar.panel().frame();
    EXPECT_EQ(wide.x, narrow.x) << "not moved back inside the screen while the caret stays";
    EXPECT_EQ(wide.y, narrow.y);
    EXPECT_GT(wide.maxX(), 1916);

    // Hidden and shown again at the same caret: placed afresh.
    bar.panel().orderOut();
    bar.show(words, low);
    EXPECT_EQ(bar.panel().frame(), bar.place(wide.size(), low));
    EXPECT_EQ(bar.panel().frame().maxX(), 1916);

    // Elsewhere: placed afresh.
    bar.show(words, caret);
    EXPECT_FALSE(bar.isAboveCaret());
    EXPECT_EQ(bar.panel().frame(), bar.place(wide.size(), caret));
    bar.panel().orderOut();
}

TEST(SuggestionPanelController, ClicksAndMenuEntriesReachTheCallbacksByIndex) {
    testing::qtApp();
    SuggestionPanelController bar(twoScreens(), nullptr);
    std::vector<std::string> calls;
    std::vector<Suggestion> asked;
    bar.onAccept = [&](std::size_t i) { calls.push_back("accept " + std::to_string(i)); };
    bar.onBlock = [&](std::size_t i) { calls.push_back("block " + std::to_string(i)); };
    bar.onForget = [&](std::size_t i) { calls.push_back("forget " + std::to_string(i)); };
    bar.onOpenSettings = [&] { calls.push_back("settings"); };
    // Asked during show(), once for each suggestion in order, so it must be set before the bar is
    // shown.
    bar.canForget = [&](const Suggestion& s) {
        asked.push_back(s);
        return s.source == SuggestionSource::dictionary;
    };
    bar.show(words, {500, 300, 2, 18});
    EXPECT_EQ(asked, words);
    auto& view = bar.hostingView();
    const auto buttons = view.buttons();
    ASSERT_EQ(buttons.size(), 3u);
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QTest::mouseClick(buttons[0], Qt::LeftButton);

    const auto trigger = [&](std::size_t index, const QString& text) {
        // makeMenu() leaves the menu to the caller to delete. The lambda returns as soon as it
        // triggers an entry, so reaching the failure means the text was not found.
        std::unique_ptr<QMenu> menu(view.makeMenu(index));
        for (QAction* action : menu->actions())
            if (action->text() == text) return action->trigger();
        ADD_FAILURE() << "no entry " << text.toStdString() << " for " << index;
    };
    trigger(1, QStringLiteral("Забыть «приветствую»"));
    trigger(2, QStringLiteral("Не подсказывать «приветливый»"));
    trigger(0, QStringLiteral("Настройки подсказок…"));
    EXPECT_EQ(calls, (std::vector<std::string>{"accept 2", "accept 0", "forget 1", "block 2", "settings"}));
    std::unique_ptr<QMenu> unforgettable(view.makeMenu(0));
    for (QAction* action : unforgettable->actions()) EXPECT_FALSE(action->text().startsWith("Забыть"));

    // A click that shows the bar anew from inside its own handler.
    calls.clear();
    // The handler replaces the row while one of its buttons is still handling the click, so the
    // view must not destroy that button under it. One call and one button afterwards show that the
    // click ran once and the new row stands.
    bar.onAccept = [&](std::size_t i) {
        calls.push_back("accept " + std::to_string(i));
        bar.show({words[1]}, {500, 300, 2, 18});
    };
    QTest::mouseClick(view.buttons()[1], Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"accept 1"}));
    EXPECT_EQ(view.buttons().size(), 1u);

    // Without callbacks nothing happens.
    SuggestionPanelController bare(twoScreens(), nullptr);
    bare.show(words, {500, 300, 2, 18});
    QTest::mouseClick(bare.hostingView().buttons()[0], Qt::LeftButton);
    std::unique_ptr<QMenu> menu(bare.hostingView().makeMenu(0));
    for (QAction* action : menu->actions()) action->trigger();
    EXPECT_EQ(menu->actions().size(), 3) << "block, divider, settings: no forget without canForget";
    bar.panel().orderOut();
    bare.panel().orderOut();
}

TEST(SuggestionBarView, ShowsTheTextsAndKeysAsGiven) {
    testing::qtApp();
    // Up to 24 characters are shown whole. Longer text keeps its end, the part next to the caret:
    // 25 + 2 = 27 characters become an ellipsis and the last 23.
    const struct {
        std::u16string typed;
        QString shown;
    } typedCases[] = {
        {u"приве", QStringLiteral("приве")},
        {std::u16string(24, u'а'), QString(24, QChar(u'а'))},
        {std::u16string(25, u'а') + u"бв", QStringLiteral("…") + QString(21, QChar(u'а')) + QStringLiteral("бв")},
    };
    for (const auto& c : typedCases) EXPECT_EQ(SuggestionBarView::shownTyped(c.typed), c.shown);

    // A break, \r\n or \n, becomes an arrow with a space on each side; a lone \r is left as it is.
    // The limit of 64 applies after that: 61 letters, the three characters of the break and one
    // more letter make 65, which are cut to 63 and an ellipsis.
    const struct {
        std::u16string remainder;
        QString shown;
    } remainderCases[] = {
        {u"т", QStringLiteral("т")},
        {u"ажением,\r\nИван", QStringLiteral("ажением, ↵ Иван")},
        {u"а\n\nб", QStringLiteral("а ↵  ↵ б")},
        {u"а\rб", QStringLiteral("а\rб")},
        {std::u16string(64, u'я'), QString(64, QChar(u'я'))},
        {std::u16string(65, u'я'), QString(63, QChar(u'я')) + QStringLiteral("…")},
        // Cut after the line breaks are shown.
        {std::u16string(61, u'я') + u"\nб", QString(61, QChar(u'я')) + QStringLiteral(" ↵…")},
    };
    for (const auto& c : remainderCases)
        EXPECT_EQ(SuggestionBarView::shownRemainder(c.remainder), c.shown) << c.shown.toStdString();

    // Indexes count from 0 but keys from 1: index 0 has Tab, index 1 has Alt+2 and index 2 has
    // Alt+3.
    EXPECT_EQ(SuggestionBarView::keyName(0), QStringLiteral("Табуляция"));
    EXPECT_EQ(SuggestionBarView::keyName(2), QStringLiteral("Alt+3"));
    EXPECT_EQ(SuggestionBarView::keyCap(0), QStringLiteral("Tab"));
    EXPECT_EQ(SuggestionBarView::keyCap(1), QStringLiteral("Alt+2"));

    using Action = SuggestionBarView::MenuAction;
    using Entry = SuggestionBarView::MenuEntry;
    const Entry divider{}, settings{QStringLiteral("Настройки подсказок…"), Action::openSettings};
    // The flag beside the suggestion decides whether forgetting is offered, the source whether
    // blocking is: the phrase cases have no block entry. The quoted word is trimmed first and then
    // held to 30 characters, so 31 become 29 and an ellipsis.
    const struct {
        SuggestionBarView::Item item;
        std::vector<Entry> entries;
    } menuCases[] = {
        {{{u"приве", u"т", SuggestionSource::system}, false},
         {{QStringLiteral("Не подсказывать «привет»"), Action::block}, divider, settings}},
        {{{u"приве", u"т", SuggestionSource::learned}, true},
         {{QStringLiteral("Не подсказывать «привет»"), Action::block},
          {QStringLiteral("Забыть «привет»"), Action::forget},
          divider,
          settings}},
        {{{u"с ув", u"ажением ", SuggestionSource::phrase}, true},
         {{QStringLiteral("Забыть фразу"), Action::forget}, divider, settings}},
        {{{u"до вс", u"тречи", SuggestionSource::learnedPhrase}, false}, {divider, settings}},
        {{{u"", u" " + std::u16string(30, u'ж') + u"\n", SuggestionSource::languageModel}, false},
         {{QStringLiteral("Не подсказывать «%1»").arg(QString(30, QChar(u'ж'))), Action::block}, divider, settings}},
        {{{u"", std::u16string(31, u'ж'), SuggestionSource::languageModel}, false},
         {{QStringLiteral("Не подсказывать «%1…»").arg(QString(29, QChar(u'ж'))), Action::block}, divider, settings}},
    };
    for (const auto& c : menuCases)
        EXPECT_EQ(SuggestionBarView::menuEntries(c.item), c.entries) << utf8(c.item.suggestion.remainder);

    SuggestionBarView view;
    view.setContent({{words[0], false}, {words[1], false}}, {});
    const auto buttons = view.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    // The accessible name spells the key out as keyName() does, while the tool tip has the short
    // form of keyCap().
    EXPECT_EQ(buttons[0]->accessibleName(), QStringLiteral("Подсказка: привет. Табуляция — допечатать"));
    EXPECT_EQ(buttons[1]->accessibleName(), QStringLiteral("Подсказка: приветствую. Alt+2 — допечатать"));
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Tab — допечатать; правый щелчок — меню"));
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Alt+2 — допечатать; правый щелчок — меню"));
}

TEST(SuggestionBarView, DrawsARowOfItemsOrNothing) {
    testing::qtApp();
    SuggestionBarView view;
    view.setContent({}, {});
    EXPECT_TRUE(view.buttons().empty());
    EXPECT_EQ(view.dividerCount(), 0);
    EXPECT_EQ(view.sizeHint(), QSize(0, 0));

    std::vector<SuggestionBarView::Item> items;
    for (const auto& s : words) items.push_back({s, false});
    view.setContent(items, {});
    EXPECT_EQ(view.buttons().size(), 3u);
    EXPECT_EQ(view.dividerCount(), 2);
    const QSize row = view.sizeHint();
    // Adds up what the buttons ask for by themselves, so that any width beyond it belongs to the
    // row.
    int width = 0;
    for (auto* button : view.buttons()) {
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        width += button->sizeHint().width();
    }
    EXPECT_GT(row.width(), width) << "the dividers between the items take room";
    EXPECT_LT(row.height(), 40);

    // A phrase carries its symbol before the text.
    for (const char* symbol : {"text.quote", "clock.arrow.circlepath"}) EXPECT_TRUE(hasSymbol(symbol)) << symbol;
    // The text is the same each time, so a difference in width comes from the symbol. That both
    // symbols exist is checked first, since a missing one could explain equal widths.
    const auto widthOf = [](SuggestionSource source) {
        SuggestionBarView one;
        one.setContent({{{u"до вс", u"тречи", source}, false}}, {});
        return one.sizeHint().width();
    };
    EXPECT_GT(widthOf(SuggestionSource::phrase), widthOf(SuggestionSource::learned));
    EXPECT_EQ(widthOf(SuggestionSource::phrase), widthOf(SuggestionSource::learnedPhrase));
}

TEST(SuggestionPanelController, NeverTakesTheFocus) {
    testing::qtApp();
    SuggestionPanelController bar(twoScreens(), nullptr);
    // Read from the panel as constructed, before any show. Bypassing the window manager matters
    // for focus too, as a managed window could be activated when it appears.
    const auto flags = bar.panel().windowFlags();
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(flags & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(bar.panel().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(bar.panel().accessibleName(), QStringLiteral("Подсказка при наборе"));
}

}  // namespace
}  // namespace tekstush
