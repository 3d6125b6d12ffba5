// The history window offscreen: what its bars, list and preview show, and what keys and clicks do.

#include "HistoryFixture.h"

#include "Core/Foundation/Text.h"
#include "Core/History/ItemVisuals.h"
#include "Platform/Fake/FakeKeyboardLayout.h"
#include "Platform/Fake/FakeWindowSystem.h"
#include "UI/History/HistoryBars.h"
#include "UI/History/HistoryEditors.h"
#include "UI/History/HistoryListView.h"
#include "UI/History/HistoryMenus.h"
#include "UI/History/HistoryPanel.h"
#include "UI/History/HistoryPanelController.h"
#include "UI/History/HistoryPreview.h"
#include "UI/History/HistoryView.h"
#include "UI/History/HistoryVisuals.h"
#include "UI/Kit/GlassStyle.h"
#include "UI/Kit/ShotPalette.h"
#include "UI/Kit/SymbolIcon.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

namespace tekstush {
namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_UIHistory";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the input devices the events were made with would go after it, at exit.
    static auto* application = new QApplication(argc, argv);
    return *application;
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
        layout->setCharacters(CharacterModifiers::none,
                              {{31, u'o'}, {8, u'c'}, {0, u'a'}, {45, u'n'}, {1, u's'}, {15, u'r'}});
        controller = HistoryPanelController::create({
            .model = dependencies(),
            .layout = layout,
            .windows = windows,
            .keyCode = [](quint32 scanCode) -> std::optional<std::uint16_t> {
                // The positions of C, N, O, S and R on the test's keyboard.
                static const std::map<quint32, std::uint16_t> keys{{54, 8}, {57, 45}, {32, 31}, {39, 1}, {27, 15}};
                const auto found = keys.find(scanCode);
                return found == keys.end() ? std::nullopt : std::optional(found->second);
            },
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
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
    std::shared_ptr<HistoryPanelController> controller;
};

// The window takes the keyboard from the application the user works in and gives it back when it closes
// itself; closed by a click elsewhere, it leaves the keyboard where the user put it.
TEST_F(HistoryWindowTest, TakesTheKeyboardAndGivesItBackOnlyWhenItClosesItself) {
    add(u"first");
    constexpr std::uint32_t editor = 77;
    windows->active = editor;
    open();
    const auto panel = static_cast<std::uint32_t>(controller->panel().winId());
    EXPECT_EQ(windows->activations, std::vector<std::uint32_t>{panel});
    key(Qt::Key_Escape);
    ASSERT_FALSE(controller->isVisible());
    EXPECT_EQ(windows->activations, (std::vector<std::uint32_t>{panel, editor}));

    windows->activations.clear();
    controller->show();
    QApplication::setActiveWindow(&controller->panel());
    update();
    QApplication::setActiveWindow(nullptr);  // the user clicked another window
    update();
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(windows->activations, std::vector<std::uint32_t>{panel});
}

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
    EXPECT_TRUE(preview.shownTexts().contains(QStringLiteral("…и ещё 1 символ")))
        << preview.shownTexts().join("|").toStdString();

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
    // Keys drawn as key caps, every group's in one column: their right edges line up.
    EXPECT_TRUE(preview.shownTexts().contains("Tab Shift+Tab"));
    const auto caps = preview.findChildren<QWidget*>("shortcutKeys");
    ASSERT_EQ(caps.size(), 18);
    for (const QWidget* cap : caps) {
        EXPECT_EQ(cap->mapTo(&preview, QPoint(cap->width(), 0)).x(),
                  caps.front()->mapTo(&preview, QPoint(caps.front()->width(), 0)).x())
            << cap->accessibleName().toStdString();
        EXPECT_GE(cap->width(), cap->sizeHint().width()) << cap->accessibleName().toStdString();
    }
    key(Qt::Key_Escape);
    EXPECT_EQ(preview.content(), HistoryPreview::Content::several);
}

// Marks of a query wait for its list: while the search runs, the shown item is not laid out again for them
// (a long text takes longer than a frame), and once the list is in, the preview marks what the query found.
TEST_F(HistoryWindowTest, ThePreviewMarksTheQueryOnceItsSearchIsDone) {
    std::u16string text;
    while (text.size() < 3 * HistorySearch::TextIndex::minimumLength) text += u"ёлка собака ";
    text += u"кошка";
    add(text);
    add(u"кот", ClipContentKind::text, 5);
    open();
    auto& preview = view().preview();
    const auto boldAt = [&](std::size_t position) {
        auto* area = preview.findChild<QTextEdit*>();
        if (!area) return false;
        QTextCursor cursor(area->document());
        cursor.setPosition(static_cast<int>(position) + 1);
        return cursor.charFormat().fontWeight() == QFont::Bold;
    };
    const std::size_t cat = text.find(u"кошка");
    ASSERT_FALSE(boldAt(cat));
    const QPointer<QTextEdit> before = preview.findChild<QTextEdit*>();

    ticking->tick = 1;  // a slice per item
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("кошка"));
    QApplication::sendEvent(&field(), &press);
    ASSERT_TRUE(model->isSearching());
    preview.sync();
    EXPECT_TRUE(before) << "laid out again while searching";

