// The window's scope tabs, kind menu, Escape layers and the reset at each showing.

#include "HistoryFixture.h"

#include "Core/Foundation/Text.h"

namespace tekstush {
namespace {

// The tests drive the model directly, with no key handling between, and check which scopes and
// kinds it offers, what one Escape step clears and what a new showing resets. Items are first
// gathered in the fixture and reach the model only through commit or store, so fill must be
// followed by one of them. Scope, kind filter and search text are separate settings: clearing one
// leaves the others alone, and prepareForPresentation resets all three. An open editor is the
// exception, as its text is either saved or left in place.
class HistoryPanelModelTest : public HistoryModelTest {
protected:
    void fill() {
        add(u"ссылка https://example.com", ClipContentKind::text);
        add(u"team@example.com", ClipContentKind::email);
        add(u"42", ClipContentKind::number);
        collections = {u"A", u"B"};
        auto& inA = add(u"в коллекции", ClipContentKind::code);
        inA.collection = u"A";
    }
};

TEST_F(HistoryPanelModelTest, ScopeTabsCycleAndWrap) {
    fill();
    commit();
    std::vector<std::u16string> ids;
    for (const auto& filter : model->availableFilters()) ids.push_back(filter.id());
    EXPECT_EQ(ids, (std::vector<std::u16string>{u"all", u"collection:A", u"collection:B"}));

    std::vector<std::u16string> tabs;
    // With three scopes, three steps forward visit both collections and wrap back to the whole
    // history; one step back from there lands on the last collection.
    for (int i = 0; i < 3; ++i) {
        model->cycleFilter(1);
        tabs.push_back(model->filter().id());
    }
    EXPECT_EQ(tabs, (std::vector<std::u16string>{u"collection:A", u"collection:B", u"all"}));
    model->cycleFilter(-1);
    EXPECT_EQ(model->filter().id(), u"collection:B");

    // A scope whose collection went away lists nothing and Tab leaves it alone.
    history->deleteCollection(u"B");
    settle();
    EXPECT_TRUE(model->sections().empty());
    model->cycleFilter(1);
    EXPECT_EQ(model->filter().id(), u"collection:B");

    // Without collections Tab stays on the history.
    pending.clear();
    collections.clear();
    add(u"одна");
    store();
    // The scope is still the deleted collection, which cycling does not leave, so it is set by
    // hand before the test without collections.
    model->setFilter(HistoryFilter::all());
    model->cycleFilter(1);
    model->cycleFilter(-1);
    EXPECT_TRUE(model->filter().isAll());
}

TEST_F(HistoryPanelModelTest, KindMenuOffersPresentKindsAndKeepsTheChosenOne) {
    fill();
    commit();
    // An e-mail address offers links; code in a collection counts; text and e-mail are never offered.
    EXPECT_EQ(model->availableKinds(),
              (std::vector<ClipContentKind>{ClipContentKind::link, ClipContentKind::code, ClipContentKind::number}));
    // No image is in the history, yet the chosen kind stays on the menu so that it can be seen and
    // switched off. It comes first, ahead of the kinds found, so the menu has an order of its own
    // and does not append the choice.
    model->setKindFilter(ClipContentKind::image);
    EXPECT_EQ(model->availableKinds(), (std::vector<ClipContentKind>{ClipContentKind::image, ClipContentKind::link,
                                                                     ClipContentKind::code, ClipContentKind::number}));
    // The history changes: a colour comes and goes.
    model->setKindFilter(std::nullopt);
    add(u"#ff8800", ClipContentKind::color);
    store();
    EXPECT_EQ(model->availableKinds(), (std::vector<ClipContentKind>{ClipContentKind::link, ClipContentKind::code,
                                                                     ClipContentKind::number, ClipContentKind::color}));
    // This removes the colour only because it was the last item added; the menu must then drop the
    // kind again.
    pending.pop_back();
    store();
    EXPECT_EQ(model->availableKinds(),
              (std::vector<ClipContentKind>{ClipContentKind::link, ClipContentKind::code, ClipContentKind::number}));
}

TEST_F(HistoryPanelModelTest, EscapePeelsSearchThenKindThenAnswersFalse) {
    fill();
    commit();
    model->setQuery(u"пример");
    // The search text goes first although the kind filter was set after it: the order of peeling
    // is fixed and does not follow the order of setting.
    model->setKindFilter(ClipContentKind::image);
    model->setFilter(HistoryFilter::named(u"A"));
    EXPECT_TRUE(model->clearSearchLayer());
    EXPECT_EQ(model->query(), u"");
    EXPECT_EQ(model->kindFilter(), ClipContentKind::image);
    EXPECT_TRUE(model->clearSearchLayer());
    EXPECT_EQ(model->kindFilter(), std::nullopt);
    EXPECT_FALSE(model->clearSearchLayer());
    EXPECT_EQ(model->filter().id(), u"collection:A");  // Escape never changes the scope

    // Blank search text still counts as a layer, so Escape clears it before it would answer false.
    model->setQuery(u"  ");
    EXPECT_TRUE(model->clearSearchLayer());
}

TEST_F(HistoryPanelModelTest, EachShowingStartsAfreshButKeepsTheDetailsPane) {
    fill();
    commit();
    model->prepareForPresentation();
    model->setQuery(u"42");
    model->setFilter(HistoryFilter::named(u"A"));
    model->setKindFilter(ClipContentKind::code);
    model->showsDetails.set(true);
    model->showsShortcuts.set(true);
    model->showsQuickIndexes.set(true);
    model->beginRename(byText(u"в коллекции"));
    // Focus requests are counted rather than flagged, so two showings in a row give two distinct
    // changes, focus + 1 and then focus + 2.
    const auto focus = model->focusRequest.peek();
    // The pointer is placed before the showing because prepareForPresentation records its position
    // as the last hover location.
    screens->pointer = {300, 400};

    model->prepareForPresentation();
    EXPECT_EQ(model->query(), u"");
    EXPECT_TRUE(model->filter().isAll());
    EXPECT_EQ(model->kindFilter(), std::nullopt);
    EXPECT_FALSE(model->renamingID.peek());
    EXPECT_FALSE(model->showsShortcuts.peek());
    EXPECT_FALSE(model->showsQuickIndexes.peek());
    EXPECT_TRUE(model->showsDetails.peek());
    // The selection returns to the first item of the whole history, not to the one in collection A
    // that was being renamed.
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"ссылка https://example.com"});
    EXPECT_EQ(model->lastHoverLocation, (Point{300, 400}));
    EXPECT_EQ(model->focusRequest.peek(), focus + 1);
    model->prepareForPresentation();
    EXPECT_EQ(model->focusRequest.peek(), focus + 2);
    EXPECT_TRUE(model->prompt.peek() == std::nullopt && model->editor.peek() == std::nullopt);
}

