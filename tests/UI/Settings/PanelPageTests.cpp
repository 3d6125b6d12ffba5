/*
 * Covers the panel's settings: the main page with its sliders and rows, the subpage that arranges
 * buttons, and the small preview of the panel. Tests work in both directions, changing a setting
 * and reading the widgets after settle(), or moving a widget and reading the stored value. The
 * button subpage joins two lists: enabledActions holds the layout with its separators, and
 * customActions holds the user's commands, which the layout refers to by id. Only one editor is
 * open at a time, and several tests follow what opens and closes it.
 */
#include "UI/Settings/SettingsWindowFixture.h"

#include "Core/Panel/Translation.h"
#include "UI/Popup/PopupView.h"
#include "UI/Settings/ActionListView.h"
#include "UI/Settings/PopupPreview.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsHeader.h"
#include "UI/Settings/SettingsSlider.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using tekstush::testing::SettingsWindowFixture;
using tekstush::testing::widgetsOf;

// The first location is the tab's own page, the second a subpage beneath it.
const SettingsLocation panel{SettingsTab::panel, std::nullopt};
const SettingsLocation panelButtons{SettingsTab::panel, SettingsSubpage::panelButtons};

// Helpers that find widgets by object name on the current page. The results are mostly used
// unchecked, so a page with those names must be shown first.
struct PanelPage : SettingsWindowFixture {
    template <class T = QWidget>
    T* named(const char* name) const {
        return window->page()->findChild<T*>(name);
    }
    SettingsSliderBlock* slider(const char* name) const { return named<SettingsSliderBlock>(name); }
    QString label(const char* name) const { return slider(name)->label()->text(); }
    // A row without a value reads as a dash, which sets it apart from a row whose value is an
    // empty text.
    QString value(const char* name) const { return named<SettingsNavigationRow>(name)->value().value_or("—"); }
};

TEST(PanelPageView, ShowsTheDefaultsAndFollowsTheStore) {
    PanelPage f;
    f.show(panel);
    EXPECT_TRUE(f.named<SettingsSwitch>("showPopup")->isChecked());
    // The default layout has eleven entries, ten buttons and one separator, as the preview test
    // below lists them; only the buttons count.
    EXPECT_EQ(f.value("panelButtonsNavigation"), "10 кнопок");
    EXPECT_EQ(f.value("panelAppsNavigation"), "Нет");
    EXPECT_EQ(f.label("iconSize"), "26 пикс.");
    EXPECT_NEAR(f.slider("iconSize")->value(), 26, 0.05);
    EXPECT_EQ(f.label("autoHide"), "Через 4 с");
    // The decimal sign comes from the locale, so the expectation is built with it instead of a
    // fixed comma or point.
    EXPECT_EQ(f.label("animationDuration"), "0" + QLocale().decimalPoint() + "20 с");
    EXPECT_EQ(f.label("expansionDuration"), "0" + QLocale().decimalPoint() + "20 с");
    EXPECT_EQ(f.named<PopupIconPreview>("popupIconPreview")->iconSize(), 26);

    // Changes made elsewhere show at once; separators are no buttons.
    f.settings->enabledActions.modify([](auto& layout) {
        // One separator is added and the first button removed: the layout is still eleven entries
        // long, but the count falls from 10 to 9.
        layout.push_back(PopupActionID::separator(UUID::random()));
        layout.erase(layout.begin());
    });
    f.settings->popupExcludedBundleIDs.set({"firefox"});
    // Beyond the slider's range: the label, the knob and the preview all show 40 for a stored 50.
    f.settings->popupIconSize.set(50);
    // A delay of 0 means the panel does not hide by itself. The slider shows that as its last
    // position, 11, past the delays in seconds.
    f.settings->popupAutoHideDelay.set(0);
    f.settle();
    EXPECT_EQ(f.value("panelButtonsNavigation"), "9 кнопок");
    EXPECT_EQ(f.value("panelAppsNavigation"), "1 приложение");
    EXPECT_EQ(f.label("iconSize"), "40 пикс.");
    EXPECT_DOUBLE_EQ(f.slider("iconSize")->value(), 40);
    EXPECT_EQ(f.named<PopupIconPreview>("popupIconPreview")->iconSize(), 40);
    EXPECT_EQ(f.label("autoHide"), "Не скрывать");
    EXPECT_DOUBLE_EQ(f.slider("autoHide")->value(), 11);
}