    ticking->tick = 0;
    update();
    EXPECT_FALSE(model->isSearching());
    EXPECT_EQ(visibleTexts(), std::vector<std::u16string>{text});
    EXPECT_TRUE(boldAt(cat));
}

// The window keeps its background painted: whatever part of it is repainted, after any change of its size or
// look, shows what the glass draws for that window.
TEST(HistoryPanelLook, TheKeptBackgroundShowsWhatTheGlassDraws) {
    app();
    auto* content = new QWidget;
    HistoryPanel panel(content, nullptr);
    struct Step {
        const char* change;
        QSize size;
        bool dark;
        bool opaque;
    };
    const Step steps[] = {
        {"first paint", {420, 300}, false, false}, {"wider", {520, 300}, false, false},
        {"taller", {520, 360}, false, false},      {"dark", {520, 360}, true, false},
        {"opaque", {520, 360}, true, true},        {"light and translucent again", {520, 360}, false, false},
    };
    for (const auto& step : steps) {
        panel.resize(step.size);
        panel.setPalette(step.dark ? shotDarkPalette() : QPalette(QColor(236, 236, 236)));
        panel.setProperty("opaqueBackground", step.opaque);
        QImage expected(step.size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            Glass::paintPanelBackground(painter, QRectF(QPointF(), QSizeF(step.size)), HistoryPanel::cornerRadius,
                                        step.dark, !step.opaque);
        }
        // The whole window, a piece inside it, and a piece across its corner and edge.
        const QRect pieces[] = {QRect(QPoint(), step.size), QRect(60, 40, 200, 150),
                                QRect(step.size.width() - 50, step.size.height() - 30, 50, 30)};
        for (const QRect& piece : pieces) {
            QImage shown(step.size, QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::transparent);
            panel.render(&shown, piece.topLeft(), QRegion(piece), QWidget::DrawWindowBackground);
            const QImage want = expected.copy(piece);
            EXPECT_EQ(shown.copy(piece), want) << step.change << ", piece at " << piece.x() << "," << piece.y();
        }
    }
}

// A new query over the same item marks its words in the text the preview has laid out, and the text then shows
// what a preview laid out afresh for that query shows: no mark of the last query left, none of the new missing.
TEST_F(HistoryWindowTest, ANewQueryMarksThePreviewsTextAsALayoutAfreshWould) {
    add(u"кошка и собака, собаки и кошки; кот");
    add(u"заметка", ClipContentKind::text, 5);
    open();
    auto& preview = view().preview();
    const auto html = [&] {
        auto* area = preview.findChild<QTextEdit*>();
        return area ? area->toHtml() : QString();
    };
    const auto afresh = [&] {
        // Another look at the details lays the pane out again.
        for (int i = 0; i < 2; ++i) {
            model->showsDetails.set(!model->showsDetails.peek());
            update();
        }
        return html();
    };
    type(QStringLiteral("кош"));
    for (const QString query : {QStringLiteral("кошк"), QStringLiteral("собака"), QStringLiteral("собака кот"),
                                QStringLiteral("и"), QStringLiteral("кошка"), QStringLiteral("кошка кош"),
                                QStringLiteral("кош"), QStringLiteral("кошка ошк"), QStringLiteral("ошк")}) {
        const QPointer<QTextEdit> area = preview.findChild<QTextEdit*>();
        ASSERT_TRUE(area);
        // Every change of the text's formats lays it out again: the marks change in one.
        int changes = 0;
        const auto counting = QObject::connect(area->document(), &QTextDocument::contentsChange, [&] { ++changes; });
        model->setQuery(query.toStdU16String());
        update();
        QObject::disconnect(counting);
        ASSERT_EQ(visibleTexts(), std::vector<std::u16string>{u"кошка и собака, собаки и кошки; кот"});
        EXPECT_TRUE(area) << query.toStdString() << ": laid out again";
        EXPECT_LE(changes, 1) << query.toStdString() << ": laid out once per range marked";
        const QString kept = html();
        EXPECT_EQ(kept, afresh()) << query.toStdString();
    }
}

// The preview column is 443 points wide: four separator buttons side by side did not fit in it and
// were drawn with their titles cut.
TEST_F(HistoryWindowTest, SeveralItemsShowEveryTitleWholeAndPickTheirSeparator) {
    add(u"first");
    add(u"second", ClipContentKind::text, 5);
    open();
    key(Qt::Key_Down, Qt::ShiftModifier);
    auto& preview = view().preview();
    ASSERT_EQ(preview.content(), HistoryPreview::Content::several);
    for (auto* widget : preview.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        const auto* label = qobject_cast<QLabel*>(widget);
        if ((label && !label->wordWrap()) || qobject_cast<QAbstractButton*>(widget) ||
            qobject_cast<QComboBox*>(widget)) {
            EXPECT_GE(widget->width(), widget->sizeHint().width())
                << widget->metaObject()->className() << " "
                << (label ? label->text().toStdString() : widget->property("text").toString().toStdString());
        }
    }

    auto* picker = preview.findChild<QComboBox*>();
    ASSERT_NE(picker, nullptr);
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i) entries << picker->itemText(i);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("С новой строки"), QStringLiteral("Через пустую строку"),
                                    QStringLiteral("Через пробел"), QStringLiteral("Через запятую")}));
    EXPECT_EQ(picker->currentText(), QStringLiteral("С новой строки"));
    picker->activated(3);
    update();
    EXPECT_EQ(model->separator.peek(), JoinSeparator::comma);
    picker = preview.findChild<QComboBox*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Через запятую"));
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

