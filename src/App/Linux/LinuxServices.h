#pragma once
// The platform side of the running program, made once at launch: one of each X11, accessibility and
// Qt service the controllers share, and every serial queue of the program (ProgramThreads.h lists
// them). Makers take what they need from here; nothing else makes a platform singleton or a queue.

#include "Core/App/AppState.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/Typing/TypingEventTap.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/DBusNotifier.h"
#include "Platform/Linux/DesktopUrlOpener.h"
#include "Platform/Linux/EwmhWorkspace.h"
#include "Platform/Linux/HttpModule.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/LinuxSystemPermissions.h"
#include "Platform/Linux/QtOwnWindows.h"
#include "Platform/Linux/QtScreens.h"
#include "Platform/Linux/QtWindowSystem.h"
#include "Platform/Linux/RecognitionModule.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XFixesCursorSource.h"
#include "Platform/Linux/XRecordEventTaps.h"
#include "Platform/Linux/XSecureInput.h"
#include "Platform/Linux/XTestKeyPoster.h"
#include "Platform/Linux/XTestMousePoster.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XcbHotKeyRegistrar.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "Platform/Linux/XcbSelectionConverter.h"
#include "Platform/Linux/XkbInputSourceNotifications.h"
#include "Platform/Linux/XkbKeyboardLayout.h"
#include "Platform/Linux/XkbModifierKeys.h"

#include <functional>
#include <memory>

namespace tekstush {

class AppSettings;
class Defaults;
class PasteboardService;

// What main() hands over.
struct LinuxEnvironment {
    std::shared_ptr<Defaults> defaults;
    std::shared_ptr<AppSettings> settings;
    std::shared_ptr<AppState> state;
    std::shared_ptr<TaskQueue> mainQueue;
    std::function<void()> quit;  // ends the event loop
};

// Every serial queue of the program.
struct LinuxQueues {
    LinuxQueues();
    std::shared_ptr<SerialQueue> selectionReader, accessibilityWake, deletionWatch, selectionProbe, clipboardRead,
        paste, historyFiles, historyWordForms, textRecognition, vocabulary, popupFormatting, popupWork, updates,
        screenText, bugReport, typing, spelling, languageModel, suggestions, modelDownload;
};

struct LinuxServices {
    explicit LinuxServices(LinuxEnvironment environment);
    ~LinuxServices();
    LinuxServices(const LinuxServices&) = delete;
    LinuxServices& operator=(const LinuxServices&) = delete;

    // Reads the secure-input state; for the Core dependencies that take it as a function.
    std::function<bool()> secureInputEnabled() const;
    // What the typing tap is made with: the shared taps, keys, layouts and accessibility.
    TypingEventTap::Services typingTap() const;

    LinuxEnvironment environment;
    std::shared_ptr<Clock> clock;
    LinuxQueues queues;
    // The X layer's one connection (besides the recording's data and Qt's own).
    std::shared_ptr<XConnection> x;
    // Reads of other owners' selections take turns.
    std::shared_ptr<XcbSelectionConverter> converter;

    LinuxSystemPermissions systemPermissions;
    std::shared_ptr<QtScreens> screens;
    std::shared_ptr<QtOwnWindows> ownWindows;
    std::shared_ptr<QtWindowSystem> windowSystem;  // for the program's own windows
    std::shared_ptr<DesktopUrlOpener> urlOpener;
    std::shared_ptr<DBusNotifier> notifier;
    std::shared_ptr<HttpClient> http;  // its module opened at the first transfer
    // The user's commands and everything they start end with the program.
    std::shared_ptr<LinuxProcessRunner> processes;
    std::shared_ptr<AtSpiAccessibility> accessibility;
    std::shared_ptr<XSecureInput> secureInput;
    std::shared_ptr<XcbPasteboard> clipboard;              // the CLIPBOARD selection
    std::shared_ptr<XcbPasteboard> primary;                // the PRIMARY selection
    std::shared_ptr<PasteboardService> pasteboard;         // over the CLIPBOARD selection
    std::shared_ptr<PasteboardService> primaryPasteboard;  // over the PRIMARY selection, for terminals
    std::shared_ptr<XTypingProtocol> typing;               // shared by the key poster and the event taps
    std::shared_ptr<XTestKeyPoster> keys;
    std::shared_ptr<XTestMousePoster> mouse;
    std::shared_ptr<XRecordEventTaps> eventTaps;
    std::shared_ptr<EwmhWorkspace> workspace;
    std::shared_ptr<XkbKeyboardLayout> keyboardLayout;
    std::shared_ptr<XkbInputSourceNotifications> inputSources;
    std::shared_ptr<XFixesCursorSource> cursor;
    std::shared_ptr<XcbHotKeyRegistrar> hotKeyRegistrar;
    std::shared_ptr<XkbModifierKeys> modifierKeys;
    // The recognition engines' module, opened when a picture is first read.
    std::shared_ptr<ProgramModule> recognition;
    // One text engine, its models loaded on first use, for copied images and text on the screen.
    std::shared_ptr<TextRecognizer> textRecognizer;
    std::shared_ptr<BarcodeReader> barcodeReader;
};

}  // namespace tekstush
