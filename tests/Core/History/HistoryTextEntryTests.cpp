// Renaming, the item editor and the collection prompt; moving items and deleting a collection.

#include "HistoryFixture.h"

#include "Core/Foundation/Text.h"

namespace tekstush {
namespace {

// Shares one mixed history between the tests, some of which address items by index, so the order
// in which fill() adds them matters.
class HistoryTextEntryTest : public HistoryModelTest {
protected:
    // Positions in the history are 0 to 2 for the short texts, 3 for the image, 4 for the files, 5
    // and 6 for the long texts. The item that is already in a collection comes last, so that it
    // does not shift the others.
    void fill() {
        add(u"первая");
        add(u"вторая");
        add(u"третья");
        addImage("0123456789abcdef0123456789abcdef");
        addFiles({u"/tmp/file.txt"});
        add(std::u16string(100'001, u'я'));
        add(std::u16string(100'000, u'я') + u"\u0301");  // 100,000 characters, one with an accent
        collections = {u"Работа"};
        auto& inside = add(u"в работе");
        inside.collection = u"Работа";
        // Collected a minute before noon, earlier than anything the tests move into the
        // collection, so it stays first when new items are added after it.
        inside.collectedAt = noon.adding(-60);
        commit();
        model->prepareForPresentation();
    }
};

TEST_F(HistoryTextEntryTest, RenamingSavesTrimsOrRemovesTheTitle) {
    fill();
    model->beginRename(byText(u"вторая"));
    EXPECT_EQ(model->renamingID.peek(), idOf(u"вторая"));
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"вторая"});
    model->renameText.set(u"  Заголовок ");
    // The spaces around the title are trimmed on saving, and the rename ends.
    model->commitRename();
    EXPECT_EQ(byText(u"вторая").title, u"Заголовок");
    EXPECT_FALSE(model->renamingID.peek());

    model->beginRename(byText(u"вторая"));
    EXPECT_EQ(model->renameText.peek(), u"Заголовок");
    model->renameText.set(u"другой");
    model->renamingID.set(std::nullopt);  // Escape
    // With no rename in progress the commit writes nothing, so the typed text is dropped and the
    // old title stays.
    model->commitRename();
    EXPECT_EQ(byText(u"вторая").title, u"Заголовок");

    model->beginRename(byText(u"вторая"));
    // A title of spaces trims to nothing and is stored as no title, not as an empty one.
    model->renameText.set(u"   ");
    model->commitRename();
    EXPECT_EQ(byText(u"вторая").title, std::nullopt);
}

TEST_F(HistoryTextEntryTest, OnlyTextsUpToAHundredThousandCharactersCanBeEdited) {
    fill();
    const auto& items = history->items.peek();
    struct Case {
        std::size_t item;
        bool editable;
    };
    // Items 5 and 6 have the same length, 100,001 code units. In item 5 each is a character, one
    // over the limit; in item 6 the last is a combining accent that belongs to the letter before
    // it, so it counts 100,000 and can be edited.
    for (const auto& c : {Case{0, true}, Case{3, false}, Case{4, false}, Case{5, false}, Case{6, true}}) {
        SCOPED_TRACE(c.item);
        // Case 0 opens the editor. Without this reset it would still be open when the next case
        // checks that its own item was refused.
        model->editor.set(std::nullopt);
        const int before = beeps;
        EXPECT_EQ(HistoryPanelModel::canEdit(items[c.item]), c.editable);
        model->beginEdit(items[c.item]);
        EXPECT_EQ(model->editor.peek().has_value(), c.editable);
        EXPECT_EQ(beeps - before, c.editable ? 0 : 1);
    }
}

TEST_F(HistoryTextEntryTest, EditorSavesTextAndTitleAndRefusesABlankText) {
    fill();
    model->beginEdit(byText(u"вторая"));
    EXPECT_EQ(model->editorText.peek(), u"вторая");
    // Saving works out the kind again from the new text, so the plain text becomes a link. The
    // item keeps its place at index 1.
    model->editorText.set(u"https://example.com");
    model->editorTitle.set(u"Сайт");
    EXPECT_TRUE(model->commitEditor());
    const auto& edited = history->items.peek()[1];
    EXPECT_EQ(edited.text, u"https://example.com");
    EXPECT_EQ(edited.kind, ClipContentKind::link);
    EXPECT_EQ(edited.title, u"Сайт");
    EXPECT_FALSE(model->editor.peek());

    model->beginEdit(edited);
    model->editorText.set(u"  \n");
    // Blank text is refused: a beep, the editor stays open for another try, and the item keeps its
    // saved text.
    EXPECT_FALSE(model->commitEditor());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(model->editor.peek());
    model->finishTextEntry();  // hiding the window drops it silently
    EXPECT_FALSE(model->editor.peek());
    EXPECT_EQ(history->items.peek()[1].text, u"https://example.com");
    EXPECT_EQ(beeps, 1);
    // With nothing to save the commit reports success, so false means only that an open editor was
    // refused.
    EXPECT_TRUE(model->commitEditor());  // no editor open
}

TEST_F(HistoryTextEntryTest, NewItemLandsInTheShownCollectionAndIsShownSelected) {
    fill();
    model->setFilter(HistoryFilter::named(u"Работа"));
    model->beginNewItem();
    // The new item takes its collection from the filter in force when the editor opens.
    EXPECT_EQ(model->editor.peek(), HistoryEditor::newItem(u"Работа"));
    model->editorText.set(u"новый договор");
    EXPECT_TRUE(model->commitEditor());
    EXPECT_EQ(byText(u"новый договор").collection, u"Работа");
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"новый договор"});