TEST_F(HistoryWindowTest, ItemMenuListsWhatAppliesToTheItem) {
    add(u"plain words");
    add(u"kept", ClipContentKind::text, 5).collection = u"B";
    collections = {u"A", u"B"};
    open();
    QMenu menu;
    fillItemMenu(menu, *model, byText(u"plain words"));
    const auto titles = menuTitles(menu);
    QStringList top;
    for (const auto& t : titles)
        if (!t.contains(QStringLiteral(" > "))) top << t;
    EXPECT_EQ(
        top.join(" | ").toStdString(),
        "Вставить | Вставить как | Скопировать | - | В коллекцию | Изменить текст… | Переименовать… | - | Удалить");
    EXPECT_EQ(titles.filter(QStringLiteral("Вставить как > -")).size(), 7);
    EXPECT_EQ(titles.filter(QStringLiteral("Вставить как > ")).size(), 27);  // twenty transforms, seven dividers

    QMenu collectionsMenu;
    fillCollectionMenu(collectionsMenu, *model, {byText(u"kept")});
    EXPECT_EQ(menuTitles(collectionsMenu).join(" | ").toStdString(),
              "A | ✓ B | Вернуть в историю | - | Новая коллекция…");
    collectionsMenu.actions().at(0)->trigger();  // A
    update();
    EXPECT_EQ(byText(u"kept").collection, u"A");
}

TEST_F(HistoryWindowTest, EmptyListSaysWhyAndOffersToShowEveryKind) {
    add(u"only text");
    open();
    auto& empty = view().emptyView();
    EXPECT_TRUE(empty.isHidden());
    type(QStringLiteral("zzz"));
    EXPECT_FALSE(empty.isHidden());
    EXPECT_EQ(empty.title(), QStringLiteral("Не нашёл"));
    EXPECT_EQ(empty.description(), QStringLiteral("Попробуйте другой запрос или вкладку"));
    EXPECT_TRUE(empty.resetButton()->isHidden());

    model->setQuery(u"");
    model->setKindFilter(ClipContentKind::email);
    update();
    EXPECT_EQ(empty.title(), QStringLiteral("Нет ссылок"));
    ASSERT_FALSE(empty.resetButton()->isHidden());
    empty.resetButton()->click();
    update();
    EXPECT_FALSE(model->kindFilter().has_value());
    EXPECT_TRUE(empty.isHidden());

    model->setFilter(HistoryFilter::named(u"Пусто"));
    history->collections.set({u"Пусто"});
    update();
    EXPECT_EQ(empty.title(), QStringLiteral("Пусто"));
}

// The window showed the items as kept while none reached the disk.
TEST_F(HistoryWindowTest, AHistoryThatIsNotSavedSaysSoAboveTheList) {
    add(u"kept in memory only");
    open();
    auto& label = view().saveProblemLabel();
    EXPECT_TRUE(label.isHidden());
    const int listTop = view().list().geometry().top();

    const std::u16string problem =
        u"Не удаётся сохранить историю: Не удалось записать файл (write: No space left on device). Освободите "
        u"место на диске или проверьте папку истории, а до тех пор скопированное пропадёт при выходе.";
    history->saveProblem.set(problem);
    update();
    ASSERT_FALSE(label.isHidden());
    EXPECT_EQ(label.text(), qt(problem));
    EXPECT_GE(label.height(), label.heightForWidth(label.width())) << "every line of it shows";
    EXPECT_GE(view().list().geometry().top(), label.geometry().bottom()) << "the list moves below it";
    EXPECT_EQ(listed(), "# Сегодня / kept in memory only");

    history->saveProblem.set(std::nullopt);
    update();
    EXPECT_TRUE(label.isHidden());
    EXPECT_EQ(view().list().geometry().top(), listTop);
}

TEST_F(HistoryWindowTest, ItemEditorSavesWithCtrlSAndInsertsPlaceholders) {
    add(u"старый текст");
    open();
    key(Qt::Key_N, Qt::ControlModifier, 57);  // Ctrl+N: a new item
    auto* editor = view().preview().editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->heading(), QStringLiteral("Новая запись"));
    EXPECT_EQ(QApplication::focusWidget(), editor->textArea());
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    QTest::keyClicks(editor->textArea(), "Hello ");
    editor->insert(QStringLiteral("{date}"));  // at the caret of the focused text area
    update();
    EXPECT_EQ(model->editorText.peek(), u"Hello {date}");
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_EQ(editor->statistics(), QStringLiteral("12 символов · 1 строка"));
    key(Qt::Key_Return);  // a line break, not a paste
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(model->editorText.peek(), u"Hello {date}\n");
    key(Qt::Key_S, Qt::ControlModifier, 39);
    EXPECT_FALSE(model->editor.peek().has_value());
    EXPECT_EQ(history->items.peek().front().text, u"Hello {date}\n");
    EXPECT_EQ(QApplication::focusWidget(), &field());
}

