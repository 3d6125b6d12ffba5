// The history window's text entries: renaming an item, the item editor and the collection prompt, with
// the collection operations that go with them. At most one entry is open; opening one finishes the others.

#include "Core/History/HistoryPanelModel.h"

#include "Core/Foundation/Text.h"

#include <algorithm>

namespace tekstush {

// A rename or prompt still open is dropped, not saved; only the item editor's text is kept. The
// begin methods call this before filling their own fields, since it still reads the editor's text.
void HistoryPanelModel::finishTextEntry() {
    renamingID.set(std::nullopt);
    prompt.set(std::nullopt);
    showsShortcuts.set(false);
    // Leaving the editor by any way but Escape keeps what was typed.
    if (editor.peek() && ClipboardHistory::isStorable(editorText.peek())) commitEditor();
    // The editor closes even if its text could not be stored or the commit failed.
    editor.set(std::nullopt);
}

// MARK: Renaming

void HistoryPanelModel::beginRename(const ClipboardItem& entry) {
    // This runs before the selection is set, because committing an open new item selects that
    // item.
    finishTextEntry();
    selectOnly(entry.id);
    renameText.set(entry.title.value_or(u""));
    renamingID.set(entry.id);
}

// Clearing the id at the end makes a second call do nothing.
void HistoryPanelModel::commitRename() {
    const auto id = renamingID.peek();
    if (!id) return;
    d_.history->rename(*id, renameText.peek());
    renamingID.set(std::nullopt);
}

// MARK: Item editor

bool HistoryPanelModel::canEdit(const ClipboardItem& entry) {
    // Images and file items are not edited as text. The limit is in graphemes, and a text has no
    // more of those than code units, so a size within the limit settles it without counting.
    if (entry.image || entry.filePaths) return false;
    // Counting graphemes of a long text costs: only a text that may be too long is counted.
    return entry.text.size() <= maximumEditableCharacters || graphemeCount(entry.text) <= maximumEditableCharacters;
}

void HistoryPanelModel::beginEdit(const ClipboardItem& entry) {
    // A refusal comes before finishTextEntry(), so it leaves any open entry as it was.
    if (!canEdit(entry)) return beepOnce();
    finishTextEntry();
    selectOnly(entry.id);
    editorText.set(entry.text);
    editorTitle.set(entry.title.value_or(u""));
    editor.set(HistoryEditor::editing(entry.id));
}

void HistoryPanelModel::beginNewItem() {
    finishTextEntry();
    editorText.set(u"");
    editorTitle.set(u"");
    // The filter is read after finishTextEntry(), since committing an earlier new item can switch
    // it.
    editor.set(HistoryEditor::newItem(filter_.peek().collection));
}

// True means nothing is left to save; false means the history refused the text, and the editor
// stays open with what was typed.
bool HistoryPanelModel::commitEditor() {
    // A copy, because the editor field is cleared below while the id and the collection name are
    // still needed.
    const auto open = editor.peek();
    if (!open) return true;
    if (!open->item) {
        std::optional<std::u16string_view> collection;
        if (open->collection) collection = *open->collection;
        const auto created = d_.history->createItem(editorText.peek(), editorTitle.peek(), collection);
        if (!created) {
            beepOnce();
            return false;
        }
        editor.set(std::nullopt);
        rebuild(AfterList::keepSelection);
        if (!isVisible(created->id)) {
            // The new item is shown, whatever the search and the filters held.
            query_.set(u"");
            // The fields are written directly, since each setter would move the cursor to the
            // first row; one rebuild then serves all three.
            kindFilter_.set(std::nullopt);
            filter_.set(created->collection ? HistoryFilter::named(*created->collection) : HistoryFilter::all());
            rebuild(AfterList::keepSelection);
        }
        selectOnly(created->id);
        return true;
    }
    const UUID id = *open->item;
    if (!d_.history->updateText(id, editorText.peek())) {
        beepOnce();
        return false;
    }
    // The index must drop the old text before the rebuild searches again.
    textIndex_.forget(id);
    d_.history->rename(id, editorTitle.peek());
    editor.set(std::nullopt);
    // The edited item may no longer match the search, so the selection is validated.
    rebuild(AfterList::validate);
    return true;
}

// MARK: Collection prompt

void HistoryPanelModel::beginNewCollection(const std::vector<ClipboardItem>& items) {
    finishTextEntry();
    promptText.set(u"");
    promptIcon.set(std::string(ClipboardHistory::defaultIcon));
    // Only ids are kept while the name is typed, in the order the items will be handed to the new
    // collection.
    std::vector<UUID> ids;
    for (const auto& entry : items) ids.push_back(entry.id);
    prompt.set(HistoryPrompt::newCollection(std::move(ids)));
}

void HistoryPanelModel::commitPrompt() {
    const auto open = prompt.peek();
    if (!open) return;
    if (!open->editedCollection) {
        const auto name = d_.history->addCollection(promptText.peek(), promptIcon.peek());
        // The prompt stays open after a refusal, so the name can be corrected.
        if (!name) return beepOnce();
        if (!open->itemIDs.empty()) d_.history->setCollection(*name, open->itemIDs);
        prompt.set(std::nullopt);
        // Setting the filter to the value it already has would change nothing, so the list is
        // rebuilt directly to show the items just added.
        if (filter_.peek() == HistoryFilter::named(*name))
            rebuild(AfterList::validate);
        else
            setFilter(HistoryFilter::named(*name));
        return;
    }
    const auto& old = *open->editedCollection;
    if (!d_.history->renameCollection(old, promptText.peek())) return beepOnce();
    // The stored name may be spelled differently from the typed one, so it is looked up by its
    // trimmed, folded form. The icon and the filter then use the stored spelling.
    const auto wanted = fold(trimmed(promptText.peek()));
    const auto& names = d_.history->collections.peek();
    const auto stored =
        std::find_if(names.begin(), names.end(), [&](const auto& name) { return fold(name) == wanted; });
    if (stored == names.end()) return beepOnce();
    const std::u16string name = *stored;
    d_.history->setIcon(promptIcon.peek(), name);
    prompt.set(std::nullopt);
    // The filter follows the new name only if the renamed collection is the one shown.
    if (filter_.peek() == HistoryFilter::named(old)) setFilter(HistoryFilter::named(name));
}

// MARK: Moving items and deleting a collection

void HistoryPanelModel::moveToCollection(const std::optional<std::u16string>& name,
                                         const std::vector<ClipboardItem>& items) {
    std::vector<UUID> ids;
    for (const auto& entry : items) ids.push_back(entry.id);
    // Items moved out of the collection on show leave the list, and the cursor then goes to a
    // neighbouring row. Without a name, the items are taken out of their collection.
    changeKeepingCursorNearby(items, [&] {
        if (name)
            d_.history->setCollection(std::u16string_view(*name), ids);
        else
            d_.history->setCollection(std::nullopt, ids);
    });
}

void HistoryPanelModel::deleteCollection(const std::u16string& name) {
    d_.history->deleteCollection(name);
    // A deleted collection cannot stay as the scope, so the list returns to all items; any other
    // scope is kept and rebuilt.
    if (filter_.peek() == HistoryFilter::named(name))
        setFilter(HistoryFilter::all());
    else
        rebuild(AfterList::keepSelection);
    ensureValidSelection();
}

}  // namespace tekstush
