// The makers of the selection feature: the coordinator with its reader, deletion watch and popup, and
// screen-text recognition.

#include "App/Linux/LinuxControllerFactory.h"
#include "Core/Autocorrect/YoRestoration.h"
#include "Core/Clipboard/Control/ClipboardController.h"
#include "Core/LanguageModel/Control/QueuedLanguageModelService.h"
#include "Core/Panel/Control/RichClipboardCapture.h"
#include "Core/Panel/CustomActionRunner.h"
#include "Core/Panel/Translation.h"
#include "Core/Panel/WordDefinition.h"
#include "Core/Popup/Control/PopupController.h"
#include "Core/Popup/Control/PopupPaneFlows.h"
#include "Core/ScreenText/Control/ScreenTextController.h"
#include "Core/Selection/Control/SelectionCoordinator.h"
#include "Core/Selection/SelectionDeletionWatcher.h"
#include "Core/Selection/SelectionReader.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/ScreenGeometry.h"
#include "Platform/Linux/AccessibilityBusFlags.h"
#include "Platform/Linux/InstalledData.h"
#include "Platform/Linux/XcbScreenCapture.h"
#include "UI/Popup/PopupWindow.h"
#include "UI/ScreenText/ScreenTextWindows.h"

#include <QApplication>

#include <chrono>
#include <thread>