TEST_F(HistoryWindowTest, ItemEditorFitsItsPaneWhateverItsSubtitleSays) {
    const std::u16string name = u"Договоры поставки и переписка с подрядчиками";
    add(u"kept").collection = name;
    collections = {name};
    open();
    for (const bool inCollection : {false, true}) {
        model->setFilter(inCollection ? HistoryFilter::named(name) : HistoryFilter::all());
        update();
        key(Qt::Key_N, Qt::ControlModifier, 57);
        auto* editor = view().preview().editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_LE(editor->minimumSizeHint().width(), editor->width()) << editor->subtitle().toStdString();
        // The subtitle is shown whole beside the placeholders button, wrapped rather than cut.
        QLabel* subtitle = nullptr;
        for (auto* label : editor->findChildren<QLabel*>())
            if (label->text() == editor->subtitle()) subtitle = label;
        ASSERT_NE(subtitle, nullptr) << editor->subtitle().toStdString();
        const int lines = std::max(1, subtitle->height() / subtitle->fontMetrics().lineSpacing());
        EXPECT_GE(lines * subtitle->width(), subtitle->fontMetrics().horizontalAdvance(subtitle->text()))
            << subtitle->text().toStdString();
        if (subtitle->wordWrap()) EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
        EXPECT_FALSE(editor->placeholderButton()->icon().isNull());  // the curly braces beside its name
        key(Qt::Key_Escape);
    }
}

TEST_F(HistoryWindowTest, PreviewFitsItsPaneWhateverItShows) {
    const auto folderName = "папка с документами по проекту реконструкции главного корпуса";
    std::filesystem::create_directories(folder / folderName);
    const auto file = folder / folderName / "Договор поставки оборудования и сопутствующих материалов.pdf";
    std::ofstream(file) << "x";
    add(u"titled").title = u"Договор поставки оборудования и сопутствующих материалов, окончательный";
    add(u"from a long name").sourceAppName = u"Редактор текстов с очень длинным названием программы";
    addFiles({file.u16string()}).text = u"the file";
    open();
    for (const auto text : {u"titled", u"from a long name", u"the file"})
        for (const bool details : {false, true}) {
            model->select(idOf(text), HotKeyModifiers{});
            model->showsDetails.set(details);
            update();
            auto& preview = view().preview();
            EXPECT_LE(preview.minimumSizeHint().width(), preview.width())
                << utf8(text) << (details ? ", details shown" : "");
        }
}

TEST_F(HistoryWindowTest, ManyFilesScrollInTheirCardEachRowWhole) {
    std::vector<std::u16string> paths;
    for (int i = 1; i <= 60; ++i) paths.push_back(makeFile("file" + std::to_string(i) + ".txt").u16string());
    addFiles(paths);
    open();
    QLabel* first = nullptr;
    for (auto* shown : view().preview().findChildren<QLabel*>())
        if (shown->text() == QStringLiteral("file1.txt")) first = shown;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_GE(first->height(), first->sizeHint().height());
    auto& preview = view().preview();
    EXPECT_LE(preview.minimumSizeHint().height(), preview.height());
}

TEST_F(HistoryWindowTest, CollectionBarNamesACollectionAndPicksItsSymbol) {
    add(u"to keep");
    open();
    view().scopeBar().newCollectionButton()->click();
    update();
    auto& bar = view().collectionBar();
    ASSERT_FALSE(bar.isHidden());
    EXPECT_EQ(QApplication::focusWidget(), bar.nameField());
    EXPECT_EQ(bar.nameField()->placeholderText(), QStringLiteral("Новая коллекция"));
    EXPECT_EQ(bar.confirmButton()->text(), QStringLiteral("Создать"));
    EXPECT_FALSE(bar.confirmButton()->isEnabled());
    EXPECT_EQ(bar.columns(), 24);  // 48 symbols in two rows at the window's width
    for (const auto symbol : CollectionIcon::symbols) EXPECT_TRUE(hasSymbol(symbol)) << symbol;  // no empty cell

    QTest::keyClicks(bar.nameField(), "Work");
    const auto gear = std::find(CollectionIcon::symbols.begin(), CollectionIcon::symbols.end(), "gearshape");
    ASSERT_NE(gear, CollectionIcon::symbols.end());
    QTest::mouseClick(&bar, Qt::LeftButton, {},
                      bar.cellRect(static_cast<std::size_t>(gear - CollectionIcon::symbols.begin())).center());
    EXPECT_EQ(model->promptIcon.peek(), "gearshape");
    QTest::keyClick(bar.nameField(), Qt::Key_Return);
    update();
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(history->collections.peek(), std::vector<std::u16string>{u"Work"});
    EXPECT_EQ(history->collectionIcons.peek().at(u"Work"), "gearshape");
    EXPECT_EQ(view().scopeBar().shownEntries().join(" ").toStdString(), "История | Work +");
    // The tabs made while the window is shown are on screen, not only in the bar's list.
    auto& scope = view().scopeBar();
    for (auto* button :
         {scope.tab(HistoryFilter::all()), scope.tab(HistoryFilter::named(u"Work")), scope.newCollectionButton()}) {
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
        EXPECT_FALSE(button->visibleRegion().isEmpty()) << button->text().toStdString();
        EXPECT_EQ(button->visibleRegion().boundingRect().size(), button->size()) << button->text().toStdString();
    }
}

