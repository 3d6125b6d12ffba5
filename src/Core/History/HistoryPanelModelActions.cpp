// The history window's selection, cursor and item actions.

#include "Core/History/HistoryPanelModel.h"

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Text/TextActionURLBuilder.h"
#include "Platform/FileOpener.h"
#include "Platform/Notifier.h"
#include "Platform/UrlOpener.h"

#include <algorithm>
#include <unordered_set>

namespace tekstush {

// MARK: Selection

std::vector<ClipboardItem> HistoryPanelModel::selectedItems() const {
    // Copies are returned, in selection order, so the result stays usable after the history
    // changes. An id that no longer has an item is skipped, so the result can be shorter than the
    // selection.
    std::vector<ClipboardItem> out;
    for (const auto& id : selection.get())
        if (const auto* entry = item(id)) out.push_back(*entry);
    return out;
}

// movingEnd_ counts only while it is still selected; otherwise the last id in selection order is
// the cursor. The difference shows in an upward Shift range: from anchor row 5 to row 2 the
// selection holds rows 2 to 5 in list order, so back() would give row 5, the anchor, while
// movingEnd_ gives row 2.
std::optional<UUID> HistoryPanelModel::cursor() const {
    const auto& selected = selection.get();
    if (movingEnd_ && std::find(selected.begin(), selected.end(), *movingEnd_) != selected.end()) return movingEnd_;
    if (selected.empty()) return std::nullopt;
    return selected.back();
}

// Clearing movingEnd_ makes cursor() fall back to this id, and the anchor moves along so that a
// later Shift range starts here.
void HistoryPanelModel::selectOnly(const UUID& id) {
    selection.set({id});
    anchor = id;
    movingEnd_.reset();
}

// On an empty list the selection, anchor and moving end are all cleared, so no stale id is left
// for a later range to start from.
void HistoryPanelModel::selectFirst() {
    const auto& visible = visible_;
    movingEnd_.reset();
    if (visible.empty()) {
        selection.set({});
        anchor.reset();
        return;
    }
    selectOnly(visible.front());
}

// Both ends are included and may come in either order. Positions 5 and 2 become low 2 and high 5,
// and the iterators span begin + 2 to begin + 6, which is four ids. If either end is not listed
// there is no range to take, and the result is just the target. This relies on visiblePositions_
// holding the indexes of visible_.
std::vector<UUID> HistoryPanelModel::range(const UUID& from, const UUID& to) const {
    const auto a = visiblePositions_->find(from);
    const auto b = visiblePositions_->find(to);
    if (!a || !b) return {to};
    const auto [low, high] = std::minmax(*a, *b);
    return {visible_.begin() + static_cast<std::ptrdiff_t>(low),
            visible_.begin() + static_cast<std::ptrdiff_t>(high) + 1};
}

// Ctrl is tested first, so Ctrl+Shift acts as Ctrl. Ctrl toggles the row but does not remove the
// last selected one. Shift without an anchor falls through to a plain selection.
void HistoryPanelModel::select(const UUID& id, HotKeyModifiers modifiers) {
    if (modifiers.contains(HotKeyModifiers::ctrl)) {
        auto selected = selection.peek();
        const auto found = std::find(selected.begin(), selected.end(), id);
        if (found == selected.end())
            selected.push_back(id);
        else if (selected.size() > 1)
            selected.erase(found);
        // A row just added is at the back, so with movingEnd_ cleared it becomes the cursor. The
        // anchor moves to the toggled row even when that row was removed from the selection.
        selection.set(std::move(selected));
        anchor = id;
        movingEnd_.reset();
    } else if (modifiers.contains(HotKeyModifiers::shift) && anchor) {
        // The range replaces the whole selection and leaves the anchor alone, so repeated Shift
        // clicks pivot around the same row.
        selection.set(range(*anchor, id));
        movingEnd_ = id;
    } else {
        selectOnly(id);
    }
}

// With Ctrl or Shift a click only changes the selection; a plain click pastes and leaves the
// selection as it was. While the item editor is open, clicks do nothing.
void HistoryPanelModel::click(const UUID& id, HotKeyModifiers modifiers) {
    if (isEditingText()) return;
    if (modifiers.contains(HotKeyModifiers::ctrl) || modifiers.contains(HotKeyModifiers::shift)) {
        select(id, modifiers);
        return;
    }
    if (!actions) return;
    const auto& selected = selection.peek();
    std::vector<ClipboardItem> items;
    // A plain click inside a multiple selection pastes all of it, in selection order. A click
    // outside it, or with one row selected, pastes the clicked item alone.
    if (selected.size() > 1 && std::find(selected.begin(), selected.end(), id) != selected.end()) {
        items = selectedItems();
    } else if (const auto* entry = item(id)) {
        items = {*entry};
    } else {
        return;
    }
    const auto made = payload(items, std::nullopt);
    if (!made) return beepOnce();
    if (actions->paste) actions->paste(*made, items);
}

void HistoryPanelModel::hover(const UUID& id, Point mouseLocation) {
    // An unchanged pointer position means the rows moved, not the pointer. Without this check,
    // scrolling the list with the keyboard would let the row under a resting pointer take the
    // cursor.
    if (lastHoverLocation && *lastHoverLocation == mouseLocation) return;
    lastHoverLocation = mouseLocation;
    const auto& selected = selection.peek();
    // Hovering must not collapse a multiple selection or move the selection away from an item
    // being renamed or edited. The location was already recorded above, so the same position does
    // not select a row once the entry ends.
    if (selected.size() > 1 || cursor() == id || renamingID.peek() || editor.peek()) return;
    selectOnly(id);
}

// MARK: Keyboard cursor

void HistoryPanelModel::moveCursor(int step, bool extend) {
    const auto& visible = visibleItems();
    if (visible.empty()) return;
    UUID target;
    const auto current = cursor();
    const auto at = current ? visiblePositions_->find(*current) : std::nullopt;
    if (at) {
        // The sum is signed, so a step above the first row goes negative and is clamped to 0. With
        // 10 rows, row 8 and a step of 5 give 13, clamped to row 9.
        const long last = static_cast<long>(visible.size()) - 1;
        target = visible[static_cast<std::size_t>(std::clamp(static_cast<long>(*at) + step, 0L, last))];
    } else {
        // With no cursor in the list, moving down enters at the top and moving up enters at the
        // bottom.
        target = step > 0 ? visible.front() : visible.back();
    }
    moveCursorTo(target, extend);
}

void HistoryPanelModel::moveCursorToEdge(bool first, bool extend) {
    const auto& visible = visibleItems();
    if (visible.empty()) return;
    moveCursorTo(first ? visible.front() : visible.back(), extend);
}

// The anchor stays while the moving end travels, so a range can shrink as well as grow: with the
// anchor on row 4 and the moving end on row 6, a step of -1 leaves rows 4 and 5. Without an
// anchor, extending is a plain move.
void HistoryPanelModel::moveCursorTo(const UUID& id, bool extend) {
    if (extend && anchor) {
        selection.set(range(*anchor, id));
        movingEnd_ = id;
    } else {
        selectOnly(id);
    }
}

// Ids that are no longer listed are dropped and the rest keep their order; the first row is taken
// only when none is left. The anchor and moving end may still name a dropped row, which range()
// and cursor() allow for.
void HistoryPanelModel::ensureValidSelection() {
    const auto& selected = selection.peek();
    std::vector<UUID> kept;
    for (const auto& id : selected)
        if (isVisible(id)) kept.push_back(id);
    if (kept.empty())
        selectFirst();
    else if (kept.size() != selected.size())
        selection.set(std::move(kept));
}

// Call this before the change, while visible_ still holds the rows that go. It prefers the first
// remaining row below the topmost removed one, then the nearest above: of A B C D, removing B and
// C gives D, and removing C and D gives B.
std::optional<UUID> HistoryPanelModel::neighbour(const std::vector<UUID>& removed) const {
    const std::unordered_set<UUID> gone(removed.begin(), removed.end());
    const auto& visible = visible_;
    // When none of the removed ids is listed, this stays at the list's size: the downward search
    // is then empty and the upward one returns the last row.
    std::size_t first = visible.size();
    for (std::size_t i = 0; i < visible.size(); ++i)
        if (gone.contains(visible[i])) {
            first = i;
            break;
        }
    for (std::size_t i = first; i < visible.size(); ++i)
        if (!gone.contains(visible[i])) return visible[i];
    for (std::size_t i = first; i-- > 0;)
        if (!gone.contains(visible[i])) return visible[i];
    return std::nullopt;
}

void HistoryPanelModel::moveCursorToNeighbour(const std::optional<UUID>& id) {
    if (id) return selectOnly(*id);
    selection.set({});
    anchor.reset();
    movingEnd_.reset();
}

namespace {

std::vector<UUID> idsOf(const std::vector<ClipboardItem>& items) {
    std::vector<UUID> ids;
    ids.reserve(items.size());
    for (const auto& entry : items) ids.push_back(entry.id);
    return ids;
}

}  // namespace

// The neighbour is found in the old list, then the change and the rebuild follow, and only then
// can isVisible() tell which items left. If all of them are still listed, the selection is kept;
// with no items it is kept as well.
void HistoryPanelModel::changeKeepingCursorNearby(const std::vector<ClipboardItem>& items,
                                                  const std::function<void()>& change) {
    const auto ids = idsOf(items);
    const auto next = neighbour(ids);
    change();
    rebuild(AfterList::keepSelection);
    if (!std::all_of(ids.begin(), ids.end(), [&](const UUID& id) { return isVisible(id); }))
        moveCursorToNeighbour(next);
    // The neighbour comes from the old list and may be missing from the new one; the first row is
    // then selected instead.
    ensureValidSelection();
}

void HistoryPanelModel::deleteItems(const std::vector<ClipboardItem>& items) {
    // Without this return, neighbour() would find nothing removed and the cursor would jump to the
    // last row.
    if (items.empty()) return;
    const auto ids = idsOf(items);
    const auto next = neighbour(ids);
    d_.history->deleteItems(ids);
    rebuild(AfterList::keepSelection);
    moveCursorToNeighbour(next);
    ensureValidSelection();
}

// MARK: Payloads

bool HistoryPanelModel::canCombine(const std::vector<ClipboardItem>& items) const {
    // An image can be handed over alone but not together with other items.
    return items.size() <= 1 || std::none_of(items.begin(), items.end(), [](const auto& e) { return e.isImage(); });
}

std::u16string HistoryPanelModel::composeText(const std::vector<ClipboardItem>& items,
                                              const std::optional<PasteTransform>& transform) const {
    std::u16string out;
    bool first = true;
    for (const auto& entry : items) {
        if (entry.isImage()) continue;
        // The flag, rather than an empty result, decides on the separator, so an empty first text
        // still gets one after it. Skipped images add none.
        if (!first) out += separatorText(separator.peek());
        first = false;
        std::optional<std::u16string> changed;
        if (transform) changed = PasteTransforms::apply(*transform, entry.text);
        // A text the transform does not apply to goes in unchanged, so no item is lost from a
        // joined text.
        out += changed ? *changed : entry.text.str();
    }
    return out;
}

std::optional<ClipboardPayload> HistoryPanelModel::payload(const std::vector<ClipboardItem>& items,
                                                           const std::optional<PasteTransform>& transform) const {
    if (items.empty() || !canCombine(items)) return std::nullopt;
    // A single item that is not text is left to the history, and the transform is not applied to
    // it.
    if (items.size() == 1 && !items.front().isText()) return d_.history->payload(items.front());
    // One item without file paths is enough to turn the whole selection into joined text. Only a
    // selection made up entirely of file items goes on as files.
    if (std::any_of(items.begin(), items.end(), [](const auto& e) { return !e.filePaths; }))
        return ClipboardPayload{ClipboardPayload::Text{composeText(items, transform)}};
    std::vector<std::string> urls;
    for (const auto& entry : items)
        for (auto& url : entry.fileURLs()) urls.push_back(std::move(url));
    // Files that are gone are left out, and the payload fails only when none remains.
    auto existing = ClipboardHistory::existingFiles(urls);
    if (existing.empty()) return std::nullopt;
    return ClipboardPayload{ClipboardPayload::Files{std::move(existing)}};
}

void HistoryPanelModel::paste(const std::vector<ClipboardItem>& items, const std::optional<PasteTransform>& transform) {
    // composeText() would fall back to the unchanged text here, so a single text the transform
    // cannot handle is refused beforehand. For several items that fallback is accepted.
    if (transform && items.size() == 1 && items.front().isText() &&
        !PasteTransforms::apply(*transform, items.front().text))
        return beepOnce();
    const auto made = payload(items, transform);
    if (!made) return beepOnce();
    if (actions && actions->paste) actions->paste(*made, items);
}

void HistoryPanelModel::copy(const std::vector<ClipboardItem>& items) {
    const auto made = payload(items, std::nullopt);
    if (!made) return beepOnce();
    if (actions && actions->copy) actions->copy(*made, items);
}

// The index counts from 0 through the whole list, across section borders. The selection plays no
// part and is not changed.
void HistoryPanelModel::quickPaste(int index) {
    const auto& visible = visibleItems();
    if (index < 0 || static_cast<std::size_t>(index) >= visible.size()) return beepOnce();
    const auto* entry = item(visible[static_cast<std::size_t>(index)]);
    if (!entry) return beepOnce();
    const std::vector<ClipboardItem> items{*entry};
    const auto made = payload(items, std::nullopt);
    if (!made) return beepOnce();
    if (actions && actions->paste) actions->paste(*made, items);
}

void HistoryPanelModel::copyRecognizedText(const ClipboardItem& entry) {
    if (!entry.recognizedText || entry.recognizedText->empty()) return beepOnce();
    if (!actions) return;
    std::optional<ClipboardSource> source;
    if (entry.sourceBundleID || entry.sourceAppName)
        source = ClipboardSource{entry.sourceBundleID, entry.sourceAppName};
    // The recognized text is recorded as an entry with the image's source before it is copied. The
    // copy is handed an empty item list, whereas pasteRecognizedText() passes the item along.
    if (actions->record) actions->record(*entry.recognizedText, source);
    if (actions->copy) actions->copy(ClipboardPayload{ClipboardPayload::Text{*entry.recognizedText}}, {});
}

void HistoryPanelModel::pasteRecognizedText(const ClipboardItem& entry) {
    if (!entry.recognizedText || entry.recognizedText->empty()) return beepOnce();
    if (actions && actions->paste)
        actions->paste(ClipboardPayload{ClipboardPayload::Text{*entry.recognizedText}}, {entry});
}

// MARK: Opening

namespace {

// What a "mailto:" link may hold as it stands.
bool isPlainAddress(std::u16string_view text) {
    // Accepts ASCII from 0x21 to 0x7E, less the nine characters listed. Nothing is
    // percent-encoded, so a text with a space inside or a non-ASCII letter is refused.
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char16_t c) {
        return c < 0x80 && c > 0x20 && c != u'"' && c != u'<' && c != u'>' && c != u'\\' && c != u'^' && c != u'`' &&
               c != u'{' && c != u'|' && c != u'}' && c != 0x7F;
    });
}

