#pragma once
// Every thread the running program holds, listed in one place. LinuxServices makes the serial queues
// named here and nothing else in the program makes a queue; the other threads belong to the platform
// services it makes and to the libraries under them. The process test compares this list with the
// threads of the running program, so a new thread is added here or the test fails.

#include <string_view>

namespace tekstush::ProgramThreads {

// One serial queue each, its thread named after the label's tail.
namespace Queue {
inline constexpr std::string_view selectionReader = "ru.tekstush.selection-reader";
inline constexpr std::string_view accessibilityWake = "ru.tekstush.accessibility-wake";
inline constexpr std::string_view deletionWatch = "ru.tekstush.deletion-watch";
inline constexpr std::string_view selectionProbe = "ru.tekstush.selection-probe";
inline constexpr std::string_view clipboardRead = "ru.tekstush.clipboard-read";
inline constexpr std::string_view paste = "ru.tekstush.paste";
inline constexpr std::string_view historyFiles = "ru.tekstush.history-files";
inline constexpr std::string_view historyWordForms = "ru.tekstush.history-word-forms";
inline constexpr std::string_view textRecognition = "ru.tekstush.text-recognition";
inline constexpr std::string_view screenText = "ru.tekstush.screen-text";
inline constexpr std::string_view vocabulary = "ru.tekstush.vocabulary";
inline constexpr std::string_view popupFormatting = "ru.tekstush.popup-formatting";
inline constexpr std::string_view popupWork = "ru.tekstush.popup-work";
inline constexpr std::string_view updates = "ru.tekstush.updates";
inline constexpr std::string_view bugReport = "ru.tekstush.bug-report";
inline constexpr std::string_view typing = "ru.tekstush.typing";
inline constexpr std::string_view spelling = "ru.tekstush.spelling";
inline constexpr std::string_view modelDownload = "ru.tekstush.model-download";
inline constexpr std::string_view languageModel = "ru.tekstush.language-model";
inline constexpr std::string_view suggestions = "ru.tekstush.suggestions";
}  // namespace Queue

inline constexpr std::string_view queues[] = {
    Queue::selectionReader, Queue::accessibilityWake, Queue::deletionWatch,
    Queue::selectionProbe,  Queue::clipboardRead,     Queue::paste,
    Queue::historyFiles,    Queue::historyWordForms,  Queue::textRecognition,
    Queue::vocabulary,      Queue::popupFormatting,   Queue::popupWork,
    Queue::updates,         Queue::screenText,        Queue::bugReport,
    Queue::typing,          Queue::spelling,          Queue::languageModel,
    Queue::suggestions,     Queue::modelDownload,
};

// Queues whose threads run at a lowered priority (nice 10): the first search of the history window keeps
// both busy for seconds, reading the long texts and indexing word forms, and on a busy machine the window's
// main thread would wait its turn behind them in the middle of a keystroke.
inline constexpr std::string_view background[] = {Queue::historyFiles, Queue::historyWordForms};

// The other threads, by the name they carry; a thread that names itself nothing carries the
// program's name.
struct Thread {
    std::string_view name;
    std::string_view owner;
};
inline constexpr Thread others[] = {
    {"tekstush", "the main thread: the Qt event loop"},
    {"tekstush", "SingleInstance: answers a second launch's knock"},
    {"tekstush", "AtSpiAccessibility: the accessibility bus's events"},
    {"tekstush-x11", "XConnection: hands out the shared connection's events"},
    {"tekstush-x11in", "XConnection: waits for the shared connection's input"},
    {"tekstush-log", "QueuedLogSink: writes the log, so that no thread waits for its reader"},
};

// Threads that run only while what they serve is there: the process test allows them without asking
// for them.
inline constexpr Thread whileNeeded[] = {
    {"trackpad-clicks", "TrackpadEventTap: the click tap, while a touchpad is read"},
    {"tekstush-touch", "EvdevTouchpad: reads the touchpad, while one is read"},
    {"tush.typing-tap", "TypingEventTap: the typing tap, while a typing feature is on and the program is trusted"},
    {"tekstush-model", "CpuModelRuntime: the language model's worker pool, while a model is loaded"},
    // Not under the offscreen platform the process test starts the program with.
    {"QXcbEventQueue", "Qt's X platform: reads the toolkit's own X connection"},
    {"QDBusConnection", "Qt D-Bus, under the X platform: its accessibility bridge and tray item"},
};

// Qt's global thread pool: its threads come with work and go after a while idle, so they are not
// counted.
inline constexpr std::string_view pooled = "Thread (pooled)";

}  // namespace tekstush::ProgramThreads
