// The history window offscreen: what its bars, list and preview show, and what keys and clicks do.

#include "HistoryFixture.h"

#include "Core/Foundation/Text.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "UI/History/HistoryBars.h"
#include "UI/History/HistoryListView.h"
#include "UI/History/HistoryPanel.h"
#include "UI/History/HistoryPanelController.h"
#include "UI/History/HistoryPreview.h"
#include "UI/History/HistoryView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace tekstush {
namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_UIHistory";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

QString qt(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

class HistoryWindowTest : public HistoryModelTest {
protected:
    void SetUp() override {
        app();
        HistoryModelTest::SetUp();
    }
    void TearDown() override {
        controller.reset();
        HistoryModelTest::TearDown();
    }
    // The window over the history stored so far, shown.
    void open() {
        store();
        layout->setCharacters(CarbonModifiers::none, {{31, u'o'}, {8, u'c'}, {0, u'a'}});
        controller = HistoryPanelController::create({
            .model =
                {
                    .history = history,
                    .lemmatizer = std::make_shared<SmallLemmatizer>(),
                    .main = main,
                    .wordFormsQueue = work,
                    .clock = ticking,
                    .screens = screens,
                    .urls = urls,
                    .files = opener,
                    .beep = [this] { ++beeps; },
                    .timeZone = u"UTC",
                },
            .layout = layout,
            .focusesWindows = false,
        });
        model = controller->sharedModel();
        giveActions();
        controller->show();
        QApplication::setActiveWindow(&controller->panel());
        update();
    }
    // Runs the model's queues and Qt's events until both are quiet.
    void update() {
        for (int i = 0; i < 4; ++i) {
            settle();
            QApplication::processEvents();
        }
    }
    HistoryView& view() const { return controller->view(); }
    QLineEdit& field() const { return *view().searchBar().field(); }
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint32 scanCode = 0) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &controller->panel();
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, scanCode, 0, 0);
        QApplication::sendEvent(target, &press);
        update();
    }
    // Typed as an input method would: characters without a key.
    void type(const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&field(), &press);
        }
        update();
    }
    // The list as "# header" and "text" lines joined by " / ".
    std::string listed() const {
        QStringList lines;
        auto& list = view().list().listModel();
        for (int row = 0; row < list.rowCount(); ++row) {
            const auto& entry = list.entry(row);
            if (entry.isHeader)
                lines << QStringLiteral("# ") + qt(entry.title);
            else if (const auto* item = model->item(entry.item))
                lines << qt(item->text);
        }
        return lines.join(QStringLiteral(" / ")).toStdString();
    }

    std::shared_ptr<FakeKeyboardLayout> layout = std::make_shared<FakeKeyboardLayout>();
    std::shared_ptr<HistoryPanelController> controller;
};

TEST_F(HistoryWindowTest, TypingFiltersAndReturnPastesTheChosenItem) {
    add(u"отчёт за март", ClipContentKind::text, 10);
    add(u"кошки и люди", ClipContentKind::text, 20);
    add(u"старая встреча", ClipContentKind::text, 3 * day);
    open();
    EXPECT_EQ(listed(), "# Сегодня / отчёт за март / кошки и люди / # За неделю / старая встреча");
    EXPECT_EQ(QApplication::focusWidget(), &field());

    type(QStringLiteral("кошку"));  // another form of the word, typed before the forms are indexed
    EXPECT_EQ(model->query(), u"кошку");
    EXPECT_EQ(listed(), "# Сегодня / кошки и люди");
    key(Qt::Key_Return);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].action, "paste");
    EXPECT_EQ(calls[0].items, std::vector<std::u16string>{u"кошки и люди"});
    EXPECT_EQ(field().text(), QStringLiteral("кошку"));  // Return never reached the field
}

TEST_F(HistoryWindowTest, EscapeClearsTheSearchThenHides) {
    add(u"first");
    add(u"second", ClipContentKind::text, 5);
    open();
    type(QStringLiteral("sec"));
    EXPECT_FALSE(view().searchBar().clearButton()->isHidden());
    key(Qt::Key_Escape);
    EXPECT_EQ(field().text(), QString());
    EXPECT_TRUE(view().searchBar().clearButton()->isHidden());
    EXPECT_TRUE(controller->isVisible());
    key(Qt::Key_Escape);
    EXPECT_FALSE(controller->isVisible());

    controller->show();  // each showing starts in the search field with the whole list
    update();
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(listed(), "# Сегодня / first / second");
}