namespace tekstush {

namespace {

// Wires the selection popup, the selection coordinator and the screen-text controller out of the
// shared LinuxServices. popupParts and popupServices turn those services into what one
// PopupAssembly needs; makeCoordinator builds a reader and that assembly, then gives both to the
// coordinator. makeScreenText stands apart and shares only the services. Members passed with get()
// are borrowed, so the services have to outlive the popup that uses them. Slow work is given
// queues of its own, while mainQueue is passed beside them throughout.
PopupController::Parts popupParts(PopupWindow& window, LinuxServices& s) {
    auto parts = window.parts();
    parts.screens = s.screens.get();
    parts.mainQueue = s.environment.mainQueue;
    parts.clock = s.clock.get();
    return parts;
}

// The model is captured by value in the scorer, so the popup's flows keep the language model
// service alive. That scorer waits for its answer, up to the budget it passes, and must therefore
// run on a work queue and not on the main one.
PopupActions::Services popupServices(LinuxServices& s, std::shared_ptr<QueuedLanguageModelService> model) {
    PopupActions::Services services;
    services.keys = s.keys.get();
    services.opener = s.urlOpener.get();
    services.notifier = s.notifier.get();
    services.workspace = s.workspace.get();
    services.mainQueue = s.environment.mainQueue;
    services.captureQueue = s.queues.popupFormatting;
    // One capture object lives inside the closure and is reused by each call. The closure is
    // mutable because a call changes that object before using it.
    services.captureSelection = [capture = RichClipboardCapture{
                                     .primary = s.primary,
                                     .clipboard = s.clipboard,
                                     .service = s.pasteboard.get(),
                                     .keys = s.keys.get(),
                                     .frontmostIsTerminal = {},
                                 }](std::uint16_t copyKeyCode, bool isTerminal) mutable {
        // Whether the front application is a terminal is known only per call, so the answer is put
        // in place before copySelection can ask for it. Left out, the first call would meet an
        // empty function and later calls the previous answer.
        capture.frontmostIsTerminal = [isTerminal] { return isTerminal; };
        return capture.copySelection(copyKeyCode);
    };
    // No engine translates on this system: every pair is unsupported and the pane offers the web translator.
    services.flows = std::make_shared<PopupPaneFlows>(PopupPaneFlows::Services{
        .mainQueue = s.environment.mainQueue,
        .workQueue = s.queues.popupWork,
        .http = s.http,
        .dictionaries = std::make_shared<const WordDefinition>(WordDefinition::installed(dictdDatabases)),
        .commands = std::make_shared<const CustomActionRunner>(s.processes, LinuxProcessRunner::commandShell()),
        .translation = std::make_shared<UnavailableTranslationService>(),
        // On the work queue: the wait for the model (and its load) keeps the main thread free.
        .yoScorer = YoRestoration::sequenceScorer([model](const std::vector<std::u16string>& texts) {
            return model->sequenceScoresWaiting(texts, YoRestoration::sequenceBudget);
        }),
        .clock = s.clock.get(),
        .beep = [] { QApplication::beep(); },
    });
    return services;
}

}  // namespace

// The selection popup: its windows first, then the controller that draws into them, which therefore
// goes first.
struct PopupAssembly {
    // The controller's initialiser reads window.parts(), so window must already be constructed.
    // Members are built in the order of their declaration, whatever the order written here, so
    // swapping the two fields below would read a window that does not exist yet.
    PopupAssembly(LinuxServices& s, std::shared_ptr<QueuedLanguageModelService> model)
        : window(s.windowSystem),
          controller(*s.environment.settings, popupParts(window, s), popupServices(s, std::move(model))) {}
    PopupWindow window;
    PopupController controller;
};

Made<CoordinatorControl, SelectionCoordinator> LinuxControllerFactory::makeCoordinator(
    std::shared_ptr<ClipboardController> clipboard) {
    auto& s = services();
    // The sleep blocks whichever thread calls it, for a time in seconds: 0.05 waits 50
    // milliseconds.
    auto reader = std::make_shared<SelectionReader>(SelectionReader::Dependencies{
        .accessibility = s.accessibility,
        .clipboard = s.clipboard,
        .pasteboardService = s.pasteboard,
        .primary = s.primary,
        .keys = s.keys,
        .clock = s.clock,
        .secureInputEnabled = s.secureInputEnabled(),
        .sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
        .wakeWebContents = [] { AccessibilityBusFlags::switchOn(); },
    });
    // The popup shares the language model service that languageModelService() makes once and
    // keeps, so no second model is loaded for it.
    auto popup = std::make_shared<PopupAssembly>(s, languageModelService());
    // The popup pointer shares ownership of the whole assembly while pointing at its controller,
    // which keeps the window alive too. The double-click interval comes from Qt in milliseconds
    // and goes on in seconds: 400 becomes 0.4. Dividing by 1000.0 matters, as whole-number
    // division would give 0.
    auto coordinator = SelectionCoordinator::make({
        .settings = environment_.settings,
        .state = environment_.state,
        .clipboard = std::move(clipboard),
        .popup = std::shared_ptr<SelectionPopup>(popup, &popup->controller),
        .mainQueue = environment_.mainQueue,
        .readerQueue = s.queues.selectionReader,
        .accessibilityQueue = s.queues.accessibilityWake,
        .reader = reader,
        .deletionWatcher =
            SelectionDeletionWatcher::make(s.accessibility, s.queues.deletionWatch, environment_.mainQueue, s.clock),
        .eventTaps = s.eventTaps,
        .workspace = s.workspace,
        .cursor = s.cursor,
        .keyboardLayout = s.keyboardLayout,
        .inputSources = s.inputSources,
        .pasteboard = s.pasteboard,
        .screens = s.screens,
        // Above all the region picker, whose drags and clicks are no selections in the application below.
        .ownWindowContains =
            [windows = s.ownWindows, screens = s.screens](Point location) {
                // Each frame is converted by quartzRect before the test, so that frame and
                // location are compared in the same coordinates. The frames are asked for on every
                // call, so panels that moved or closed since the last one are judged as they are
                // now.
                for (const Rect& frame : windows->floatingPanelFrames())
                    if (ScreenGeometry::quartzRect(*screens, frame).contains(location)) return true;
                return false;
            },
        .doubleClickInterval = [] { return QApplication::doubleClickInterval() / 1000.0; },
        .inputMonitoringGranted = [state = environment_.state] { return state->isInputMonitoringGranted.peek(); },
    });
    // Both halves are the same object: one seen through the control interface, the other as the
    // concrete class that makeTyping takes.
    return {coordinator, coordinator};
}

// Each call makes its own capture and panels. The permissions are a plain pointer into the
// services, which must outlive the controller.
std::shared_ptr<ScreenTextControl> LinuxControllerFactory::makeScreenText() {
    auto& s = services();
    return ScreenTextController::make({
        .permissions = &s.systemPermissions,
        .workspace = s.workspace,
        .screens = s.screens,
        .capture = std::make_shared<XcbScreenCapture>(s.x),
        .panels = std::make_shared<QtScreenTextPanels>(s.windowSystem),
        .textRecognizer = s.textRecognizer,
        .barcodeReader = s.barcodeReader,
        .mainQueue = environment_.mainQueue,
        .recognitionQueue = s.queues.screenText,
    });
}

}  // namespace tekstush