    // A query the new text does not match is cleared, and so is the kind filter.
    model->setFilter(HistoryFilter::all());
    model->setQuery(u"первая");
    model->setKindFilter(ClipContentKind::text);
    settle();
    model->beginNewItem();
    model->editorText.set(u"совсем другое");
    model->editorTitle.set(u"  ");
    // The query would hide the saved text, so it is cleared to let the new row be shown and
    // selected. The title of spaces is stored as no title.
    EXPECT_TRUE(model->commitEditor());
    EXPECT_EQ(model->query(), u"");
    EXPECT_EQ(model->kindFilter(), std::nullopt);
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"совсем другое"});
    EXPECT_EQ(byText(u"совсем другое").title, std::nullopt);

    // Hiding the window with a new item typed creates it.
    model->beginNewItem();
    model->editorText.set(u"набрано и закрыто");
    // Unlike the blank edit above, a typed text is kept when the window hides, and the item is
    // marked as made by hand.
    model->finishTextEntry();
    EXPECT_EQ(byText(u"набрано и закрыто").origin, ClipboardItem::Origin::manual);
}

TEST_F(HistoryTextEntryTest, OneEntryAtATime) {
    fill();
    model->beginRename(byText(u"первая"));
    model->beginEdit(byText(u"третья"));  // drops the rename
    EXPECT_FALSE(model->renamingID.peek());
    model->editorText.set(u"третья, исправлено");
    model->showsShortcuts.set(true);
    // Opening the prompt first ends what was open: the edited text is saved, the editor closes and
    // the shortcuts sheet is hidden.
    model->beginNewCollection({});  // saves the edit
    EXPECT_EQ(history->items.peek()[2].text, u"третья, исправлено");
    EXPECT_FALSE(model->editor.peek());
    EXPECT_FALSE(model->showsShortcuts.peek());
    EXPECT_EQ(model->prompt.peek(), HistoryPrompt::newCollection({}));
    EXPECT_EQ(model->promptIcon.peek(), "folder");
}

TEST_F(HistoryTextEntryTest, NewCollectionTakesTheChosenItemsOrJoinsAnExistingOne) {
    fill();
    // The order given here, third before first, is the order the items will have inside the
    // collection.
    model->beginNewCollection({byText(u"третья"), byText(u"первая")});
    model->promptText.set(u"   ");
    // A blank name beeps and leaves the prompt open, so the chosen items are still waiting when a
    // proper name is typed.
    model->commitPrompt();
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(model->prompt.peek());

    model->promptText.set(u"Идеи");
    model->promptIcon.set("lightbulb");
    model->commitPrompt();
    EXPECT_FALSE(model->prompt.peek());
    EXPECT_EQ(model->filter(), HistoryFilter::named(u"Идеи"));
    EXPECT_EQ(visibleTexts(), (std::vector<std::u16string>{u"третья", u"первая"}));
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"третья"});
    EXPECT_EQ(history->collectionIcons.peek().at(u"Идеи"), "lightbulb");

    // Another letter case names the same collection: the items join it, its symbol stays.
    model->beginNewCollection({byText(u"вторая")});
    model->promptText.set(u"РАБОТА");
    model->promptIcon.set("star");
    // The name is matched without regard to case and the existing spelling wins. The chosen star
    // is not stored, since the symbol is taken only for a new collection.
    model->commitPrompt();
    EXPECT_EQ(model->filter(), HistoryFilter::named(u"Работа"));
    EXPECT_EQ(visibleTexts(), (std::vector<std::u16string>{u"в работе", u"вторая"}));
    EXPECT_FALSE(history->collectionIcons.peek().contains(u"Работа"));
}

