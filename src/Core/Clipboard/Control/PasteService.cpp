#include "Core/Clipboard/Control/PasteService.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Selection/SelectionReader.h"
#include "Core/System/PasteboardService.h"
#include "Platform/Accessibility.h"
#include "Platform/KeyPoster.h"
#include "Platform/Workspace.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace tekstush {

namespace {

// Holds the clipboard for the whole paste: the monitor records nothing meanwhile, and our own
// changes up to `finalCount` are never taken for a copy. Released on every path.
class SuppressionHold {
public:
    explicit SuppressionHold(PasteboardService& service) : service_(service) { service_.beginSuppression(); }
    ~SuppressionHold() { service_.endSuppression(finalCount); }
    SuppressionHold(const SuppressionHold&) = delete;
    SuppressionHold& operator=(const SuppressionHold&) = delete;

    std::int64_t finalCount = 0;

private:
    PasteboardService& service_;
};

void logPasted(const ClipboardPayload& payload) {
    std::visit(
        [](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ClipboardPayload::Text>)
                Log::clipboard.debug("Pasted {} characters", graphemeCount(value.text));
            else if constexpr (std::is_same_v<T, ClipboardPayload::Image>)
                Log::clipboard.debug("Pasted an image");
            else if constexpr (std::is_same_v<T, ClipboardPayload::Files>)
                Log::clipboard.debug("Pasted {} files", value.fileURLs.size());
            else
                Log::clipboard.debug("Pasted {} formatted characters", graphemeCount(value.plain));
        },
        payload.value);
}

std::filesystem::path imagePath(const ClipboardPayload::Image& image) {
    const auto path = pathOfFileURL(image.fileURL);
    return path ? std::filesystem::path(utf8(*path)) : std::filesystem::path();
}

}  // namespace

PasteService::PasteService(Dependencies dependencies) {
    queue_ = std::move(dependencies.queue);
    if (!queue_) throw std::invalid_argument("PasteService needs its queue");
    if (!dependencies.sleep)
        dependencies.sleep = [](double seconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        };
    d_ = std::make_shared<const Dependencies>(std::move(dependencies));
}

PasteboardPayload PasteService::pasteboardPayload(const ClipboardPayload& payload) {
    return std::visit(
        [](const auto& value) -> PasteboardPayload {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ClipboardPayload::Text>)
                return {PasteboardPayload::Text{value.text}};
            else if constexpr (std::is_same_v<T, ClipboardPayload::Image>)
                return {PasteboardPayload::Image{imagePath(value), value.pixelCount}};
            else if constexpr (std::is_same_v<T, ClipboardPayload::Files>)
                return {PasteboardPayload::Files{value.fileURLs}};
            else
                return {PasteboardPayload::FormattedText{value.plain, value.rtf, value.html}};
        },
        payload.value);
}

bool PasteService::canWrite(const ClipboardPayload& payload) {
    if (const auto* image = std::get_if<ClipboardPayload::Image>(&payload.value)) {
        const auto path = imagePath(*image);
        std::error_code error;
        return !path.empty() && std::filesystem::is_regular_file(path, error);
    }
    if (const auto* files = std::get_if<ClipboardPayload::Files>(&payload.value)) return !files->fileURLs.empty();
    return true;
}

void PasteService::paste(const ClipboardPayload& payload, ShortcutKeyCodes keyCodes, double delay, bool fromHotKey,
                         int caretOffsetFromEnd, std::function<void()> onPasted) {
    // A hot key's paste is for the window it was pressed in; a window's own paste for the one its closing
    // gives the focus back to, known only once the delay is over.
    std::optional<std::uint64_t> window;
    if (fromHotKey && delay <= 0 && d_->workspace) window = d_->workspace->focusedWindow();
    queue_->post(
        [d = d_, payload, keyCodes, delay, fromHotKey, caretOffsetFromEnd, window, onPasted = std::move(onPasted)] {
            if (run(*d, payload, keyCodes, delay, fromHotKey, caretOffsetFromEnd, window) && onPasted) onPasted();
        });
}

bool PasteService::frontmostIsTerminal(Workspace* workspace) {
    const auto front = workspace ? workspace->frontmostApplication() : std::nullopt;
    return front && (front->isTerminal || SelectionReader::isTerminal(front->bundleIdentifier));
}

void PasteService::copy(const ClipboardPayload& payload) {
    queue_->post([d = d_, payload] { d->pasteboard->write(pasteboardPayload(payload), std::nullopt); });
}

