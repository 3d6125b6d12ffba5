/*
 * Builds the platform side of the program: the queues, then one X connection and the services that
 * share it, and last the accessibility hooks that need finished services. Makers read the members
 * directly or call the two methods at the end, which put together what the typing tap and the
 * secure-input checks need. The bound for a held key comes from one helper, used for the event
 * taps at construction and again when the typing tap's parameters are made, so both follow the
 * same setting.
 */
#include "App/Linux/LinuxServices.h"

#include "App/Linux/ProgramThreads.h"
#include "Core/Foundation/Log.h"
#include "Core/System/PasteboardService.h"
#include "Platform/Linux/NiceThreadPriority.h"
#include "Platform/Linux/XFocusedWindow.h"

#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tekstush {

namespace {

// Makes a queue and, if its label is listed in ProgramThreads::background, posts the lowering of
// its priority as the first task, ahead of any work a caller can add. The task keeps a view of the
// label, not a copy, so labels must be constants that outlive it, as those in ProgramThreads are.
std::shared_ptr<SerialQueue> serialQueue(std::string_view label) {
    auto queue = std::make_shared<SerialQueue>(std::string(label));
    const auto& lowered = ProgramThreads::background;
    if (std::find(std::begin(lowered), std::end(lowered), label) != std::end(lowered))
        queue->post([label] {
            // This changes the thread it runs on, so it has to be a task of the queue; called
            // directly, it would slow the thread that makes the queues. A failure is logged and
            // the queue works on at its usual priority.
            if (!NiceThreadPriority().lowerCurrentThread())
                Log::app.notice("The thread of {} keeps its priority", label);
        });
    return queue;
}

// How long a held key waits for its decision at most, in seconds: the typing tap's own bound, unless
// TEKSTUSH_HELD_KEY_TIMEOUT_MS raises it for a desktop that cannot keep that bound, such as the desktop tests
// on a loaded machine, where a late decision is no fault of what they check.
double heldKeyTimeout() {
    constexpr int longest = 10'000;
    const char* value = std::getenv("TEKSTUSH_HELD_KEY_TIMEOUT_MS");
    // Five characters are enough for the longest value, 10000. A longer text such as 100000 is not
    // cut down to the limit but ignored, and the default holds.
    if (!value || !*value || std::strlen(value) > 5) return TypingEventTap::defaultRetypeTimeout;
    int milliseconds = 0;
    const char* end = value + std::strlen(value);
    // The whole text must be a number: 250ms stops at the m, before the end, and gives the
    // default.
    if (const auto [at, error] = std::from_chars(value, end, milliseconds); error != std::errc{} || at != end)
        return TypingEventTap::defaultRetypeTimeout;
    // Milliseconds become seconds, capped at 10 and never below the default. So 60000 gives 10.0,
    // and a negative number gives the default.
    return std::max(TypingEventTap::defaultRetypeTimeout, std::min(milliseconds, longest) / 1000.0);
}

// The recording lets a held key go at its own bound: past the decision's by as much again, so that a retype
// decided in time goes out while the key is still held.
XRecordEventTaps::Config eventTapConfig() {
    XRecordEventTaps::Config config{.doubleClickInterval =
                                        std::chrono::milliseconds(QApplication::doubleClickInterval())};
    const double decision = heldKeyTimeout();
    if (decision > TypingEventTap::defaultRetypeTimeout) {
        // The factor 2000 both doubles the bound and turns seconds into milliseconds: a decision
        // bound of 2.5 gives a hold of 5000 ms. The larger value wins, so a longer hold already in
        // the config is not shortened.
        config.holdTimeout = std::max(config.holdTimeout, std::chrono::milliseconds(int(2000 * decision)));
        Log::layout.notice("Held keys wait up to {} ms for their decision, as the environment asks",
                           int(1000 * decision));
    }
    return config;
}

}  // namespace

// Each queue is made through serialQueue, so a label's place in the background list alone decides
// whether its thread is lowered.
LinuxQueues::LinuxQueues()
    : selectionReader(serialQueue(ProgramThreads::Queue::selectionReader)),
      accessibilityWake(serialQueue(ProgramThreads::Queue::accessibilityWake)),
      deletionWatch(serialQueue(ProgramThreads::Queue::deletionWatch)),
      selectionProbe(serialQueue(ProgramThreads::Queue::selectionProbe)),
      clipboardRead(serialQueue(ProgramThreads::Queue::clipboardRead)),
      paste(serialQueue(ProgramThreads::Queue::paste)),
      historyFiles(serialQueue(ProgramThreads::Queue::historyFiles)),
      historyWordForms(serialQueue(ProgramThreads::Queue::historyWordForms)),
      textRecognition(serialQueue(ProgramThreads::Queue::textRecognition)),
      vocabulary(serialQueue(ProgramThreads::Queue::vocabulary)),
      popupFormatting(serialQueue(ProgramThreads::Queue::popupFormatting)),
      popupWork(serialQueue(ProgramThreads::Queue::popupWork)),
      updates(serialQueue(ProgramThreads::Queue::updates)),
      screenText(serialQueue(ProgramThreads::Queue::screenText)),
      bugReport(serialQueue(ProgramThreads::Queue::bugReport)),
      typing(serialQueue(ProgramThreads::Queue::typing)),
      spelling(serialQueue(ProgramThreads::Queue::spelling)),
      languageModel(serialQueue(ProgramThreads::Queue::languageModel)),
      suggestions(serialQueue(ProgramThreads::Queue::suggestions)),
      modelDownload(serialQueue(ProgramThreads::Queue::modelDownload)) {}