TEST_F(HistoryTextEntryTest, EditingACollectionRenamesItAndKeepsItShown) {
    fill();
    // A second collection whose name the rename below will clash with.
    history->addCollection(u"Дом", "house");
    model->setFilter(HistoryFilter::named(u"Работа"));
    model->finishTextEntry();
    model->promptText.set(u"Работа");
    model->promptIcon.set("briefcase");
    model->prompt.set(HistoryPrompt::editCollection(u"Работа"));
    model->commitPrompt();  // the same name: only the symbol
    EXPECT_EQ(history->collectionIcons.peek().at(u"Работа"), "briefcase");
    EXPECT_FALSE(model->prompt.peek());

    model->prompt.set(HistoryPrompt::editCollection(u"Работа"));
    model->promptText.set(u"дом");
    // This differs from an existing collection only in letter case, so the rename is refused with
    // a beep and the prompt stays open.
    model->commitPrompt();
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(model->prompt.peek());

    model->promptText.set(u" Служба ");
    // The trimmed name replaces the old one in the filter, in the items and in the symbol table.
    // If the filter kept the old name, the list would point at a collection that no longer exists.
    model->commitPrompt();
    EXPECT_EQ(model->filter(), HistoryFilter::named(u"Служба"));
    EXPECT_EQ(visibleTexts(), std::vector<std::u16string>{u"в работе"});
    EXPECT_EQ(history->collectionIcons.peek().at(u"Служба"), "briefcase");
}

TEST_F(HistoryTextEntryTest, MovingItemsKeepsTheirOrderAndTheCursorNearby) {
    fill();
    model->select(idOf(u"вторая"), {});
    // All three short texts leave the list, the selected one among them, so the cursor goes to the
    // first row left below, the image.
    model->moveToCollection(u"Работа", {byText(u"первая"), byText(u"вторая"), byText(u"третья")});
    EXPECT_EQ(model->selectedItems().front().kind, ClipContentKind::image);  // the row below the moved block
    model->setFilter(HistoryFilter::named(u"Работа"));
    EXPECT_EQ(visibleTexts(), (std::vector<std::u16string>{u"в работе", u"первая", u"вторая", u"третья"}));

    const auto collected = byText(u"первая").collectedAt;
    // The clock moves on so that a rewritten date would differ from the saved one. An item that is
    // already in the collection must keep its date and so its place.
    clock->advance(60);
    model->moveToCollection(u"Работа", {byText(u"первая")});  // already there: unchanged
    EXPECT_EQ(byText(u"первая").collectedAt, collected);

    // No collection means taking the item out, which clears its collection date as well.
    model->moveToCollection(std::nullopt, {byText(u"вторая")});
    EXPECT_EQ(byText(u"вторая").collection, std::nullopt);
    EXPECT_EQ(byText(u"вторая").collectedAt, std::nullopt);
}

TEST_F(HistoryTextEntryTest, DeletingTheShownCollectionShowsTheHistory) {
    fill();
    model->setFilter(HistoryFilter::named(u"Работа"));
    // Only the collection goes. Its item returns to the general list, and the filter falls back to
    // everything because the shown collection is gone.
    model->deleteCollection(u"Работа");
    EXPECT_TRUE(model->filter().isAll());
    EXPECT_EQ(selectedTexts(), std::vector<std::u16string>{u"первая"});
    EXPECT_EQ(visibleTexts().back(), u"в работе");  // back under its date
}

}  // namespace
}  // namespace tekstush