// The order of the existing files is kept, and a URL that yields no path is skipped.
std::vector<std::filesystem::path> existingPaths(const ClipboardItem& entry) {
    std::vector<std::filesystem::path> out;
    for (const auto& url : ClipboardHistory::existingFiles(entry.fileURLs()))
        if (auto path = pathOfFileURL(url)) out.emplace_back(utf8(*path));
    return out;
}

// Notification texts for openFailed(): the first when files cannot be shown in a folder, the
// second when no application opens them.
constexpr std::u16string_view noFileManager = u"Файл нечем показать: не найден файловый менеджер",
                              noApplication = u"Файл нечем открыть: не найдено подходящее приложение";

}  // namespace

// A link item gives only what detectURL() finds. An e-mail item tries that first, and only then is
// its trimmed text, if it may stand as it is, given the "mailto:" prefix.
std::optional<std::string> HistoryPanelModel::url(const ClipboardItem& entry) {
    if (entry.kind == ClipContentKind::link) return TextActionURLBuilder::detectURL(entry.text);
    if (entry.kind != ClipContentKind::email) return std::nullopt;
    if (auto found = TextActionURLBuilder::detectURL(entry.text)) return found;
    const auto address = trimmed(entry.text);
    if (!isPlainAddress(address)) return std::nullopt;
    return "mailto:" + utf8(address);
}

