#pragma once
// The road of one mouse selection in another application: a left press starts a new gesture and
// cancels what belonged to the last one; the release is classified and read on the reader queue; back
// on the main thread the text is recorded, optionally put on the system clipboard, watched for
// deletion and offered in the popup. A deletion right after takes the copy back and puts the
// clipboard back as it was before the copy. Main thread only.

#include "Core/App/AppState.h"
#include "Core/App/Controls/CoordinatorControl.h"
#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Popup/SelectionPopup.h"
#include "Core/Selection/Control/SelectionClipboard.h"
#include "Core/Selection/KeyboardEventTap.h"
#include "Core/Selection/MouseEventTap.h"
#include "Core/Selection/SelectionDeletionWatcher.h"
#include "Core/Selection/SelectionGesture.h"
#include "Core/Selection/SelectionReader.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/InputSourceObserver.h"
#include "Core/System/PasteboardService.h"
#include "Platform/Cursor.h"
#include "Platform/InputSourceNotifications.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/Screens.h"
#include "Platform/Workspace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tekstush {

class SelectionCoordinator final : public CoordinatorControl,
                                   public SelectionContextProviding,
                                   public std::enable_shared_from_this<SelectionCoordinator> {
public:
    struct Dependencies {
        std::shared_ptr<AppSettings> settings;  // read at every event, never written
        std::shared_ptr<AppState> state;        // isEventTapRunning is published here
        std::shared_ptr<SelectionClipboard> clipboard;
        std::shared_ptr<SelectionPopup> popup;
        std::shared_ptr<TaskQueue> mainQueue;
        std::shared_ptr<TaskQueue> readerQueue;         // "ru.tekstush.selection-reader": every read
        std::shared_ptr<TaskQueue> accessibilityQueue;  // "ru.tekstush.accessibility-wake": the preparation at a press
        std::shared_ptr<SelectionReader> reader;
        std::shared_ptr<SelectionDeletionWatcher> deletionWatcher;
        std::shared_ptr<EventTaps> eventTaps;  // the mouse tap and the one-key tap
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<CursorSource> cursor;
        std::shared_ptr<KeyboardLayout> keyboardLayout;
        std::shared_ptr<InputSourceNotifications> inputSources;
        std::shared_ptr<PasteboardService> pasteboard;
        std::shared_ptr<Screens> screens;  // the pointer, for the preview
        // Writes an image, file or formatted payload away from the main thread. Empty: written at once.
        std::function<void(const ClipboardPayload&)> copyPayload;
        // One of the program's raised windows (panels above normal level) holds the point (global,
        // top-left origin). Empty: none does.
        std::function<bool(Point)> ownWindowContains;
        // The system's double-click interval in seconds. Empty: 0.5.
        std::function<double()> doubleClickInterval;
        // The one-key tap may listen. Empty: it may.
        std::function<bool()> inputMonitoringGranted;
    };

    static std::shared_ptr<SelectionCoordinator> make(Dependencies dependencies);
    ~SelectionCoordinator() override;
    SelectionCoordinator(const SelectionCoordinator&) = delete;
    SelectionCoordinator& operator=(const SelectionCoordinator&) = delete;

    // The popup's request to download a translation pair is forwarded here.
    std::function<void(const TranslationPair&)> onDownloadTranslation;
    void setOnDownloadTranslation(std::function<void(const TranslationPair&)> f) override {
        onDownloadTranslation = std::move(f);
    }

    // Keeps the mouse tap running exactly while accessibility is trusted and publishes whether it runs.
    void refresh(bool restart) override;
    void stop() override;

    // Text recognised on the screen: recorded as an explicit copy, written to the clipboard and shown
    // in a popup over the region (global, top-left origin) that stays open; `onPanelHidden` runs when
    // it closes, or at once when the popup is switched off.
    void copyRecognizedText(const RecognizedScreenText& text, std::function<void()> onPanelHidden) override;
    // A sample popup at the pointer, for the settings.
    void previewPopup() override;
    // Puts a payload on the system clipboard (the history window's copies come here).
    void copy(const ClipboardPayload& payload);

    // SelectionContextProviding.
    std::optional<LiveSelection> liveSelection() const override;
    ShortcutKeyCodes keyCodes() const override { return keyCodes_; }
    // Also the application's cancel before screen text.
    void invalidateSelection() override;
    std::uint16_t cutKeyCode() const override { return keyCodes_.cut; }

    std::uint64_t generation() const { return generation_; }
    // The mouse tap's callback.
    void handle(const MouseEventInfo& event);
    // The one-key tap's callback: Delete and Forward Delete confirm a pending deletion, any other key
    // ends the watch.
    void handleKeyDown(std::uint16_t keyCode);

    static constexpr std::uint16_t deleteKeyCode = 51;
    static constexpr std::uint16_t forwardDeleteKeyCode = 117;

private:
    explicit SelectionCoordinator(Dependencies dependencies);
    void wire();

    struct SelectionSignature {
        std::int32_t pid = 0;
        std::u16string text;
        std::optional<std::int64_t> rangeLocation;
        std::optional<std::int64_t> rangeLength;
        bool operator==(const SelectionSignature&) const = default;
    };
    struct Delivered {
        std::uint64_t generation = 0;
        LiveSelection selection;
    };
    struct LastWrite {
        std::u16string text;
        std::int64_t changeCount = 0;
    };
    struct PendingDeletion {
        std::uint64_t generation = 0;
        RecordedCopy copy;
        std::int64_t changeCount = 0;
        bool isInSystemPasteboard = false;
        // What the clipboard held before the automatic copy; kept only when the copy went there.
        std::optional<PasteboardSnapshot> before;
    };

    void advanceGeneration();
    void stopDeletionWatch();
    void hidePopupUnlessHit(Point location);
    void prepareAccessibilityForGesture();
    bool ownWindowContains(Point location) const;
    void handleMouseUp(const MouseEventInfo& event);
    void read(const SelectionRequest& request);
    // `before` is the clipboard as the reader queue found it, kept when a deletion may put it back.
    void deliver(const std::optional<SelectionResult>& result, const SelectionRequest& request,
                 std::optional<PasteboardSnapshot> before);
    void writeToPasteboard(const std::u16string& text, std::optional<PasteboardService::Marker> marker);
    void watchForDeletion(const SelectionResult& result, const SelectionRequest& request, const RecordedCopy& copy,
                          std::optional<PasteboardSnapshot> before);
    void handleDeletion(std::uint64_t generation);
    void restoreSystemClipboard(const PasteboardSnapshot& before);
    void copyFromPopup(const ClipboardPayload& payload);
    void writeOtherPayload(const ClipboardPayload& payload);
    std::optional<PasteboardService::Marker> automaticMarker() const;
    void observeSystem();

    Dependencies d_;
    std::unique_ptr<MouseEventTap> tap_;
    std::shared_ptr<KeyboardEventTap> keyTap_;
    // Open while a selection's panel shows: the next key hides it.
    std::shared_ptr<KeyboardEventTap> popupKeyTap_;
    std::uint64_t generation_ = 0;
    std::optional<Point> mouseDownLocation_;
    std::optional<std::int64_t> primaryChangeCountAtPress_;
    bool mouseDownInsideOwnWindow_ = false;
    ShortcutKeyCodes keyCodes_;
    std::optional<SelectionSignature> lastSelectionSignature_;
    std::optional<Delivered> lastDelivered_;
    std::optional<LastWrite> lastWrite_;
    std::optional<PendingDeletion> pendingDeletion_;
    std::shared_ptr<void> activationObservation_;
    std::unique_ptr<InputSourceObserver> inputSourceObserver_;
    std::unique_ptr<InputSourceObserver> layoutsObserver_;
};

}  // namespace tekstush