TEST(PanelPageView, SlidersStoreTheirStepsAndShowWhatWasStored) {
    PanelPage f;
    f.show(panel);
    // Sizes are whole pixels, and 30.5 is rounded up to 31. The label follows at once; the preview
    // is read after settle().
    f.slider("iconSize")->moveTo(30.5);
    EXPECT_EQ(f.settings->popupIconSize.peek(), 31);
    EXPECT_EQ(f.label("iconSize"), "31 пикс.");
    f.settle();
    EXPECT_EQ(f.named<PopupIconPreview>("popupIconPreview")->iconSize(), 31);

    // Near the right end the position no longer means seconds: 10.6 is stored as 0, and the knob
    // goes on to 11.
    f.slider("autoHide")->moveTo(10.6);
    EXPECT_EQ(f.settings->popupAutoHideDelay.peek(), 0);
    EXPECT_EQ(f.label("autoHide"), "Не скрывать");
    EXPECT_DOUBLE_EQ(f.slider("autoHide")->value(), 11);
    // Delays go in half seconds: 2.74 lies between 2.5 and 3 and is nearer to 2.5.
    f.slider("autoHide")->moveTo(2.74);
    EXPECT_EQ(f.settings->popupAutoHideDelay.peek(), 2.5);
    EXPECT_EQ(f.label("autoHide"), "Через 2" + QLocale().decimalPoint() + "5 с");

    // Durations are kept in hundredths, so 0.456 becomes 0.46.
    f.slider("expansionDuration")->moveTo(0.456);
    EXPECT_DOUBLE_EQ(f.settings->popupExpansionDuration.peek(), 0.46);
    // The knob's own steps: dragging through the whole range reaches both ends.
    QSlider* knob = f.slider("animationDuration")->slider();
    knob->setValue(knob->maximum());
    EXPECT_DOUBLE_EQ(f.settings->popupAnimationDuration.peek(), 0.5);
    knob->setValue(knob->minimum());
    EXPECT_DOUBLE_EQ(f.settings->popupAnimationDuration.peek(), 0.1);
}

TEST(PanelPageView, SwitchingThePanelOffDisablesAllButTheSwitch) {
    PanelPage f;
    f.show(panel);
    // Reads the states afresh at each call, in a fixed order with the panel's own switch first.
    const auto enabled = [&] {
        return std::vector<bool>{f.named<SettingsSwitch>("showPopup")->isEnabled(),
                                 f.named("panelButtonsNavigation")->isEnabled(), f.slider("iconSize")->isEnabled(),
                                 f.slider("animationDuration")->isEnabled(), f.named("previewPopup")->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, true}));
    f.named<SettingsSwitch>("showPopup")->click();
    f.settle();
    EXPECT_FALSE(f.settings->showPopup.peek());
    // The switch itself has to stay usable, or the panel could not be turned on again.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false, false}));
    f.named<SettingsSwitch>("showPopup")->click();
    f.settle();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, true}));
}

