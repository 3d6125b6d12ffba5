#pragma once
// Turns a finished selection gesture in another application into its text, screen rectangle and a few
// facts about the field: through accessibility, read a few times because applications publish a new
// selection a little after the release, and failing that through the primary selection or a copy.
// Works on the coordinator's reader queue; blocks while it waits.

#include "Core/Foundation/Geometry.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/Selection/SelectionGesture.h"
#include "Core/System/KeyboardSimulator.h"
#include "Core/System/PasteboardService.h"
#include "Platform/Accessibility.h"
#include "Platform/KeyPoster.h"
#include "Platform/Pasteboard.h"
#include "Platform/Workspace.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tekstush {

struct SelectionRequest {
    struct Options {
        ShortcutKeyCodes keyCodes;  // the copy key of the current layout
    };
    std::uint64_t generation = 0;
    std::int32_t pid = 0;
    std::optional<std::string> bundleID;
    // The system says the application is a terminal emulator (RunningApplication::isTerminal).
    bool isTerminal = false;
    std::optional<std::string> executableFolder;
    SelectionTrigger trigger;
    Point mouseDown;  // the release location when no press was seen
    Point mouseUp;
    bool cursorWasIBeam = false;
    // The primary selection's change count at the first press of the gesture. The primary selection
    // can still hold an older selection; with this set it is read only when it changed since.
    std::optional<std::int64_t> primaryChangeCountAtPress;
    Options options;
};

struct SelectionResult {
    enum class Source { accessibility, copyFallback };
    std::u16string text;  // exactly as read, not trimmed
    Source source = Source::accessibility;
    std::optional<Rect> bounds;
    bool isEditable = false;
    std::optional<std::int64_t> rangeLocation;
    std::optional<std::int64_t> rangeLength;
    std::optional<std::int64_t> characterCount;  // editable fields only

    bool operator==(const SelectionResult&) const = default;
};

// A one-shot read of the focused element.
struct FocusSnapshot {
    std::optional<std::u16string> selectedText;  // empty when nothing is selected; none when unreadable
    std::optional<Rect> caretBounds;
    std::optional<Rect> focusBounds;
    bool operator==(const FocusSnapshot&) const = default;
};

class SelectionReader {
public:
    struct Dependencies {
        std::shared_ptr<Accessibility> accessibility;
        std::shared_ptr<Pasteboard> clipboard;                 // the clipboard the copy lands on
        std::shared_ptr<PasteboardService> pasteboardService;  // its snapshot, restore and suppression
        std::shared_ptr<Pasteboard> primary;                   // the primary selection; none where there is none
        std::shared_ptr<KeyPoster> keys;
        std::shared_ptr<Clock> clock;
        // Input goes to a password field or another client grabs the keyboard.
        std::function<bool()> secureInputEnabled;
        // Blocks the reader queue; tests move virtual time instead.
        std::function<void(double seconds)> sleep;
        // Turns on the session's accessibility flags, which Chromium-based applications read before
        // they build their web accessibility tree. May be empty.
        std::function<void()> wakeWebContents;
    };

    // How a process answers accessibility, decided at its first preparation.
    enum class AccessibilityMode { native, webContentsWake };

    explicit SelectionReader(Dependencies dependencies);

    // The newest selection generation: set by the coordinator on the main thread at each press and
    // cancellation; a read for an older one gives up.
    std::atomic<std::uint64_t> latestGeneration{0};

    std::optional<SelectionResult> read(const SelectionRequest& request);

    // Decides the process's mode once and wakes a sleeping Chromium-based application, at most once
    // per 0.7 s. Any thread.
    void prepareAccessibility(std::int32_t pid, const std::optional<std::string>& executableFolder);
    bool wakesWebContents(std::int32_t pid) const;

    // The primary selection's change count, for a request's `primaryChangeCountAtPress`; none where
    // there is no primary selection. Any thread.
    std::optional<std::int64_t> primaryChangeCount() const;

    // Any queue.
    static FocusSnapshot focusSnapshot(Accessibility& ax, std::int32_t pid, bool secureInput);
    // None for rectangles no selection can have: empty, not finite, or absurdly large.
    static std::optional<Rect> sanitize(std::optional<Rect> rect);
    // Terminals take Ctrl+C as an interrupt: no copy keystroke is ever sent to them. Known terminal
    // identifiers, whatever their letter case.
    static bool isTerminal(std::string_view bundleID);
    // The request's application is a terminal, by the system's word or its identifier.
    static bool isTerminalRequest(const SelectionRequest& request);
    // Whether a copy keystroke may go to the request's application: one that is known and no terminal
    // by its identifier, its own word or its focused element's role. When in doubt, no keystroke.
    bool mayPostCopyKeystroke(const SelectionRequest& request);

    // Sleeps before each attempt, in seconds.
    static const std::vector<double>& attemptDelays(const SelectionTrigger& trigger);

private:
    // `objects`: the focused element holds a selection whose text stands for elements (a web page's).
    enum class Outcome { found, notFound, objects, refused };
    Outcome readViaAccessibility(const SelectionRequest& request, SelectionResult& result);
    std::optional<SelectionResult> readViaCopyFallback(const SelectionRequest& request, bool keystroke = true);
    std::optional<SelectionResult> readViaCopyKeystroke(const SelectionRequest& request);
    bool primaryChangedSincePress(const SelectionRequest& request);
    bool isCurrent(const SelectionRequest& request) const {
        return latestGeneration.load(std::memory_order_relaxed) == request.generation;
    }

    Dependencies d_;
    mutable std::mutex mutex_;
    std::map<std::int32_t, AccessibilityMode> modes_;
    std::map<std::int32_t, double> lastWakeCheck_;
};

namespace ChromiumAccessibility {
// Whether the executable's folder holds a Chromium or Electron build; cached per folder for the life
// of the program.
bool isChromium(const std::string& executableFolder);
}  // namespace ChromiumAccessibility

// What the clipboard history and the layout switch read before acting on the focused field.
struct FocusProbe {
    std::int32_t pid = 0;
    FocusSnapshot snapshot;
    std::optional<std::u16string> liveSelectionText;  // the live selection's text when the same process owns it

    // Main thread: reads the frontmost application at once, the snapshot on `queue`; `completion` runs
    // on `main`, with none when no other application is frontmost.
    static void run(Workspace& workspace, std::shared_ptr<Accessibility> ax, std::function<bool()> secureInput,
                    std::optional<LiveSelection> liveSelection, std::shared_ptr<TaskQueue> queue,
                    std::shared_ptr<TaskQueue> main, std::function<void(std::optional<FocusProbe>)> completion);
};

}  // namespace tekstush