TEST_F(HistoryWindowTest, RenameFieldOverTheRowCommitsWithReturn) {
    add(u"row text");
    open();
    key(Qt::Key_R, Qt::ControlModifier, 27);
    auto* field = view().list().renameField();
    ASSERT_FALSE(field->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), field);
    // It stands in the title line only: the detail line below stays whole, the dots of an "ё" too.
    const QRect row = view().list().visualRect(view().list().indexAt(field->geometry().center()));
    EXPECT_LE(field->height(), QFontMetrics(field->font()).lineSpacing() + 4);
    EXPECT_LE(field->geometry().bottom(), row.center().y() + 2);
    EXPECT_GE(field->geometry().top(), row.top());
    EXPECT_GT(row.height(), 2 * field->height());
    QTest::keyClicks(field, "Name");
    QTest::keyClick(field, Qt::Key_Return);
    update();
    EXPECT_EQ(byText(u"row text").title, u"Name");
    EXPECT_TRUE(field->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), &this->field());
}

}  // namespace
}  // namespace tekstush

namespace tekstush {
namespace {

// On a selected row a tinted badge keeps a ground of its own: its faint tint alone over the selection's tint of
// the accent melted into it.
TEST_F(HistoryWindowTest, ABadgeStandsOutOnASelectedRow) {
    const QPalette light = QApplication::palette();
    add(u"for (const auto& item : items) {}", ClipContentKind::code);
    add(u"plain", ClipContentKind::text, 5);
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? shotDarkPalette() : light);
        open();
        auto& list = view().list();
        const auto id = idOf(u"for (const auto& item : items) {}");
        model->select(id, HotKeyModifiers{});
        update();
        const auto row = list.listModel().row(id);
        ASSERT_TRUE(row);
        const QRect r = list.visualRect(list.listModel().index(*row));
        // The whole window: the list alone is transparent where the panel's ground shows through.
        auto& panel = controller->panel();
        const QImage shown = panel.grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        const auto at = [&](int x, int y) {
            return shown.pixelColor(list.viewport()->mapTo(&panel, QPoint(x, y)) * ratio);
        };
        // The row's selection beside the badge, and the badge's ground inside its leading edge, off its symbol.
        const QColor selection = at(r.left() + 11, r.top() + 23), ground = at(r.left() + 20, r.top() + 23);
        const int apart = std::abs(selection.red() - ground.red()) + std::abs(selection.green() - ground.green()) +
                          std::abs(selection.blue() - ground.blue());
        const std::string what =
            (dark ? "dark: " : "light: ") + selection.name().toStdString() + " and " + ground.name().toStdString();
        EXPECT_GT(apart, 45) << what;
        // Toward the window's own ground, lighter in light and darker in dark: the tint alone leans the other way.
        if (dark)
            EXPECT_LT(ground.lightness(), selection.lightness()) << what;
        else
            EXPECT_GT(ground.lightness(), selection.lightness()) << what;
        controller.reset();
    }
    QApplication::setPalette(light);
}

// A row keeps its text laid out between paints: whatever changes what the row shows, the item, the words the
// query highlights or the room of its text, shows as a row laid out afresh would show it.
TEST_F(HistoryWindowTest, ARowsKeptTextGoesWithWhatItShows) {
    const std::u16string words =
        u"поставка слово слово кошка слово слово слово слово слово слово слово слово слово "
        u"слово слово слово слово слово слово слово слово слово слово слово слово конец";
    add(u"договор " + words).title = u"Договор и кошка";
    add(words + u" договор", ClipContentKind::code, 5);
    open();
    auto& list = view().list();
    const auto shown = [&] { return controller->panel().grab().toImage(); };
    const auto edited = [&](std::u16string_view text, auto change) {
        auto items = history->items.get();
        for (auto& item : items)
            if (std::u16string_view(item.text).starts_with(text)) {
                change(item);
                item.version = nextClipboardItemVersion();
            }
        history->items.set(items);
        main->runUntilIdle();
    };
    // Holding Ctrl shows the quick keys, which leave the rows' text less room.
    const auto ctrl = [&](QEvent::Type type) {
        QKeyEvent event(type, Qt::Key_Control, type == QEvent::KeyPress ? Qt::NoModifier : Qt::ControlModifier);
        QApplication::sendEvent(&field(), &event);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a query", [&] { type(QStringLiteral("кошк")); }},
        {"another query", [&] { model->setQuery(u"договор"); }},
        {"the text edited", [&] { edited(words, [](ClipboardItem& item) { item.text = u"в начале договор"; }); }},
        {"the title edited", [&] { edited(u"договор", [](ClipboardItem& item) { item.title = u"Новый договор"; }); }},
        {"key caps beside the rows", [&] { ctrl(QEvent::KeyPress); }},
        {"the key caps gone", [&] { ctrl(QEvent::KeyRelease); }},
        {"the query cleared", [&] { model->setQuery(u""); }},
    };
    QImage before = shown();
    for (const auto& c : cases) {
        c.change();
        update();
        const QImage kept = shown();
        static_cast<HistoryRowDelegate*>(list.itemDelegate())->forgetLaidOutText();
        const QImage afresh = shown();
        EXPECT_FALSE(afresh == before) << c.name << ": the change shows nothing";
        EXPECT_TRUE(kept == afresh) << c.name << ": the row kept what it showed before";
        before = afresh;
    }
}