std::optional<std::filesystem::path> HistoryPanelModel::fileURL(const ClipboardItem& entry,
                                                                const ClipImageStore* images) {
    if (entry.image) {
        if (!images) return std::nullopt;
        return images->mainFile(entry.image->hash);
    }
    if (entry.filePaths) {
        auto existing = existingPaths(entry);
        if (existing.empty()) return std::nullopt;
        return existing.front();
    }
    if (entry.kind != ClipContentKind::path) return std::nullopt;
    std::u16string text(trimmed(entry.text));
    if (text.empty()) return std::nullopt;
    std::filesystem::path path;
    // The slash is cut off with the tilde, because appending "/docs" to a path would replace the
    // home folder instead of extending it. So "~/docs" appends "docs" and "~" appends an empty
    // string. A form such as "~name" is not expanded and fails the absolute check below.
    if (text == u"~" || text.starts_with(u"~/"))
        path = homeFolder() / utf8(std::u16string_view(text).substr(text.size() > 1 ? 2 : 1));
    else
        path = utf8(text);
    std::error_code error;
    // A relative path would depend on the process's working directory, so it is refused. With the
    // error code, a failed lookup counts as a missing file instead of throwing.
    if (!path.is_absolute() || !std::filesystem::exists(path, error)) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> HistoryPanelModel::fileURL(const ClipboardItem& entry) const {
    return fileURL(entry, d_.history->imageStore().get());
}

// The cases are tested in the same order as in open(), so the title matches what opening does;
// keep the two in step. File items get their title without a look at the disk, and open() beeps if
// the files are gone.
std::optional<HistoryPanelModel::OpenAction> HistoryPanelModel::openAction(const ClipboardItem& entry) const {
    if (url(entry)) {
        if (entry.kind == ClipContentKind::email) return OpenAction{u"Написать письмо", "envelope"};
        return OpenAction{u"Открыть ссылку", "safari"};
    }
    if (entry.filePaths) return OpenAction{u"Показать в файловом менеджере", "folder"};
    if (!fileURL(entry)) return std::nullopt;
    if (entry.isImage()) return OpenAction{u"Открыть в просмотрщике", "eye"};
    return OpenAction{u"Показать в файловом менеджере", "folder"};
}

void HistoryPanelModel::open(const ClipboardItem& entry) {
    const auto close = [this] {
        if (actions && actions->close) actions->close();
    };
    // The window closes first, so that what opens is not put behind the window handed the keyboard back.
    if (const auto link = url(entry)) {
        close();
        if (!d_.urls || !d_.urls->open(*link))
            openFailed(entry.kind == ClipContentKind::email ? u"Письмо нечем написать: не найдена почтовая программа"
                                                            : u"Ссылку нечем открыть: не найден браузер");
        return;
    }
    if (entry.filePaths) {
        auto existing = existingPaths(entry);
        // The beep comes before close(), so the window stays when there is nothing to show.
        if (existing.empty()) return beepOnce();
        close();
        if (!d_.files || !d_.files->reveal(existing)) openFailed(noFileManager);
        return;
    }
    if (const auto file = fileURL(entry)) {
        close();
        if (entry.isImage()) {
            if (!d_.files || !d_.files->open(*file)) openFailed(noApplication);
        } else if (!d_.files || !d_.files->reveal({*file})) {
            openFailed(noFileManager);
        }
        return;
    }
    beepOnce();
}

void HistoryPanelModel::openFailed(std::u16string_view body) const {
    Log::clipboard.error("The desktop opened nothing for a history item");
    // The window is gone by then: a beep alone would not say what is missing.
    if (!d_.notifier || !d_.notifier->notify(u"Текстуш", std::u16string(body))) beepOnce();
}

void HistoryPanelModel::openFiles(const ClipboardItem& entry) {
    const auto existing = existingPaths(entry);
    if (existing.empty()) return beepOnce();
    if (actions && actions->close) actions->close();
    bool opened = false;
    // open() stands on the left of ||, so it is called for each file even after one has succeeded.
    // One success is enough to suppress the message: if the first file opens and the second fails,
    // the result stays true.
    if (d_.files)
        for (const auto& file : existing) opened = d_.files->open(file) || opened;
    if (!opened) openFailed(noApplication);
}

}  // namespace tekstush
