/*
 * Routes one key press to the history model by what is open, the first match winning: a rename or
 * collection prompt, then the item editor, then the list's own keys, then the Ctrl commands. All
 * state lives in the model; the functions here keep none. A result of true uses the key up, even
 * where the model had nothing to act on, while false passes it to the focused field. The same code
 * decides when the quick-paste digits show and where the panel stands on the screen.
 */
#include "Core/History/HistoryPanelKeys.h"

#include "Core/History/HistoryPanelModel.h"

#include <algorithm>
#include <cmath>

namespace tekstush {

namespace {

namespace Key {
constexpr std::uint16_t returnKey = 36;
constexpr std::uint16_t tab = 48;
constexpr std::uint16_t deleteKey = 51;
constexpr std::uint16_t escape = 53;
constexpr std::uint16_t keypadEnter = 76;
constexpr std::uint16_t pageUp = 116;
constexpr std::uint16_t forwardDelete = 117;
constexpr std::uint16_t pageDown = 121;
constexpr std::uint16_t down = 125;
constexpr std::uint16_t up = 126;
}  // namespace Key

// Compares the low four bits as a whole, so Ctrl together with another modifier among them is
// refused; higher bits are ignored.
bool exactlyCommand(HotKeyModifiers modifiers) {
    return (modifiers.rawValue & 0xF) == HotKeyModifiers::ctrl;
}

// For commands that take a single item: of several selected ones, the last in the model's order;
// none for an empty selection.
std::optional<ClipboardItem> lastSelected(const HistoryPanelModel& model) {
    auto items = model.selectedItems();
    if (items.empty()) return std::nullopt;
    return std::move(items.back());
}

// Escape drops the edit without saving. Everything not handled here, plain Enter included, goes on
// to the text field.
bool handleEditor(HistoryPanelModel& model, const HistoryKey& key) {
    const bool command = exactlyCommand(key.modifiers);
    if (key.keyCode == Key::escape) {
        model.editor.set(std::nullopt);
        return true;
    }
    if (command && (key.keyCode == Key::returnKey || key.keyCode == Key::keypadEnter || key.character == u's')) {
        model.commitEditor();
        return true;
    }
    return false;
}

bool handleCommand(HistoryPanelModel& model, const HistoryKey& key, const std::function<void()>& hide) {
    const auto& digits = HotKey::digitKeyCodes;
    // Digits are matched by key position and before the character test, so they work in layouts
    // whose digit row gives other characters. The index counts from 0: the third code in the table
    // calls quickPaste(2).
    if (const auto digit = std::find(digits.begin(), digits.end(), key.keyCode); digit != digits.end()) {
        model.quickPaste(static_cast<int>(digit - digits.begin()));
        return true;
    }
    if (!key.character) return false;
    switch (*key.character) {
        case u'o':
            // The key is used up even with nothing selected, so it does not reach the search
            // field.
            if (auto item = lastSelected(model)) model.open(*item);
            return true;
        case u'r':
            if (auto item = lastSelected(model)) model.beginRename(*item);
            return true;
        case u'e':
            if (auto item = lastSelected(model)) model.beginEdit(*item);
            return true;
        case u'n':
            model.beginNewItem();
            return true;
        case u'i':
            model.showsDetails.set(!model.showsDetails.peek());
            return true;
        case u'/':
            model.showsShortcuts.set(!model.showsShortcuts.peek());
            return true;
        case u'c':
            model.copy(model.selectedItems());
            return true;
        case u'w':
            hide();
            return true;
        case u',':
            if (model.actions && model.actions->openSettings) model.actions->openSettings();
            return true;
        default:
            return false;
    }
}

}  // namespace

bool HistoryPanelKeys::handle(HistoryPanelModel& model, const HistoryKey& key, const std::function<void()>& hide) {
    if (model.renamingID.peek() || model.prompt.peek()) {
        // Enter, Tab and the arrows belong to the small text field while it is open; only Escape
        // is taken.
        if (key.keyCode != Key::escape) return false;
        model.renamingID.set(std::nullopt);
        model.prompt.set(std::nullopt);
        return true;
    }
    if (model.editor.peek()) return handleEditor(model, key);

    // Unlike exactlyCommand, this lets Shift be held as well, so Ctrl+Shift+Up can extend the
    // selection to the edge.
    const bool command = key.modifiers.contains(HotKeyModifiers::ctrl);
    const bool extend = key.modifiers.contains(HotKeyModifiers::shift);
    switch (key.keyCode) {
        case Key::returnKey:
        case Key::keypadEnter:
            if (command)
                model.copy(model.selectedItems());
            else
                model.paste(model.selectedItems(), std::nullopt);
            return true;
        case Key::tab:
            model.cycleFilter(extend ? -1 : 1);
            return true;
        case Key::deleteKey:
        case Key::forwardDelete:
            // Without Ctrl alone, these keys edit the search text and must not delete items.
            if (!exactlyCommand(key.modifiers)) return false;
            model.deleteItems(model.selectedItems());
            return true;
        case Key::escape:
            // Each press undoes one layer: with the shortcuts shown, a query and a kind filter,
            // the fourth press hides the window.
            if (model.showsShortcuts.peek())
                model.showsShortcuts.set(false);
            else if (!model.clearSearchLayer())
                hide();
            return true;
        case Key::pageUp:
            model.moveCursor(-8, extend);
            return true;
        case Key::pageDown:
            model.moveCursor(8, extend);
            return true;
        case Key::up:
        case Key::down:
            if (command)
                model.moveCursorToEdge(key.keyCode == Key::up, extend);
            else
                model.moveCursor(key.keyCode == Key::up ? -1 : 1, extend);
            return true;
        default:
            break;
    }
    if (!exactlyCommand(key.modifiers)) return false;
    return handleCommand(model, key, hide);
}

void HistoryPanelKeys::followModifiers(HistoryPanelModel& model, HotKeyModifiers held) {
    const bool shows = exactlyCommand(held) && !model.editor.peek() && !model.renamingID.peek() && !model.prompt.peek();
    model.showsQuickIndexes.set(shows);
}

Rect HistoryPanelKeys::frame(const Rect& v) {
    // The outer min wins where both limits cannot hold. On a frame 800 wide at x = 0 the result is
    // -48: the right margin of 8 stays and the left edge runs off the screen. At 1920 by 1080 the
    // panel lands at 540, 325.
    const double x = std::min(v.x + v.width - (panelWidth + 8), std::max(v.x + 8, v.x + v.width / 2 - panelWidth / 2));
    const double y =
        std::min(v.y + v.height - (panelHeight + 8), std::max(v.y + 8, v.y + 0.56 * v.height - panelHeight / 2));
    return {std::round(x), std::round(y), panelWidth, panelHeight};
}

}  // namespace tekstush