TEST(PanelPageView, RowsOpenTheSubpagesAndTheButtonShowsThePanel) {
    PanelPage f;
    f.show(panel);
    f.named<QPushButton>("previewPopup")->click();
    // Counts this one entry, so other calls in the log do not matter.
    EXPECT_EQ(std::ranges::count(f.calls, "previewPopup"), 1);

    f.named<SettingsNavigationRow>("panelAppsNavigation")->click();
    f.settle();
    EXPECT_EQ(f.controller->navigator().location().peek(),
              (SettingsLocation{SettingsTab::panel, SettingsSubpage::panelApps}));
    // The applications subpage edits its own list, and only while the panel is on.
    auto* list = f.named<QListWidget>("appList");
    ASSERT_NE(list, nullptr);
    // This list keeps a height of 220, where the exclusions page uses 200.
    EXPECT_EQ(list->height(), 220);
    EXPECT_TRUE(list->isEnabled());
    // Switched off from the store while the subpage is open: the list and its add button must
    // follow without the page being opened again.
    f.settings->showPopup.set(false);
    f.settle();
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(f.named("appListAdd")->isEnabled());
}

TEST(PanelPageView, NoTextNamesAMacOSThing) {
    PanelPage f;
    for (const SettingsLocation& location :
         {panel, SettingsLocation{SettingsTab::panel, SettingsSubpage::panelApps}, panelButtons}) {
        // Each location is shown in turn, and the labels of the page now in the window are
        // searched.
        f.show(location);
        EXPECT_TRUE(testing::labelsNamingMacOS(f.window->page()).empty());
    }
}

// Adds the list of buttons and its editor to the helpers above. These need the button subpage to
// be shown.
struct ButtonsPage : PanelPage {
    ActionListView* list() const { return named<ActionListView>("actionList"); }
    // The title of the editor shown under the list; none while no editor is shown.
    std::optional<QString> editor() const {
        auto* host = named("actionEditorHost");
        // The host decides: while it is hidden there is no open editor, whatever it may still
        // contain.
        if (!host->isVisibleTo(window->page())) return std::nullopt;
        auto* section = dynamic_cast<SettingsSection*>(host->findChild<QWidget*>("actionEditor"));
        return section ? std::optional(section->title()->text()) : std::nullopt;
    }
    // Clicks the edit button in the row of this entry. The entry must be in the list, because a
    // missing one would give a row number one past the last.
    void pencil(const PopupActionID& entry) {
        const auto& entries = list()->entries();
        const auto row = std::size_t(std::ranges::find(entries, entry) - entries.begin());
        list()->row(row)->findChild<QToolButton*>("editAction")->click();
        settle();
    }
    void addCommand(CustomAction::Kind kind) {
        // Picks the menu entry by position, so it depends on the address command being first and
        // the shell command second.
        named<QPushButton>("addCustomAction")
            ->menu()
            ->actions()[kind == CustomAction::Kind::openURL ? 0 : 1]
            ->trigger();
        settle();
    }
};

TEST(PanelButtonsPageView, ShowsTheLayoutAndOpensOneEditorAtATime) {
    ButtonsPage f;
    f.show(panelButtons);
    EXPECT_EQ(f.list()->entries(), f.settings->enabledActions.peek());
    EXPECT_TRUE(f.named("popupPreview"));
    EXPECT_EQ(f.editor(), std::nullopt);

    // Choosing another button swaps the editor, and choosing the same one again closes it, so the
    // pencil works as a toggle. The "done" button is the other way to close it.
    f.pencil(PopupActionID::builtIn(TextAction::search));
    EXPECT_EQ(f.editor(), "Кнопка «Поиск»");
    f.pencil(PopupActionID::builtIn(TextAction::translate));
    EXPECT_EQ(f.editor(), "Кнопка «Перевести»");
    f.pencil(PopupActionID::builtIn(TextAction::translate));
    EXPECT_EQ(f.editor(), std::nullopt);
    f.pencil(PopupActionID::builtIn(TextAction::typography));
    EXPECT_EQ(f.editor(), "Кнопка «Типограф»");
    f.named<QPushButton>("done")->click();
    f.settle();
    EXPECT_EQ(f.editor(), std::nullopt);
    // Opening and closing editors must leave the layout as it was.
    EXPECT_EQ(f.list()->entries(), f.settings->enabledActions.peek());
}

