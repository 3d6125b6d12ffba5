#pragma once
// Pastes a payload into the frontmost application as the user would: writes it to the clipboard,
// presses Ctrl+V, optionally walks the caret back, waits for the target to read, and then puts the
// user's previous clipboard back. Everything runs on one serial queue, so pastes never overlap and
// the caller never waits.

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Queue.h"
#include "Core/System/KeyboardSimulator.h"
#include "Core/System/PasteboardService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tekstush {

class Accessibility;
class KeyPoster;
class PasteboardService;
class Workspace;
struct PasteboardPayload;

class PasteService {
public:
    struct Dependencies {
        std::shared_ptr<PasteboardService> pasteboard;
        std::shared_ptr<KeyPoster> keys;
        // Tells which application has the focus for a hot-key paste; may be null.
        std::shared_ptr<Accessibility> accessibility;
        std::int32_t ownProcessIdentifier = 0;
        // "ru.tekstush.paste".
        std::shared_ptr<TaskQueue> queue;
        // Blocks the paste queue; tests record the waits instead.
        std::function<void(double seconds)> sleep;
        // Called on the paste queue when a payload put nothing on the clipboard (a missing image
        // file, no files left), or when the target cannot take it: then nothing is pasted.
        std::function<void()> onNothingWritten;
        // Tells whether the frontmost application is a terminal; may be null (never a terminal).
        std::shared_ptr<Workspace> workspace;
        // The primary selection, which terminals paste; none where there is none.
        std::shared_ptr<PasteboardService> primary;
        // The longest the user's clipboard (and primary selection) is waited for before a paste.
        double snapshotSeconds = PasteboardService::snapshotSeconds;
    };

    static constexpr double caretFirstDelay = 0.08;
    static constexpr double caretSettleDelay = 0.37;
    static constexpr double settleDelay = 0.45;
    static constexpr int maximumCaretMove = 2000;
    static constexpr std::uint16_t leftArrowKeyCode = 123;

    explicit PasteService(Dependencies dependencies);

    // Queues a paste; pastes run in call order. `caretOffsetFromEnd` characters of Left Arrow follow
    // the paste when it lies in 1...2000. A terminal gets the payload on the clipboard and the primary
    // selection and Shift+Insert; anything else Ctrl+V. Both are put back afterwards, unless their
    // owner could not give them in time. The paste is for the window focused as a hot key asks for it,
    // else as it starts: no key goes out once the focus left that window. `onPasted` runs on the paste
    // queue once a paste keystroke the target understands was posted, and only then.
    void paste(const ClipboardPayload& payload, ShortcutKeyCodes keyCodes, double delay, bool fromHotKey,
               int caretOffsetFromEnd = 0, std::function<void()> onPasted = {});
    // Whether the frontmost application is a terminal emulator. Any thread.
    static bool frontmostIsTerminal(Workspace* workspace);
    // Queues a plain write of the payload, with no marker, no keystroke and no suppression.
    void copy(const ClipboardPayload& payload);

    // Whether writing the payload can put anything on the clipboard: an image file that exists, at
    // least one file.
    static bool canWrite(const ClipboardPayload& payload);
    static PasteboardPayload pasteboardPayload(const ClipboardPayload& payload);

    const std::shared_ptr<TaskQueue>& queue() const { return queue_; }

private:
    static bool run(const Dependencies& d, const ClipboardPayload& payload, ShortcutKeyCodes keyCodes, double delay,
                    bool fromHotKey, int caretOffsetFromEnd, std::optional<std::uint64_t> window);

    // Shared with the queued work, which runs to its end even when the service goes away first.
    std::shared_ptr<const Dependencies> d_;
    std::shared_ptr<TaskQueue> queue_;
};

// Which history items a paste may take: items outside collections, newest first, without the newest
// one when it is the very text already selected.
namespace PasteStack {

std::vector<ClipboardItem> items(const std::vector<ClipboardItem>& items);
// A present `selectedText`, even empty, wins over `liveSelectionText`; only the first item is compared.
std::vector<ClipboardItem> candidates(std::vector<ClipboardItem> items,
                                      const std::optional<std::u16string>& selectedText,
                                      const std::optional<std::u16string>& liveSelectionText);

}  // namespace PasteStack

}  // namespace tekstush
