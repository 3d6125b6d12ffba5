/*
 * Checks the editing of the popup's buttons: adding commands and separators, deleting a command,
 * choosing which editor an entry opens, and the binding an open editor writes through. The
 * functions change two lists in AppSettings that must agree: customActions holds the commands, and
 * enabledActions holds the layout that refers to them by ID. The tests change one settings object
 * and often read the result from a second one on the same FakeDefaults, which shows that the
 * change was stored and not just kept in memory.
 */
#include "Core/Settings/AppSettings.h"
#include "Core/SettingsUI/PanelButtonsPage.h"
#include "Platform/Fake/FakeDefaults.h"

#include <gtest/gtest.h>

namespace tekstush {
namespace {

using Editor = PanelButtonsPage::Editor;

// Settings together with the storage behind them. defaults must be declared before settings,
// because members are initialised in that order and settings is built from it.
struct ButtonsStore {
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    AppSettings settings{defaults};
    // What a restart would read.
    AppSettings reread() const { return AppSettings(defaults); }
};

TEST(PanelButtonsPage, AddingACommandStoresItLastAndSwitchedOn) {
    // The two kinds differ here only in their starting symbol; the empty title, empty template and
    // copy output are common to both.
    for (const auto& [kind, symbol] :
         {std::pair{CustomAction::Kind::shellScript, "terminal"}, std::pair{CustomAction::Kind::openURL, "globe"}}) {
        ButtonsStore s;
        const auto entry = PanelButtonsPage::addCustomAction(s.settings, kind);
        const AppSettings stored = s.reread();
        ASSERT_EQ(stored.customActions.peek().size(), 1u);
        const CustomAction& action = stored.customActions.peek().back();
        // The returned entry carries the ID of the new command, which links the layout to the
        // command itself.
        EXPECT_EQ(entry, PopupActionID::custom(action.id));
        EXPECT_EQ(action.systemImage, symbol);
        EXPECT_EQ(action.kind, kind);
        EXPECT_TRUE(action.title.empty());
        EXPECT_TRUE(action.templateText.empty());
        EXPECT_EQ(action.output, CustomAction::Output::copy);
        EXPECT_EQ(stored.enabledActions.peek().back(), entry);
        EXPECT_EQ(PanelButtonsPage::editor(entry, s.settings), Editor::custom);
    }
}

TEST(PanelButtonsPage, SeparatorsAreAppendedEachWithItsOwnID) {
    ButtonsStore s;
    const auto before = s.settings.enabledActions.peek();
    const auto first = PanelButtonsPage::addSeparator(s.settings);
    const auto second = PanelButtonsPage::addSeparator(s.settings);
    EXPECT_NE(first, second);
    // Built from the layout as it was before, so the check also shows that no existing entry moved
    // or vanished.
    auto expected = before;
    expected.push_back(first);
    expected.push_back(second);
    EXPECT_EQ(s.reread().enabledActions.peek(), expected);
}

TEST(PanelButtonsPage, DeletingACommandRemovesItEverywhereAndClosesItsEditor) {
    ButtonsStore s;
    const auto keep = PanelButtonsPage::addCustomAction(s.settings, CustomAction::Kind::openURL);
    const auto gone = PanelButtonsPage::addCustomAction(s.settings, CustomAction::Kind::shellScript);
    PanelButtonsPage::addSeparator(s.settings);
    auto layout = s.settings.enabledActions.peek();
    // The expected layout is the present one without the deleted entry, so the kept command and
    // the separator must stay in their order.
    std::erase(layout, gone);
    std::optional<PopupActionID> editing = gone;
    // editing is passed by reference and is cleared because it names the command being deleted;
    // otherwise the page would keep an editor open for nothing.
    PanelButtonsPage::deleteCustomAction(s.settings, gone.id, editing);
    EXPECT_EQ(editing, std::nullopt);
    const AppSettings stored = s.reread();
    EXPECT_EQ(stored.enabledActions.peek(), layout);
    ASSERT_EQ(stored.customActions.peek().size(), 1u);
    EXPECT_EQ(stored.customActions.peek().front().id, keep.id);

    // Another editor stays open.
    editing = PopupActionID::builtIn(TextAction::search);
    PanelButtonsPage::deleteCustomAction(s.settings, keep.id, editing);
    EXPECT_EQ(editing, PopupActionID::builtIn(TextAction::search));
}

TEST(PanelButtonsPage, OnlyTheseEntriesHaveAnEditor) {
    ButtonsStore s;
    // Wrapped in an optional because editor also accepts nullopt, the case of no entry chosen.
    const auto b = [](TextAction a) { return std::optional(PopupActionID::builtIn(a)); };
    EXPECT_EQ(PanelButtonsPage::editor(std::nullopt, s.settings), Editor::none);
    EXPECT_EQ(PanelButtonsPage::editor(b(TextAction::search), s.settings), Editor::search);
    EXPECT_EQ(PanelButtonsPage::editor(b(TextAction::translate), s.settings), Editor::translate);
    EXPECT_EQ(PanelButtonsPage::editor(b(TextAction::spellcheck), s.settings), Editor::spellcheck);
    EXPECT_EQ(PanelButtonsPage::editor(b(TextAction::typography), s.settings), Editor::typography);
    for (const TextAction a : {TextAction::copy, TextAction::cut, TextAction::paste, TextAction::transform,
                               TextAction::define, TextAction::more})
        EXPECT_EQ(PanelButtonsPage::editor(b(a), s.settings), Editor::none);
    // A custom ID alone is not enough: the command must exist in the settings. This random one has
    // none, so the result is none and not custom.
    EXPECT_EQ(PanelButtonsPage::editor(PopupActionID::separator(UUID::random()), s.settings), Editor::none);
    EXPECT_EQ(PanelButtonsPage::editor(PopupActionID::custom(UUID::random()), s.settings), Editor::none);
}

TEST(PanelButtonsPage, TheBindingOutlivesItsCommandWithoutWriting) {
    ButtonsStore s;
    // make looks the command up first and gives nothing for an unknown ID, so callers must test
    // the result before use.
    EXPECT_FALSE(PanelButtonsPage::CustomActionBinding::make(s.settings, UUID::random()));
    const auto entry = PanelButtonsPage::addCustomAction(s.settings, CustomAction::Kind::openURL);
    const auto binding = PanelButtonsPage::CustomActionBinding::make(s.settings, entry.id);
    ASSERT_TRUE(binding);
    CustomAction changed = binding->get();
    changed.title = u"Словарь";
    // Writes the whole edited copy back; changing the copy alone stores nothing.
    binding->set(changed);
    EXPECT_EQ(s.reread().customActions.peek().front().title, u"Словарь");

    std::optional<PopupActionID> editing;
    PanelButtonsPage::deleteCustomAction(s.settings, entry.id, editing);
    // The title is empty and not "Словарь": the copy dates from make, before the rename was
    // written.
    EXPECT_EQ(binding->get().title, u"");  // the copy taken when the editor opened
    changed.title = u"Другое";
    // A late write from an editor that is still closing finds no command with this ID and is
    // dropped, so it cannot bring the deleted command back.
    binding->set(changed);
    EXPECT_TRUE(s.settings.customActions.peek().empty());
}

}  // namespace
}  // namespace tekstush