TEST(PanelButtonsPageView, AddsCommandsAndSeparatorsAndDeletesCommands) {
    ButtonsPage f;
    f.show(panelButtons);
    const auto layout = f.settings->enabledActions.peek();

    // Two clicks in a row must give two entries. Each separator has an identity of its own, which
    // is why the last two compare as different although both are of the same kind.
    f.named<QPushButton>("addSeparator")->click();
    f.named<QPushButton>("addSeparator")->click();
    f.settle();
    const auto separators = f.settings->enabledActions.peek();
    ASSERT_EQ(separators.size(), layout.size() + 2);
    EXPECT_EQ(separators.end()[-1].kind, PopupActionID::Kind::separator);
    EXPECT_EQ(separators.end()[-2].kind, PopupActionID::Kind::separator);
    EXPECT_NE(separators.end()[-1], separators.end()[-2]);
    // A separator has nothing to edit, whereas a new command opens its editor right away.
    EXPECT_EQ(f.editor(), std::nullopt);

    f.addCommand(CustomAction::Kind::openURL);
    f.addCommand(CustomAction::Kind::shellScript);
    const auto commands = f.settings->customActions.peek();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].systemImage, "globe");
    EXPECT_EQ(commands[1].systemImage, "terminal");
    EXPECT_EQ(commands[1].output, CustomAction::Output::copy);
    // A new command lands in both lists: its data in customActions, and its id at the end of the
    // layout.
    EXPECT_EQ(f.settings->enabledActions.peek().back(), PopupActionID::custom(commands[1].id));
    EXPECT_EQ(f.editor(), "Своё действие «Выполнить команду»");
    EXPECT_EQ(f.list()->entries().back(), PopupActionID::custom(commands[1].id));

    // What the editor types shows in the list at once, and the editor stays open meanwhile.
    auto* title = f.named<QLineEdit>("customTitle");
    title->setFocus();
    title->setText(QStringLiteral("Верхний"));
    // QLineEdit sends textEdited only for input by the user, not for setText(), so the test emits
    // it to act as typing.
    Q_EMIT title->textEdited(QStringLiteral("Верхний"));
    f.settle();
    // The same field object shows that the editor was not rebuilt while typing, which would cost
    // the user the focus and the cursor.
    EXPECT_EQ(f.named<QLineEdit>("customTitle"), title);
    EXPECT_EQ(f.editor(), "Своё действие «Верхний»");

    f.named<QPushButton>("deleteCustomAction")->click();
    f.settle();
    EXPECT_EQ(f.editor(), std::nullopt);
    ASSERT_EQ(f.settings->customActions.peek().size(), 1u);
    EXPECT_EQ(f.settings->customActions.peek()[0].id, commands[0].id);
    // Deleting the open command, the second one, takes it out of both lists. The first command and
    // the two separators stay, in their order.
    auto expected = separators;
    expected.push_back(PopupActionID::custom(commands[0].id));
    EXPECT_EQ(f.settings->enabledActions.peek(), expected);

    // A command removed elsewhere takes its open editor with it.
    f.pencil(PopupActionID::custom(commands[0].id));
    EXPECT_EQ(f.editor(), "Своё действие «Открыть адрес»");
    // Clears only the commands; the test does not touch the layout. The editor has to notice that
    // its command is gone.
    f.settings->customActions.set({});
    f.settle();
    EXPECT_EQ(f.editor(), std::nullopt);
}

TEST(PanelButtonsPageView, ATranslationWaitingForLanguagesOpensItsEditor) {
    ButtonsPage f;
    // Set before the page exists, so the page must look for a waiting request when it is built.
    // The second request, below, arrives while the page is open.
    f.state->translationDownloadRequest.set(TranslationPair{"ja", "ru"});
    f.show(panelButtons);
    EXPECT_EQ(f.editor(), "Кнопка «Перевести»");
    // Closing sticks although the first request was not reset here; only the new pair opens the
    // editor again.
    f.named<QPushButton>("done")->click();
    f.settle();
    EXPECT_EQ(f.editor(), std::nullopt);

    f.state->translationDownloadRequest.set(TranslationPair{"de", "ru"});
    f.settle();
    EXPECT_EQ(f.editor(), "Кнопка «Перевести»");
}