// Members are initialized in the order the header declares them, and later ones use earlier ones:
// the connection must precede the X services, and the typing protocol the key poster and event
// taps. The argument is moved into the first member, so the rest read environment, not the emptied
// env. Both pasteboards get the same converter, which is what makes their reads take turns.
LinuxServices::LinuxServices(LinuxEnvironment env)
    : environment(std::move(env)),
      clock(std::make_shared<SystemClock>()),
      x(XConnection::open()),
      converter(std::make_shared<XcbSelectionConverter>(x)),
      systemPermissions(x),
      screens(std::make_shared<QtScreens>(std::shared_ptr<RootGeometry>(x, &x->geometry()))),
      ownWindows(std::make_shared<QtOwnWindows>()),
      windowSystem(std::make_shared<QtWindowSystem>()),
      urlOpener(std::make_shared<DesktopUrlOpener>()),
      notifier(std::make_shared<DBusNotifier>()),
      http(HttpModule::client(HttpModule::besideProgram())),
      processes(std::make_shared<LinuxProcessRunner>()),
      accessibility(std::make_shared<AtSpiAccessibility>(environment.mainQueue)),
      secureInput(std::make_shared<XSecureInput>(x, accessibility)),
      clipboard(
          std::make_shared<XcbPasteboard>(x, XcbPasteboard::Selection::clipboard, XcbPasteboard::Limits{}, converter)),
      primary(
          std::make_shared<XcbPasteboard>(x, XcbPasteboard::Selection::primary, XcbPasteboard::Limits{}, converter)),
      pasteboard(std::make_shared<PasteboardService>(clipboard)),
      primaryPasteboard(std::make_shared<PasteboardService>(primary)),
      typing(std::make_shared<XTypingProtocol>(x)),
      keys(std::make_shared<XTestKeyPoster>(typing, environment.mainQueue)),
      mouse(std::make_shared<XTestMousePoster>(x)),
      eventTaps(std::make_shared<XRecordEventTaps>(typing, environment.mainQueue, eventTapConfig())),
      workspace(std::make_shared<EwmhWorkspace>(x, environment.mainQueue)),
      keyboardLayout(std::make_shared<XkbKeyboardLayout>(x, processes)),
      inputSources(std::make_shared<XkbInputSourceNotifications>(x, environment.mainQueue)),
      cursor(std::make_shared<XFixesCursorSource>(x)),
      hotKeyRegistrar(std::make_shared<XcbHotKeyRegistrar>(x, environment.mainQueue)),
      modifierKeys(std::make_shared<XkbModifierKeys>(x)),
      recognition(RecognitionModule::besideProgram()),
      textRecognizer(RecognitionModule::textRecognizer(recognition)),
      barcodeReader(RecognitionModule::barcodeReader(recognition)) {
    // The pointer refers to the geometry inside the connection but shares ownership of the
    // connection itself, so the geometry cannot vanish while accessibility holds it.
    accessibility->setRootGeometry(std::shared_ptr<const RootGeometry>(x, &x->geometry()));
    // Captures its own pointer to the connection, not this, so it does not depend on the struct's
    // lifetime.
    accessibility->setWindowOrigin([x = x](std::int32_t pid) { return focusedWindowOrigin(*x, pid); });
}

LinuxServices::~LinuxServices() = default;

// Bundles the shared services for one tap. The timeout is worked out anew at each call, from the
// same variable that set the event taps' hold.
TypingEventTap::Services LinuxServices::typingTap() const {
    return {.taps = eventTaps,
            .keys = keys,
            .secureInput = secureInput,
            .accessibility = accessibility,
            .keyboard = keyboardLayout,
            .inputSources = inputSources,
            .mainQueue = environment.mainQueue,
            .clock = clock,
            .wait = nullptr,
            .ownPID = std::int32_t(getpid()),
            .workspace = workspace,
            .retypeTimeout = heldKeyTimeout()};
}

// The function asks for the state each time it runs, and it owns a share of the service, so it
// stays valid even after this struct is gone.
std::function<bool()> LinuxServices::secureInputEnabled() const {
    return [secure = secureInput] { return secure->isEnabled(); };
}

}  // namespace tekstush