// A picture smaller than the preview keeps its size there: enlarged to the pane it would only blur.
TEST_F(HistoryWindowTest, ASmallImageKeepsItsSizeInThePreview) {
    const std::string hash(32, 'c');
    addImage(hash).image = ClipImage{hash, 40, 30, 1000, "PNG"};
    open();
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(QString::fromStdString(history->imageStore()->mainFile(hash).string()), "PNG"));
    model->select(history->items.peek().front().id, HotKeyModifiers{});
    update();
    auto& preview = view().preview();
    const auto red = [&] {
        const QImage shown = preview.grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                count += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return count / (ratio * ratio);
    };
    (void)red();
    view().images().waitForLoads();
    update();
    ASSERT_GT(preview.width(), 3 * 40);
    ASSERT_GT(preview.height(), 3 * 30);
    // Its 1,200 pixels, give or take the rounded corners' edge.
    EXPECT_GT(red(), 1000);
    EXPECT_LT(red(), 1300);
}

// Without a compositing manager the window's transparent rounded corners would show black: it is cut to its
// outline, of the size it has now, and draws an opaque ground. With one it stays a translucent rectangle.
TEST_F(HistoryWindowTest, WithoutACompositorTheWindowIsCutToItsRoundedOutline) {
    add(u"kept");
    for (const bool composited : {false, true}) {
        windows->composited = composited;
        open();
        auto& panel = controller->panel();
        for (const QSize size : {panel.size(), panel.size() - QSize(120, 80)}) {
            panel.resize(size);
            update();
            const QRegion outline = panel.mask();
            const std::string what = (composited ? "composited, " : "alone, ") + std::to_string(size.width());
            EXPECT_EQ(panel.property("opaqueBackground").toBool(), !composited) << what;
            if (composited) {
                EXPECT_TRUE(outline.isEmpty()) << what;
                continue;
            }
            EXPECT_EQ(outline.boundingRect(), panel.rect()) << what;
            EXPECT_TRUE(outline.contains(panel.rect().center())) << what;
            for (const QPoint corner : {QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(0, size.height() - 1),
                                        QPoint(size.width() - 1, size.height() - 1)})
                EXPECT_FALSE(outline.contains(corner)) << what << " at " << corner.x() << "," << corner.y();
        }
        controller.reset();
    }
}

TEST_F(HistoryWindowTest, ADragCarriesTheImageFileTheFirstFileLeftOrTheText) {
    const auto kept = makeFile("kept.txt");
    add(u"dragged words");
    addFiles({(folder / "gone.txt").u16string(), kept.u16string()}, 5);
    addFiles({(folder / "gone.txt").u16string()}, 6).text = u"/gone.txt";
    addImage("0123456789abcdef0123456789abcdef", 7);
    open();
    const auto* store = history->imageStore().get();
    ASSERT_NE(store, nullptr);
    {
        std::unique_ptr<QMimeData> data(dragData(byText(u"dragged words"), store));
        EXPECT_EQ(data->text(), QStringLiteral("dragged words"));
        EXPECT_FALSE(data->hasUrls());
    }
    {
        std::unique_ptr<QMimeData> data(dragData(history->items.peek()[1], store));
        ASSERT_EQ(data->urls().size(), 1);
        EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), kept.string());
    }
    {
        std::unique_ptr<QMimeData> data(dragData(byText(u"/gone.txt"), store));
        EXPECT_EQ(data->text(), QStringLiteral("/gone.txt"));  // every file is gone: the text goes
    }
    const auto& image = history->items.peek()[3];
    {
        std::unique_ptr<QMimeData> data(dragData(image, store));
        EXPECT_FALSE(data->hasUrls());  // no file written for it yet
    }
    std::ofstream(store->mainFile(image.image->hash)) << "png";
    std::unique_ptr<QMimeData> data(dragData(image, store));
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), store->mainFile(image.image->hash).string());
}

// The columns of `image` whose pixels show the marks' yellow ground, between rows `top` and `bottom`.
int yellowColumns(const QImage& image, int top, int bottom) {
    int columns = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = top; y < bottom; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 230 && c.green() > 220 && c.blue() < 200) {
                ++columns;
                break;
            }
        }
    return columns;
}

TEST(HistoryLook, TheCutLastLineKeepsItsMarks) {
    app();
    const QFont font = HistoryLook::font(13);
    const QFontMetricsF metrics(font);
    const std::u16string words = u"слово слово слово слово слово слово слово слово слово слово слово слово";
    // As many words as fill the first line: the longer word after them begins the second.
    std::u16string firstLine = u"слово";
    while (metrics.horizontalAdvance(qt(firstLine + u" слово")) <= 220) firstLine += u" слово";
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string marked;
        int maxLines;
        Qt::TextElideMode elide = Qt::ElideRight;
    };
    const Case cases[] = {
        {"on the second of two lines", firstLine + u" договор " + words, u"договор", 2},
        {"on a single line", u"договор " + words, u"договор", 1},
        {"a folder cut at its head", u"/home/user/" + words + u"/договор", u"договор", 1, Qt::ElideLeft},
        {"a file name cut in its middle", words + u" договор.pdf", u"договор", 1, Qt::ElideMiddle},
        {"the beginning of a file name cut in its middle", u"договор " + words + u".pdf", u"договор", 1,
         Qt::ElideMiddle},
    };
    for (const auto& c : cases) {
        QImage image(220, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const auto at = c.text.find(c.marked);
        HistoryLook::drawText(painter, QRectF(0, 0, 220, 60), c.text, {{at, at + c.marked.size()}}, font, Qt::black,
                              c.maxLines, c.elide);
        painter.end();
        const int lineHeight = QFontMetrics(font).height();
        const int lastTop = (60 - lineHeight * c.maxLines) / 2 + lineHeight * (c.maxLines - 1);
        EXPECT_GT(yellowColumns(image, lastTop, lastTop + lineHeight), 20) << c.name;
    }
}