TEST(PanelButtonsPageView, SwitchingThePanelOffDisablesThePage) {
    ButtonsPage f;
    f.show(panelButtons);
    // An editor is opened first, so its host is tested with something in it.
    f.pencil(PopupActionID::builtIn(TextAction::search));
    f.settings->showPopup.set(false);
    f.settle();
    EXPECT_FALSE(f.list()->isEnabledTo(f.window->page()));
    EXPECT_FALSE(f.named("actionEditorHost")->isEnabledTo(f.window->page()));
    EXPECT_FALSE(f.named("addCustomAction")->isEnabledTo(f.window->page()));
    EXPECT_FALSE(f.named("addSeparator")->isEnabledTo(f.window->page()));
}

// The preview has no parent, so the destructor deletes it. That runs before the base fixture is
// torn down, while the settings and the queue the preview was given still exist.
struct Preview : SettingsWindowFixture {
    PopupPreview* preview = new PopupPreview(settings, queue);
    ~Preview() { delete preview; }
    // The row's entries: the buttons' action names and "|" for a separator.
    std::vector<std::string> row() {
        // Settles first, so a test can change the layout and compare the row directly.
        settle();
        std::vector<std::string> ids;
        // No row at all reads the same as a row without entries.
        if (!preview->row()) return ids;
        for (const auto& item : preview->row()->state().items)
            ids.push_back(item.isSeparator() ? "|" : item.identity().rawValue());
        return ids;
    }
};

TEST(PopupPreviewView, DrawsTheLayoutLiveAndSaysWhenNoButtonIsLeft) {
    Preview f;
    EXPECT_EQ(f.row(), (std::vector<std::string>{"copy", "cut", "paste", "|", "search", "translate", "transform",
                                                 "spellcheck", "typography", "define", "more"}));
    EXPECT_EQ(f.preview->height(), 62);
    EXPECT_FALSE(f.preview->emptyText()->isVisibleTo(f.preview));
    // The preview shows the panel fully expanded.
    EXPECT_EQ(f.preview->row()->state().expansion, 1);

    // Paste is stored before cut, the reverse of the default, so the result shows that the preview
    // keeps the stored order.
    f.settings->enabledActions.set(
        {PopupActionID::builtIn(TextAction::paste), PopupActionID::builtIn(TextAction::cut)});
    EXPECT_EQ(f.row(), (std::vector<std::string>{"paste", "cut"}));

    // A separator alone does not make a panel: the row is empty and the message takes its place.
    f.settings->enabledActions.set({PopupActionID::separator(UUID::random())});
    EXPECT_TRUE(f.row().empty());
    EXPECT_TRUE(f.preview->emptyText()->isVisibleTo(f.preview));
    EXPECT_EQ(f.preview->emptyText()->text(), "Все кнопки выключены — панель не появится");
}

TEST(PopupPreviewView, IgnoresTheMouse) {
    Preview f;
    // Given a size and shown, because the row's centre is only meaningful once it has been laid
    // out.
    f.preview->resize(500, 62);
    f.preview->show();
    f.settle();
    PopupView* row = f.preview->row();
    ASSERT_NE(row, nullptr);
    const QPoint centre = row->geometry().center();
    // childAt() passes over children that let the mouse through, so null at the row's own centre
    // means that clicks do not reach it.
    EXPECT_EQ(f.preview->childAt(centre), nullptr);
    QTest::mouseClick(f.preview, Qt::LeftButton, {}, centre);
    // The click must set nothing off: no call is logged, although it lands on a drawn button row.
    EXPECT_TRUE(f.calls.empty());
}

}  // namespace
}  // namespace tekstush
