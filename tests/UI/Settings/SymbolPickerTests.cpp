/*
 * Exercises the button that opens a popover with a grid of symbols. The picker keeps no choice of
 * its own here: it reads and writes through two functions, and each write is recorded, so a test
 * can tell a choice from a mere dismissal.
 */
#include "UI/Settings/SettingsWindowFixture.h"
#include "UI/Settings/SymbolPicker.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

struct Picker {
    std::string chosen;
    std::vector<std::string> writes;
    SymbolPicker* picker;

    explicit Picker(std::string initial, std::vector<CustomAction::SymbolGroup> groups = CustomAction::symbolGroups())
        : chosen(std::move(initial)) {
        // Qt needs its application object before the first widget is made.
        testing::settingsApp();
        // Both functions hold the address of this object, so a Picker must not be copied or moved.
        picker = new SymbolPicker({.get = [this] { return chosen; },
                                   .set =
                                       [this](const std::string& symbol) {
                                           chosen = symbol;
                                           writes.push_back(symbol);
                                       }},
                                  std::move(groups));
        picker->show();
    }
    // The picker has no parent widget to delete it, so it is deleted here, while the strings its
    // functions use still exist.
    ~Picker() { delete picker; }
};

TEST(SymbolPickerView, OpensAtTheChosenSymbolAndChoosingClosesIt) {
    Picker f("terminal");
    EXPECT_EQ(f.picker->toolTip(), "Выбрать иконку");
    f.picker->click();
    ASSERT_TRUE(f.picker->isPresented());
    EXPECT_EQ(f.picker->scroller()->height(), 320);
    QAbstractButton* terminal = f.picker->cell("terminal");
    ASSERT_NE(terminal, nullptr);
    // Scrolled down to the code group, with the chosen cell in view.
    EXPECT_GT(f.picker->scroller()->verticalScrollBar()->value(), 0);
    const QRect seen = f.picker->scroller()->viewport()->rect();
    EXPECT_TRUE(seen.contains(terminal->mapTo(f.picker->scroller()->viewport(), terminal->rect().center())));

    f.picker->cell("globe")->click();
    EXPECT_FALSE(f.picker->isPresented());
    EXPECT_EQ(f.writes, std::vector<std::string>{"globe"});
    // Dismissed without a choice: nothing is written.
    f.picker->click();
    f.picker->click();
    EXPECT_FALSE(f.picker->isPresented());
    EXPECT_EQ(f.writes.size(), 1u);
}

TEST(SymbolPickerView, AnUnknownNameMarksNothingAndOpensAtTheTop) {
    Picker f("no.such.symbol");
    f.picker->present();
    // With no cell to scroll to, the grid stays at its start, and the unknown name is not
    // overwritten.
    EXPECT_EQ(f.picker->scroller()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(f.writes.empty());
}

TEST(SymbolPickerView, ASearchNarrowsTheGridAndAShortListMakesAShortPopover) {
    Picker f("globe");
    f.picker->present();
    f.picker->search()->setText("terminal");
    EXPECT_NE(f.picker->cell("apple.terminal"), nullptr);
    EXPECT_EQ(f.picker->cell("globe"), nullptr);
    // The full set fills the height of 320; a few matches need less.
    EXPECT_LT(f.picker->scroller()->height(), 320);
    f.picker->search()->setText("нет-такого");
    EXPECT_NE(f.picker->popover()->findChild<QWidget*>("symbolNone"), nullptr);
    // Each opening starts from the whole set.
    f.picker->dismiss();
    f.picker->present();
    EXPECT_TRUE(f.picker->search()->text().isEmpty());
    EXPECT_NE(f.picker->cell("globe"), nullptr);
}

}  // namespace
}  // namespace tekstush