// The cut of a row's last line is measured on the row's own layout where that is exact, of which only what its
// lines can show is shaped, and on a layout of the line alone, the whole text shaped, otherwise: over many
// generated rows both must draw the same pixels.
TEST(HistoryLook, ACutMeasuredOnTheRowsLayoutDrawsAsOneMeasuredAfresh) {
    app();
    int rows = 0;
    int differing = 0;
    const auto compare = [&](const std::u16string& text, const std::vector<std::pair<std::size_t, std::size_t>>& marked,
                             const QFont& font, int maxLines, Qt::TextElideMode elide, QSizeF size) {
        const auto draw = [&](HistoryLook::LaidOutText::CutMeasure measure) {
            QImage image(size.toSize() + QSize(40, 8), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            HistoryLook::LaidOutText(size, text, marked, font, maxLines, elide, measure)
                .draw(painter, QPointF(4, 4), Qt::black);
            return image;
        };
        ++rows;
        if (draw(HistoryLook::LaidOutText::CutMeasure::reused) != draw(HistoryLook::LaidOutText::CutMeasure::afresh)) {
            ++differing;
            ADD_FAILURE() << "drawn differently: " << QString::fromStdU16String(text).toStdString() << " at "
                          << size.width() << " on " << maxLines << " lines, " << font.family().toStdString();
        }
    };
    const std::vector<std::vector<std::u16string>> scripts = {
        {u"договор", u"слово", u"Привет", u"объявление", u"АВТОВОКЗАЛ", u"Тут", u"ещё", u"и"},
        {u"AVATAR", u"To", u"Wave", u"office", u"fluffy", u"fi", u"Type", u"LT", u"yearly", u"a"},
        {u"שלום", u"עולם", u"مرحبا", u"بالعالم", u"123", u"كتاب"},
        {u"e\u0301te\u0301", u"n\u0303o", u"a\u0308\u0304b", u"\u0451\u0308", u"x\u20d7"},
        {u"Переобъединённость", u"antidisestablishmentarianism", u"https://example.org/a/very/long/path/indeed",
         u"ОченьДлинноеСловоБезПробеловКотороеНеВлезаетВСтроку"},
        {u"(", u")", u"—", u"«", u"»", u"…", u"42", u"3.14", u"@", u"#"},
        // Letters of other fonts, which may make a line taller.
        {u"漢字", u"日本語", u"😀", u"ภาษา", u"हिन्दी"},
    };
    // Rows of one script, of a few, and of all at once.
    const std::vector<std::vector<int>> mixes = {{0},    {1},    {2},       {3},       {4},    {0, 1},
                                                 {0, 2}, {1, 3}, {0, 4, 5}, {1, 2, 5}, {0, 6}, {0, 1, 2, 3, 4, 5, 6}};
    const QFont fonts[] = {HistoryLook::font(13), HistoryLook::font(12), HistoryLook::font(13, QFont::Normal, true)};
    std::mt19937 random(7);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto one = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int round = 0; round < 40; ++round) {
        for (const auto& mix : mixes) {
            std::u16string text;
            const int words = 2 + pick(40);
            for (int w = 0; w < words; ++w) {
                const auto& pool = scripts[static_cast<std::size_t>(mix[one(mix.size())])];
                if (w > 0) text += pick(8) == 0 ? u"\n" : u" ";
                text += pool[one(pool.size())];
            }
            // Marks over whole words, parts of words and spans across spaces, anywhere.
            std::vector<std::pair<std::size_t, std::size_t>> marked;
            std::size_t from = 0;
            while (from < text.size() && marked.size() < 6) {
                const std::size_t start = from + static_cast<std::size_t>(pick(40));
                if (start >= text.size()) break;
                const std::size_t end = std::min(text.size(), start + 1 + static_cast<std::size_t>(pick(12)));
                marked.emplace_back(start, end);
                from = end + 1;
            }
            const int maxLines = pick(3) == 0 ? 1 : 2;
            const Qt::TextElideMode elides[] = {Qt::ElideRight, Qt::ElideMiddle, Qt::ElideLeft};
            const Qt::TextElideMode elide = maxLines == 1 ? elides[pick(3)] : Qt::ElideRight;
            const QFont& font = fonts[pick(3)];
            compare(text, marked, font, maxLines, elide,
                    QSizeF(120 + pick(240), QFontMetricsF(font).lineSpacing() * maxLines));
        }
    }
    // Excerpts as the list shows them, far longer than two lines, the query's words marked. Narrow letters in
    // front move the place where the second line is cut across the end of the part shaped.
    for (int narrow = 0; narrow <= 120; narrow += 6) {
        std::u16string text;
        for (int i = 0; i < narrow; ++i) text += i % 5 == 4 ? u' ' : (i % 3 ? u'i' : u'.');
        while (text.size() < static_cast<std::size_t>(narrow) + 200) {
            const auto& pool = scripts[one(2)];
            text += (text.empty() ? u"" : u" ") + pool[one(pool.size())];
        }
        const auto marked = HistoryLook::marks(text, {u"AV", u"слово", u"fi", u"о"});
        const int width = 140 + 55 * (narrow / 6 % 5);
        for (const QFont& font : fonts)
            compare(text, marked, font, 2, Qt::ElideRight, QSizeF(width, QFontMetricsF(font).lineSpacing() * 2));
    }
    EXPECT_EQ(differing, 0) << "of " << rows << " rows";
}