bool PasteService::run(const Dependencies& d, const ClipboardPayload& payload, ShortcutKeyCodes keyCodes, double delay,
                       bool fromHotKey, int caretOffsetFromEnd, std::optional<std::uint64_t> window) {
    if (delay > 0) d.sleep(delay);
    if (!window && d.workspace) window = d.workspace->focusedWindow();
    // Keys meant for one window must not land in another the user turned to meanwhile.
    const auto stillFocused = [&] {
        if (!window || !d.workspace) return true;
        if (d.workspace->focusedWindow() == window) return true;
        Log::clipboard.notice("Paste withheld: the focus left the window it was for");
        return false;
    };

    // XTest delivers to the focused window either way; the question is only whether we know it.
    if (fromHotKey) {
        std::optional<std::int32_t> focused;
        if (d.accessibility) focused = d.accessibility->focusedApplicationPID();
        // GTK takes the active state off its window while the hot key's grab holds the keyboard.
        if (!focused && d.workspace)
            if (const auto front = d.workspace->frontmostApplication(); front && front->processIdentifier > 0)
                focused = front->processIdentifier;
        if (!focused || *focused == d.ownProcessIdentifier)
            Log::clipboard.notice("Focused application is unknown, posting Ctrl+V to the session");
    }

    // Ctrl+V is a control character to a terminal, and an image is nothing it can take.
    const bool terminal = frontmostIsTerminal(d.workspace.get());
    if (terminal && std::holds_alternative<ClipboardPayload::Image>(payload.value)) {
        Log::clipboard.notice("Paste skipped: a terminal takes no image");
        if (d.onNothingWritten) d.onNothingWritten();
        return false;
    }

    PasteboardService& pasteboard = *d.pasteboard;
    SuppressionHold hold(pasteboard);
    // An owner that does not give the contents in time loses them: the user is not kept waiting for it.
    const auto saved = pasteboard.snapshot(d.snapshotSeconds);
    const auto before = pasteboard.changeCount();
    const auto written =
        canWrite(payload) ? pasteboard.write(pasteboardPayload(payload), PasteboardService::Marker::transient) : before;
    hold.finalCount = written;
    if (written == before) {
        // Ctrl+V would paste whatever the clipboard held before, possibly a secret.
        Log::clipboard.notice("Paste skipped: the payload wrote nothing");
        if (d.onNothingWritten) d.onNothingWritten();
        return false;
    }

    // The primary selection is the user's too, and another application may ask for it at any time: what
    // this paste puts there goes again afterwards.
    std::optional<PasteboardSnapshot> savedPrimary;
    std::optional<std::int64_t> primaryWritten;
    if (terminal && d.primary) {
        savedPrimary = d.primary->snapshot(d.snapshotSeconds);
        const auto primaryBefore = d.primary->changeCount();
        const auto count = d.primary->write(pasteboardPayload(payload), PasteboardService::Marker::transient);
        if (count != primaryBefore) primaryWritten = count;
    }
    const auto putBack = [&] {
        // A change since our write is the target's or the user's copy: theirs wins.
        if (saved && pasteboard.changeCount() == written) {
            pasteboard.restore(*saved);
            hold.finalCount = pasteboard.changeCount();
        }
        // With nothing to put back the item still goes: every client could read it there.
        if (primaryWritten && d.primary->changeCount() == *primaryWritten)
            d.primary->restore(savedPrimary.value_or(PasteboardSnapshot{}));
    };

    // Terminals paste the primary selection on Shift+Insert, some the clipboard: both hold it.
    const auto keystroke =
        terminal ? KeyboardSimulator::terminalPasteKeyPress() : KeyboardSimulator::commandKeyPress(keyCodes.paste);
    // Asked right before the keys go out, not behind a fence: the fence is the typing tap's, and holds keys back
    // from applications only while its grabs do.
    if (!stillFocused() || !d.keys->post(keystroke)) {
        putBack();
        return false;
    }
    logPasted(payload);

    if (caretOffsetFromEnd >= 1 && caretOffsetFromEnd <= maximumCaretMove) {
        d.sleep(caretFirstDelay);
        std::vector<SyntheticKeyEvent> presses;
        presses.reserve(static_cast<std::size_t>(caretOffsetFromEnd) * 2);
        for (int i = 0; i < caretOffsetFromEnd; ++i) {
            presses.push_back({leftArrowKeyCode, true, 0, {}, 0});
            presses.push_back({leftArrowKeyCode, false, 0, {}, 0});
        }
        if (stillFocused()) d.keys->post(presses);
        d.sleep(caretSettleDelay);
    } else {
        d.sleep(settleDelay);
    }
    putBack();
    return true;
}

// MARK: - Paste stack

namespace PasteStack {

namespace {
bool sameText(std::u16string_view a, std::u16string_view b) {
    return nfcEqual(a, b) || nfcEqual(trimmed(a), trimmed(b));
}
}  // namespace

std::vector<ClipboardItem> items(const std::vector<ClipboardItem>& items) {
    std::vector<ClipboardItem> result;
    for (const auto& item : items)
        if (!item.collection) result.push_back(item);
    return result;
}

std::vector<ClipboardItem> candidates(std::vector<ClipboardItem> items,
                                      const std::optional<std::u16string>& selectedText,
                                      const std::optional<std::u16string>& liveSelectionText) {
    if (items.empty()) return items;
    const auto& selection = selectedText ? selectedText : liveSelectionText;
    if (!selection || selection->empty()) return items;
    if (sameText(items.front().text, *selection)) items.erase(items.begin());
    return items;
}

}  // namespace PasteStack

}  // namespace tekstush