TEST_F(HistoryWindowTest, CtrlKeysGoByTheLayoutTableAndEditingKeysStayWithTheField) {
    add(u"https://example.org", ClipContentKind::link);
    open();
    // Ctrl and the key at the position of "o" (X keycode 32) opens the link, whatever the key types.
    key(0x0429 /* Щ */, Qt::ControlModifier, 32);
    EXPECT_EQ(urls->opened, std::vector<std::string>{"https://example.org"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].action, "close");  // opening leaves the window
    calls.clear();
    // Ctrl+C copies the field's selection when it has one, the selected item otherwise.
    type(QStringLiteral("exam"));
    field().selectAll();
    key(Qt::Key_C, Qt::ControlModifier, 54);
    EXPECT_TRUE(calls.empty());
    field().deselect();
    key(Qt::Key_C, Qt::ControlModifier, 54);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].action, "copy");
    // Backspace alone edits the search.
    key(Qt::Key_Backspace);
    EXPECT_EQ(field().text(), QStringLiteral("exa"));
}

TEST_F(HistoryWindowTest, HoldingCtrlAloneShowsQuickIndexes) {
    add(u"one");
    open();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&field(), &press);
    EXPECT_TRUE(model->showsQuickIndexes.peek());
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier);
    QApplication::sendEvent(&field(), &shift);
    EXPECT_FALSE(model->showsQuickIndexes.peek());
    controller->hide();
    EXPECT_FALSE(model->showsQuickIndexes.peek());
}

TEST_F(HistoryWindowTest, ClickingARowPastesItAndHoverMovesTheSelection) {
    add(u"first");
    add(u"second", ClipContentKind::text, 5);
    open();
    auto& list = view().list();
    list.resize(396, 400);
    list.show();
    QApplication::processEvents();
    const QRect second = list.visualRect(list.listModel().index(2));
    screens->pointer = {500, 500};  // the pointer moved since the window opened
    QTest::mouseMove(list.viewport(), second.center());
    update();
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"second"});
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second.center());
    update();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].items, std::vector<std::u16string>{u"second"});
}

TEST_F(HistoryWindowTest, ScopeBarListsTheHistoryAndEachCollection) {
    add(u"kept").collection = u"Работа";
    add(u"loose");
    collections = {u"Работа", u"Дом"};
    open();
    auto& scope = view().scopeBar();
    EXPECT_EQ(scope.shownEntries().join(QStringLiteral(" ")).toStdString(), "История | Работа Дом +");
    scope.tab(HistoryFilter::named(u"Работа"))->click();
    update();
    EXPECT_EQ(model->filter(), HistoryFilter::named(u"Работа"));
    EXPECT_EQ(listed(), "kept");  // no headers in a collection

    view().searchBar().buildMoreMenu();
    QStringList entries;
    for (auto* action : view().searchBar().moreMenu()->actions())
        if (!action->isSeparator()) entries << action->text();
    EXPECT_TRUE(entries.contains(QStringLiteral("Изменить коллекцию «Работа»…"))) << entries.join(", ").toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("Очистить историю")));
}

TEST_F(HistoryWindowTest, KindMenuAppearsWithMoreThanPlainText) {
    add(u"just text");
    open();
    EXPECT_TRUE(view().searchBar().kindButton()->isHidden());
    controller.reset();
    add(u"https://example.org", ClipContentKind::link, 2);
    open();
    auto* button = view().searchBar().kindButton();
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->text(), QStringLiteral("Все типы"));
    model->setKindFilter(ClipContentKind::link);
    update();
    EXPECT_EQ(button->text(), QStringLiteral("Ссылки"));
    EXPECT_TRUE(static_cast<CapsuleButton*>(button)->isLit());
}

TEST_F(HistoryWindowTest, PreviewShowsOneItemSeveralOrTheHelp) {
    add(std::u16string(20'001, u'ж'));
    add(u"short", ClipContentKind::text, 5);
    open();
    auto& preview = view().preview();
    EXPECT_EQ(preview.content(), HistoryPreview::Content::one);
    EXPECT_TRUE(preview.shownTexts().contains(QStringLiteral("…и ещё 1 символ"))) << preview.shownTexts().join("|").toStdString();

    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(preview.content(), HistoryPreview::Content::several);
    EXPECT_TRUE(preview.shownTexts().contains(QStringLiteral("Выбрано: 2 записи")));
    ASSERT_NE(preview.button(QStringLiteral("Вставить вместе")), nullptr);
    preview.button(QStringLiteral("Вставить вместе"))->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].items.size(), 2u);

    model->showsShortcuts.set(true);
    update();
    EXPECT_EQ(preview.content(), HistoryPreview::Content::shortcuts);
    key(Qt::Key_Escape);
    EXPECT_EQ(preview.content(), HistoryPreview::Content::several);
}

}  // namespace
}  // namespace tekstush