// The list is compared with the model's sections before it is made anew: it must tell a change wherever its
// entries would differ, headers and their titles included, and no change where they would not.
TEST(HistoryListModel, ShowsTheSectionsWhoseEntriesItHolds) {
    app();
    const UUID a = UUID::random(), b = UUID::random(), c = UUID::random();
    const auto today = [](std::vector<UUID> items) { return HistorySection{u"today", u"Сегодня", std::move(items)}; };
    const auto earlier = [](std::vector<UUID> items) { return HistorySection{u"earlier", u"Ранее", std::move(items)}; };
    struct Case {
        const char* name;
        std::vector<HistorySection> shown, asked;
        bool headers;
        bool same;
    };
    const Case cases[] = {
        {"the same sections", {today({a, b}), earlier({c})}, {today({a, b}), earlier({c})}, true, true},
        {"nothing, and nothing", {}, {}, true, true},
        {"an item more", {today({a, b})}, {today({a, b, c})}, true, false},
        {"an item less", {today({a, b, c})}, {today({a, b})}, true, false},
        {"two items swapped", {today({a, b})}, {today({b, a})}, true, false},
        {"an item under the next header", {today({a, b}), earlier({c})}, {today({a}), earlier({b, c})}, true, false},
        {"the same items split otherwise, no headers",
         {today({a, b}), earlier({c})},
         {today({a}), earlier({b, c})},
         false,
         true},
        {"another title", {today({a})}, {HistorySection{u"today", u"Вчера", {a}}}, true, false},
        {"another title, no headers", {today({a})}, {HistorySection{u"today", u"Вчера", {a}}}, false, true},
        {"an empty section's header", {today({a})}, {today({a}), earlier({})}, true, false},
        {"everything gone", {today({a})}, {}, true, false},
    };
    for (const auto& c : cases) {
        HistoryListModel model;
        model.setEntries(HistoryListEntry::entries(c.shown, c.headers));
        EXPECT_EQ(model.shows(c.asked, c.headers), c.same) << c.name;
        // As the entries made of them compare.
        EXPECT_EQ(model.setEntries(HistoryListEntry::entries(c.asked, c.headers)), !c.same) << c.name;
    }
}

// A FIFO put in the place of an image file is passed over at once: the threads that read the window's images
// never wait on it, so closing the window, and quitting, does not hang.
TEST(ClipImageCache, AFifoInPlaceOfAnImageIsPassedOver) {
    app();
    char pattern[] = "/tmp/tekstush-images-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    auto store = std::make_shared<ClipImageStore>(folder);
    ClipImage image;
    image.hash = std::string(32, 'a');
    const std::filesystem::path fifos[] = {store->thumbnailFile(image.hash), store->mainFile(image.hash)};
    for (const auto& fifo : fifos) ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    auto cache = std::make_unique<ClipImageCache>(store);
    EXPECT_TRUE(cache->thumbnail(image, QSize(40, 40)).isNull());
    std::atomic<bool> done = false;
    std::thread waiting([&] {
        cache->waitForLoads();
        done = true;
    });
    // Bounded: a reader stuck in an open is let go by opening the FIFO's other end, so a failure ends too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool stuck = !done;
    while (!done) {
        for (const auto& fifo : fifos)
            if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    waiting.join();
    EXPECT_FALSE(stuck) << "an image read waited on a FIFO";
    cache.reset();
    std::filesystem::remove_all(folder);
}

// A banner cropped to the thumbnail's middle would show only its blank centre: it is shown whole instead.
TEST(ClipImageCache, AWideImageShowsWholeInItsThumbnail) {
    app();
    char pattern[] = "/tmp/tekstush-images-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    auto store = std::make_shared<ClipImageStore>(folder);
    ClipImage image{.hash = std::string(32, 'b'), .pixelWidth = 600, .pixelHeight = 30};
    QImage banner(600, 30, QImage::Format_RGB32);
    banner.fill(Qt::white);
    QPainter(&banner).fillRect(0, 0, 200, 30, Qt::red);
    QPainter(&banner).fillRect(400, 0, 200, 30, Qt::blue);
    ASSERT_TRUE(banner.save(QString::fromStdString(store->mainFile(image.hash).string()), "PNG"));

    ClipImageCache cache(store);
    const auto draw = [&] {
        QImage canvas(40, 30, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        drawThumbnail(painter, QRectF(0, 0, 40, 30), 6, image, &cache, false);
        return canvas;
    };
    (void)draw();
    cache.waitForLoads();
    QApplication::processEvents();
    const QImage shown = draw();
    int red = 0, blue = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
        }
    EXPECT_GT(red, 4);
    EXPECT_GT(blue, 4);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tekstush
