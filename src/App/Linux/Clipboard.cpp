// The makers of the clipboard feature: the history, its controller and middle-click paste.

#include "App/Linux/LinuxControllerFactory.h"
#include "App/Linux/StandIns.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/Control/ClipboardController.h"
#include "Core/Clipboard/Control/MiddleClickPasteController.h"
#include "Core/Clipboard/ImageText.h"
#include "Platform/Linux/DesktopFileOpener.h"
#include "Platform/Linux/QtImageCodec.h"
#include "Platform/Linux/TesseractTextRecognizer.h"
#include "UI/History/HistoryPanelController.h"

#include <QApplication>

namespace tekstush {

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
    history->textRecognizer = ImageText::recognizer(std::make_shared<TesseractTextRecognizer>());
    return history;
}

Made<ClipboardControl, ClipboardController> LinuxControllerFactory::makeClipboard(
    std::shared_ptr<ClipboardHistory> history) {
    auto& s = services();
    history_ = history;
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
        .makeCycler = [] { return std::make_shared<StandInPasteCycler>(); },
        .makeHistoryPanel = [this] { return makeHistoryPanel(); },
        .importImage =
            [](ClipboardHistory& target, ClipboardItem::Origin origin, const std::optional<ClipboardSource>& source,
               std::function<std::optional<std::string>()> readData) {
                target.importImage(origin, source, std::move(readData));
            },
        .readQueue = s.queues.clipboardRead,
        .primary = s.primaryPasteboard,
    });
    markAbsent(Feature::pasteCycler);
    return {controller, controller};
}

// Made on the first showing; the history is the one the clipboard controller keeps.
std::shared_ptr<HistoryWindowing> LinuxControllerFactory::makeHistoryPanel() {
    auto& s = services();
    auto history = history_.lock();
    if (!history) return nullptr;
    return HistoryPanelController::create({
        .model =
            {
                .history = std::move(history),
                .lemmatizer = std::make_shared<MorphologyLemmatizer>(),
                .main = environment_.mainQueue,
                .wordFormsQueue = s.queues.historyWordForms,
                .clock = s.clock,
                .screens = s.screens,
                .urls = s.urlOpener,
                .files = std::make_shared<DesktopFileOpener>(),
                .beep = [] { QApplication::beep(); },
            },
        .layout = s.keyboardLayout,
    });
}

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
