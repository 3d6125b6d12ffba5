// The makers of the clipboard feature: the history, its controller with the paste cycler, the history
// window and the snippet input, and middle-click paste.

#include "App/Linux/LinuxControllerFactory.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/Control/ClipboardController.h"
#include "Core/Clipboard/Control/MiddleClickPasteController.h"
#include "Core/Clipboard/Cycler/PasteCyclerController.h"
#include "Core/Clipboard/ImageText.h"
#include "Core/Clipboard/Snippets/SnippetInputController.h"
#include "Core/Clipboard/Snippets/SnippetPaster.h"
#include "Core/HotKeys/HotKeyCenter.h"
#include "Platform/Linux/DesktopFileOpener.h"
#include "Platform/Linux/KeyCodeTable.h"
#include "Platform/Linux/QtImageCodec.h"
#include "UI/Cycler/CyclerStripWindow.h"
#include "UI/History/HistoryPanelController.h"
#include "UI/SnippetInput/SnippetInputWindow.h"

#include <QApplication>

namespace tekstush {

// Hands the history its queues and Qt's image codec. The file queue is the same one that
// makeHistoryPanel passes to the window as its text queue; being serial, it runs the history's
// file work and the window's text work one after the other, never at the same time.
std::shared_ptr<ClipboardHistory> LinuxControllerFactory::makeClipboardHistory() {
    auto& s = services();
    auto history = ClipboardHistory::create({
        .storagePath = ClipboardHistory::defaultStoragePath(),
        .mainQueue = environment_.mainQueue,
        .fileQueue = s.queues.historyFiles,
        .imageCodec = std::make_shared<QtImageCodec>(),
        .recognitionQueue = s.queues.textRecognition,
        // The tray and the clipboard monitor start while the file is read.
        .loadsInBackground = true,
    });
    // The recognizer is set on the finished object, as it is not among the parameters of create.
    // It wraps the one text engine held by LinuxServices, so no second set of models is loaded for
    // copied images.
    history->textRecognizer = ImageText::recognizer(s.textRecognizer);
    return history;
}

// Wires the controller to the shared services and gives it makers for the windows it may need
// later. The cycler's maker captures shared pointers of its own, but the panel's maker holds a
// bare this, so the factory must still exist whenever the controller asks for the panel.
Made<ClipboardControl, ClipboardController> LinuxControllerFactory::makeClipboard(
    std::shared_ptr<ClipboardHistory> history, std::shared_ptr<HotKeyCenter> hotKeys) {
    auto& s = services();
    // Kept weakly for makeHistoryPanel. The copy has to come before the parameter is moved into
    // the controller below, since the move leaves it null.
    history_ = history;
    // Also read ahead of that move. The cycler's strip needs just the pictures, so its maker holds
    // the image store and not the whole history.
    const std::shared_ptr<const ClipImageStore> images = history->imageStore();
    auto controller = ClipboardController::create({
        .settings = environment_.settings,
        .state = environment_.state,
        .history = std::move(history),
        .pasteboard = s.pasteboard,
        .keys = s.keys,
        .accessibility = s.accessibility,
        .workspace = s.workspace,
        .main = environment_.mainQueue,
        .pasteQueue = s.queues.paste,
        .probeQueue = s.queues.selectionProbe,
        .secureInput = s.secureInputEnabled(),
        .beep = [] { QApplication::beep(); },
        .makeCycler = [hotKeys, images, screens = s.screens, modifiers = s.modifierKeys, main = environment_.mainQueue,
                       clock = s.clock, windows = s.windowSystem]() -> std::shared_ptr<PasteCycling> {
            // Each call builds a new cycler with a strip window of its own, while the hot key
            // center, screens, modifiers and clock are the shared ones.
            return PasteCyclerController::make({
                .hotKeys = hotKeys,
                .strip = std::make_shared<CyclerStripWindow>(images, windows),
                .screens = screens,
                .modifiers = modifiers,
                .main = main,
                .clock = clock,
                .beep = [] { QApplication::beep(); },
            });
        },
        .makeHistoryPanel = [this] { return makeHistoryPanel(); },
        .importImage =
            [](ClipboardHistory& target, ClipboardItem::Origin origin, const std::optional<ClipboardSource>& source,
               std::function<std::optional<std::string>()> readData) {
                // The reader is passed on without being called, so the image bytes are not fetched
                // here.
                target.importImage(origin, source, std::move(readData));
            },
        .readQueue = s.queues.clipboardRead,
        .primary = s.primaryPasteboard,
        .modifierKeys = s.modifierKeys,
    });
    // Set after creation because the paster needs the finished controller. This closure holds the
    // paster strongly and the paster's closures hold the controller weakly; strong pointers both
    // ways would form a cycle that frees neither. The factory's own pointer to the paster is weak,
    // so without this closure the paster could die as soon as it was made.
    controller->pasteTemplate = [snippets = makeSnippetPaster(controller)](const ClipboardItem& item, double delay,
                                                                           bool fromHotKey) {
        return snippets->pasteTemplate(item, delay, fromHotKey);
    };
    // One object given twice: as the control interface and as the concrete controller.
    return {controller, controller};
}

// Made on the first showing; the history is the one the clipboard controller keeps.
std::shared_ptr<HistoryWindowing> LinuxControllerFactory::makeHistoryPanel() {
    auto& s = services();
    auto history = history_.lock();
    // The weak pointer is empty until makeClipboard has run and expires with the history; the
    // caller then gets null instead of a panel.
    if (!history) return nullptr;
    return HistoryPanelController::create({
        .model =
            {
                .history = std::move(history),
                .lemmatizer = std::make_shared<MorphologyLemmatizer>(),
                .main = environment_.mainQueue,
                .wordFormsQueue = s.queues.historyWordForms,
                .textQueue = s.queues.historyFiles,
                .clock = s.clock,
                .screens = s.screens,
                .urls = s.urlOpener,
                .files = std::make_shared<DesktopFileOpener>(),
                .notifier = s.notifier,
                .beep = [] { QApplication::beep(); },
            },
        .layout = s.keyboardLayout,
        .windows = s.windowSystem,
        .keyCode = [](quint32 scanCode) -> std::optional<std::uint16_t> {
            // The range check must precede the cast to eight bits, which would drop the high bits:
            // 294 would become 38 and pass for another key.
            if (scanCode > 255) return std::nullopt;
            return KeyCodeTable::virtualKeyCode(static_cast<std::uint8_t>(scanCode));
        },
    });
}

// Returns the living paster if there is one, in which case the clipboard argument goes unused.
// Otherwise it builds one whose closures look the controller up at each call.
std::shared_ptr<SnippetPaster> LinuxControllerFactory::makeSnippetPaster(
    std::shared_ptr<ClipboardController> clipboard) {
    // A newer form request cancels the older one only within one paster's form.
    if (auto made = snippetPaster_.lock()) return made;
    auto& s = services();
    // Captured in place of the shared pointer because the controller owns the paster through
    // pasteTemplate. Once the controller is gone, pasting and marking do nothing.
    const std::weak_ptr<ClipboardController> weak = clipboard;
    auto state = environment_.state;
    auto paster = SnippetPaster::make({
        .paste =
            [weak](const std::u16string& text, ShortcutKeyCodes keyCodes, double delay, bool fromHotKey, int caret) {
                // The paste service's own way: Shift+Insert into a terminal, Ctrl+V elsewhere.
                if (auto c = weak.lock())
                    c->paster()->paste({ClipboardPayload::Text{text}}, keyCodes, delay, fromHotKey, caret);
            },
        .markPasted =
            [weak](const UUID& id) {
                if (auto c = weak.lock()) c->history().markPasted({id});
            },
        .keyCodes =
            [weak] {
                auto c = weak.lock();
                // Default key codes stand in when the controller is gone, so callers still get a
                // value.
                return c ? c->keyCodes() : ShortcutKeyCodes{};
            },
        .liveSelection = [weak]() -> std::optional<LiveSelection> {
            auto c = weak.lock();
            auto context = c ? c->selectionContext.lock() : nullptr;
            // Two weak links are followed, the controller and then its selection context; if
            // either has gone, there is no selection to report.
            return context ? context->liveSelection() : std::nullopt;
        },
        .clipboardText = [pasteboard = s.pasteboard] { return pasteboard->currentPlainText(); },
        .accessibilityTrusted = [state] { return state->isAccessibilityTrusted.peek(); },
        .secureInput = s.secureInputEnabled(),
        .beep = [] { QApplication::beep(); },
        .makeInput = [screens = s.screens, windows = s.windowSystem]() -> std::shared_ptr<SnippetInputAsking> {
            // The window reaches its controller weakly; it is made on the first request, after the holder is set.
            auto holder = std::make_shared<std::weak_ptr<SnippetInputController>>();
            // The window's maker needs the controller that this very call returns, so it captures
            // an empty holder that is filled just below. Were it run before that, the window would
            // get an expired pointer.
            auto input = SnippetInputController::make(
                [holder, windows] { return std::make_unique<SnippetInputWindow>(*holder, windows); }, screens);
            *holder = input;
            return input;
        },
        .workspace = s.workspace,
        .accessibility = s.accessibility,
        .main = environment_.mainQueue,
        .probeQueue = s.queues.selectionProbe,
        .clock = s.clock,
    });
    // Weak, so the paster lives as long as its users do. After the last of them lets go, the next
    // call makes a new one.
    snippetPaster_ = paster;
    return paster;
}

// Both paste callbacks hold the clipboard controller weakly, so the middle-click controller does
// not prolong its life.
std::shared_ptr<TapControl> LinuxControllerFactory::makeMiddleClick(std::shared_ptr<ClipboardController> clipboard) {
    auto& s = services();
    return MiddleClickPasteController::create({
        .settings = environment_.settings,
        .state = environment_.state,
        .pasteNewest =
            [weak = std::weak_ptr(clipboard)](double delay) {
                if (auto c = weak.lock()) c->pasteNewest(delay);
            },
        .offerNewestOnPrimary =
            [weak = std::weak_ptr(clipboard)] {
                // With the controller gone the answer is false: nothing was offered.
                auto c = weak.lock();
                return c && c->offerNewestOnPrimary();
            },
        .taps = s.eventTaps,
        .mouse = s.mouse,
        .cursor = s.cursor,
        .workspace = s.workspace,
        .screens = s.screens,
        .windows = s.ownWindows,
        .secureInput = s.secureInputEnabled(),
        .main = environment_.mainQueue,
    });
}

}  // namespace tekstush