// Showing the window again while the item editor is open never loses what was typed: a text the history can
// keep is saved, one it cannot keep stays in the open editor.
TEST_F(HistoryPanelModelTest, ShowingAgainKeepsAnOpenEdit) {
    fill();
    commit();
    model->prepareForPresentation();
    model->beginEdit(byText(u"42"));
    model->editorText.set(u"43");
    model->prepareForPresentation();
    EXPECT_FALSE(model->editor.peek());
    // The edited item keeps its place: "42" was the third one added by fill, and its new text is
    // found at index 2.
    EXPECT_EQ(history->items.peek()[2].text, u"43");

    model->beginNewItem();
    model->editorText.set(u"новая запись");
    model->prepareForPresentation();
    EXPECT_FALSE(model->editor.peek());
    // Text typed into a new item is saved by the showing as well, and the item is marked as
    // entered by hand.
    EXPECT_EQ(byText(u"новая запись").origin, ClipboardItem::Origin::manual);

    // Taken after the earlier showings, so the check at the end concerns only the one with the
    // blank text.
    const auto focus = model->focusRequest.peek();
    model->beginNewItem();
    // Spaces alone cannot be kept as an item, so the editor must stay open with exactly these
    // three characters.
    model->editorText.set(u"   ");
    model->prepareForPresentation();
    EXPECT_EQ(model->editor.peek(), HistoryEditor::newItem(std::nullopt));
    EXPECT_EQ(model->editorText.peek(), u"   ");
    EXPECT_EQ(model->focusRequest.peek(), focus);  // the editor keeps the keyboard
    // The refusal is silent, since the user asked to show the window and not to save.
    EXPECT_EQ(beeps, 0);
}

}  // namespace
}  // namespace tekstush
