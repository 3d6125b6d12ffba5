/*
 * Checks the settings list of panel buttons: its rows, switches, pencils, separators and dragging.
 * The list shares the settings, the record of the open editor and a manual queue with the fixture.
 * A click or a drag changes the shared settings or that record, and after settle the test reads
 * the new state and the rows. Switched-on entries form the upper block and switched-off ones the
 * lower, so a row's index can change with each action. That is why rows are looked up again by
 * entry after a change.
 */
#include "UI/Settings/ActionListView.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsWindowFixture.h"

#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tekstush {
namespace {

using ::testing::ElementsAre;
using A = TextAction;

PopupActionID b(A action) {
    return PopupActionID::builtIn(action);
}

// The list is created in the constructor body, after the application it needs as a widget.
struct ActionListViewTest : ::testing::Test {
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(std::make_shared<FakeDefaults>());
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
    std::shared_ptr<EditingAction> editing = std::make_shared<EditingAction>();
    std::unique_ptr<ActionListView> list;

    ActionListViewTest() {
        testing::settingsApp();
        list = std::make_unique<ActionListView>(settings, editing, queue);
        list->resize(500, list->height());
        list->show();
    }
    // The list is destroyed before the queue is drained, so what it left queued runs without it
    // but with the settings still there.
    ~ActionListViewTest() override {
        list.reset();
        queue->runUntilIdle();
    }
    void settle() {
        queue->runUntilIdle();
        QApplication::processEvents();
    }
    // Null when the row has no such child, which the tests use to tell rows with a pencil or
    // switch from those without.
    template <class T>
    T* in(std::size_t row, const char* name) const {
        return list->row(row)->findChild<T*>(name);
    }
    QString title(std::size_t row) const { return in<QLabel>(row, "actionTitle")->text(); }
    // An entry that is not listed gives the number of entries, one past the last row, so callers
    // must ask for entries that are shown.
    int rowOf(const PopupActionID& entry) const {
        const auto& entries = list->entries();
        return int(std::find(entries.begin(), entries.end(), entry) - entries.begin());
    }
};

TEST_F(ActionListViewTest, TheDefaultLayoutShowsItsRowsWithPencilsOnlyWhereThereIsAnEditor) {
    ASSERT_EQ(list->entries().size(), 11u);
    // Eleven rows of 32 and 8 more make 360.
    EXPECT_EQ(list->height(), 11 * 32 + 8);
    QStringList withPencil;
    for (std::size_t i = 0; i < 11; ++i) {
        if (in<QToolButton>(i, "editAction")) withPencil << title(i);
        // A separator can be removed but not switched, so it has the remove button in place of the
        // switch.
        if (list->entries()[i].kind == PopupActionID::Kind::separator) {
            EXPECT_EQ(title(i), "Разделитель");
            EXPECT_TRUE(in<QToolButton>(i, "removeSeparator"));
            EXPECT_FALSE(in<SettingsSwitch>(i, "actionSwitch"));
        } else {
            EXPECT_TRUE(in<SettingsSwitch>(i, "actionSwitch")->isChecked());
        }
    }
    EXPECT_EQ(withPencil.size(), 4);
    EXPECT_EQ(in<QToolButton>(rowOf(b(A::search)), "editAction")->toolTip(), "Настройки кнопки");
}

TEST_F(ActionListViewTest, SwitchingOffMovesTheRowBelowTheEnabledOnes) {
    in<SettingsSwitch>(rowOf(b(A::transform)), "actionSwitch")->click();
    settle();
    // The row has moved to the end, so index 10 below is the same action in its new place.
    EXPECT_EQ(list->entries().back(), b(A::transform));
    EXPECT_FALSE(in<SettingsSwitch>(10, "actionSwitch")->isChecked());
    in<SettingsSwitch>(10, "actionSwitch")->click();
    settle();
    // Switching on again appends to the enabled buttons; the earlier position is not restored.
    EXPECT_EQ(settings->enabledActions.peek().back(), b(A::transform));
}

TEST_F(ActionListViewTest, ThePencilOpensAndClosesTheEditorOfItsRow) {
    in<QToolButton>(rowOf(b(A::search)), "editAction")->click();
    settle();
    EXPECT_EQ(editing->peek(), b(A::search));
    // Fetched again after settle, since the change may have replaced the row's widgets.
    auto* pencil = in<QToolButton>(rowOf(b(A::search)), "editAction");
    EXPECT_EQ(pencil->property("symbol").toString(), "pencil.circle.fill");
    // The open row's pencil looks unlike the others.
    const auto look = [](QToolButton* button) { return button->icon().pixmap(16, 16).toImage(); };
    EXPECT_NE(look(pencil), look(in<QToolButton>(rowOf(b(A::translate)), "editAction")));
    // Another row's pencil moves the editor straight to that row. A second click on the same
    // pencil closes it and leaves nullopt.
    in<QToolButton>(rowOf(b(A::translate)), "editAction")->click();
    settle();
    EXPECT_EQ(editing->peek(), b(A::translate));
    in<QToolButton>(rowOf(b(A::translate)), "editAction")->click();
    settle();
    EXPECT_EQ(editing->peek(), std::nullopt);
}

TEST_F(ActionListViewTest, DraggingARowByItsHandleStoresTheNewOrder) {
    // Three enabled buttons take rows 0 to 2, so the switched-off ones start at row 3.
    settings->enabledActions.set({b(A::copy), b(A::cut), b(A::paste)});
    settle();
    // The press goes to the handle, while the move and the release go to the list itself, so toY
    // is measured from the list's top edge. Settling at the end lets the rows take the new order
    // before the next drag picks one by index.
    const auto drag = [this](std::size_t row, int toY) {
        QWidget* handle = in<QWidget>(row, "dragHandle");
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        QTest::mouseMove(list.get(), QPoint(40, toY));
        QTest::mouseRelease(list.get(), Qt::LeftButton, {}, QPoint(40, toY));
        settle();
    };
    // Copy to the bottom of the list: the last enabled button, shown just above the first switched-off row.
    drag(0, list->height() - 2);
    EXPECT_THAT(settings->enabledActions.peek(), ElementsAre(b(A::cut), b(A::paste), b(A::copy)));
    EXPECT_EQ(list->entries()[2], b(A::copy));
    // Paste, now second, to the top.
    drag(1, 5);
    EXPECT_THAT(settings->enabledActions.peek(), ElementsAre(b(A::paste), b(A::cut), b(A::copy)));
    // A switched-off row goes back to its block.
    drag(5, 5);
    EXPECT_THAT(settings->enabledActions.peek(), ElementsAre(b(A::paste), b(A::cut), b(A::copy)));
}

TEST_F(ActionListViewTest, CommandsShowTheirIconTitleAndWarningAndSeparatorsGo) {
    // The blank title falls back to the name of the kind, and the command text left unset brings
    // up the warning.
    const CustomAction command{
        .id = UUID::random(), .title = u" ", .systemImage = "terminal", .kind = CustomAction::Kind::shellScript};
    settings->customActions.set({command});
    settle();
    // A new command that is not among the enabled buttons comes last, with its switch off.
    const std::size_t row = list->entries().size() - 1;
    EXPECT_EQ(title(row), "Выполнить команду");
    EXPECT_EQ(in<QLabel>(row, "actionWarning")->text(), "нет команды");
    EXPECT_EQ(in<QToolButton>(row, "editAction")->toolTip(), "Изменить действие");
    EXPECT_FALSE(in<SettingsSwitch>(row, "actionSwitch")->isChecked());

    in<QToolButton>(rowOf(PopupActionID::separator(PopupActionID::defaultSeparatorID())), "removeSeparator")->click();
    settle();
    for (const auto& entry : list->entries()) EXPECT_NE(entry.kind, PopupActionID::Kind::separator);
}

}  // namespace
}  // namespace tekstush
