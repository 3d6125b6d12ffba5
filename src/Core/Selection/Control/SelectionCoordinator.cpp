/*
 * Ties each mouse gesture to a generation number and lets a read take effect only while that
 * number is current. A press raises it, the release builds a request that carries it, the reader
 * queue produces the result, and deliver drops the result on the main queue if the number has
 * moved on. What passes is recorded, written to the clipboard, watched for deletion and shown, in
 * that order, because the watch compares the clipboard's change count with the last write.
 * Callbacks hold the coordinator weakly, so it must belong to a shared_ptr before it is wired.
 */
#include "Core/Selection/Control/SelectionCoordinator.h"

#include "Core/Foundation/Log.h"
#include "Core/Selection/CursorInspector.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

namespace tekstush {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// An empty string becomes none, so the exclusion checks and the reader need not treat "" as a real
// identifier or folder.
std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

PasteboardPayload pasteboardPayload(const ClipboardPayload& payload) {
    return std::visit(
        [](const auto& value) -> PasteboardPayload {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ClipboardPayload::Text>) {
                return {PasteboardPayload::Text{value.text}};
            } else if constexpr (std::is_same_v<T, ClipboardPayload::Image>) {
                // The history stores images as files; the payload carries their URL.
                std::string path = value.fileURL;
                constexpr std::string_view scheme = "file://";
                if (path.starts_with(scheme)) path.erase(0, scheme.size());
                return {PasteboardPayload::Image{path, value.pixelCount}};
            } else if constexpr (std::is_same_v<T, ClipboardPayload::Files>) {
                return {PasteboardPayload::Files{value.fileURLs}};
            } else {
                return {PasteboardPayload::FormattedText{value.plain, value.rtf, value.html}};
            }
        },
        payload.value);
}

}  // namespace

// Construction takes two steps because weak_from_this yields nothing inside the constructor: the
// shared_ptr must own the object before wire hands out weak references. The constructor is
// private, so make_shared could not call it.
std::shared_ptr<SelectionCoordinator> SelectionCoordinator::make(Dependencies dependencies) {
    std::shared_ptr<SelectionCoordinator> coordinator(new SelectionCoordinator(std::move(dependencies)));
    coordinator->wire();
    return coordinator;
}

SelectionCoordinator::SelectionCoordinator(Dependencies dependencies) : d_(std::move(dependencies)) {
    tap_ = std::make_unique<MouseEventTap>(*d_.eventTaps);
    // Both key taps ask the same question; the first gets a copy and the second takes the
    // original.
    auto granted = d_.inputMonitoringGranted ? d_.inputMonitoringGranted : [] { return true; };
    keyTap_ = std::make_shared<KeyboardEventTap>(*d_.eventTaps, d_.mainQueue, granted);
    popupKeyTap_ = std::make_shared<KeyboardEventTap>(*d_.eventTaps, d_.mainQueue, std::move(granted));
}

SelectionCoordinator::~SelectionCoordinator() {
    // The taps call back through weak references; closing them here keeps stray events away.
    if (tap_->isRunning()) tap_->stop();
    keyTap_->stop();
    popupKeyTap_->stop();
}

void SelectionCoordinator::wire() {
    // The popup, the taps and the clipboard keep these callbacks while the coordinator owns them
    // through d_ and its members. Capturing a strong pointer would close a cycle, and the
    // destructor would not run.
    std::weak_ptr<SelectionCoordinator> weak = weak_from_this();
    PopupCallbacks& actions = d_.popup->actions();
    actions.onCopy = [weak](const ClipboardPayload& payload) {
        if (auto self = weak.lock()) self->copyFromPopup(payload);
    };
    actions.onPaste = [weak](const std::u16string& selection) {
        if (auto self = weak.lock()) self->d_.clipboard->pasteLatest(selection);
    };
    actions.onReplace = [weak](const ClipboardPayload& payload) {
        if (auto self = weak.lock()) self->d_.clipboard->replaceSelection(payload, false);
    };
    actions.onDownloadTranslation = [weak](const TranslationPair& pair) {
        auto self = weak.lock();
        // Looked up at the moment of the call, so a handler set after wiring is still used.
        if (self && self->onDownloadTranslation) self->onDownloadTranslation(pair);
    };

    tap_->onEvent = [weak](const MouseEventInfo& event) {
        if (auto self = weak.lock()) self->handle(event);
    };
    keyTap_->onKeyDown = [weak](std::uint16_t keyCode) {
        if (auto self = weak.lock()) self->handleKeyDown(keyCode);
    };
    // A key typed, or the selection changed from the keyboard, leaves the panel acting on a selection
    // that is no longer there; Escape is such a key too. The key itself goes on to the application.
    popupKeyTap_->onKeyDown = [weak](std::uint16_t) {
        if (auto self = weak.lock()) self->d_.popup->hide();
    };

    // The observers below report changes only, so the codes for the layout already in use have to
    // be resolved once here.
    keyCodes_ = ShortcutKeyCodes::resolveForCurrentLayout(*d_.keyboardLayout);
    observeSystem();

    d_.clipboard->setSelectionContext(std::weak_ptr<SelectionContextProviding>(shared_from_this()));
    d_.clipboard->setWriteToSystemClipboard([weak](const ClipboardPayload& payload) {
        if (auto self = weak.lock()) self->copy(payload);
    });
}

void SelectionCoordinator::observeSystem() {
    std::weak_ptr<SelectionCoordinator> weak = weak_from_this();
    // Another application coming to the front hides the popup, whose selection belongs to the
    // application before it. The returned observation is kept in a member for the coordinator's
    // lifetime.
    activationObservation_ = d_.workspace->observeActivation([weak](const std::optional<RunningApplication>&) {
        if (auto self = weak.lock()) self->d_.popup->hide();
    });
    // Without a notification source the key codes stay as wire resolved them.
    if (d_.inputSources) {
        const auto resolve = [weak] {
            if (auto self = weak.lock())
                self->keyCodes_ = ShortcutKeyCodes::resolveForCurrentLayout(*self->d_.keyboardLayout);
        };
        inputSourceObserver_ = std::make_unique<InputSourceObserver>(
            *d_.inputSources, InputSourceNotification::selectedKeyboardInputSourceChanged, resolve);
        // A new keymap may change what the current layout's keys type without selecting another.
        layoutsObserver_ = std::make_unique<InputSourceObserver>(
            *d_.inputSources, InputSourceNotification::enabledKeyboardInputSourcesChanged, resolve);
    }
}

// MARK: Tap upkeep

void SelectionCoordinator::refresh(bool restart) {
    // With trust, a restart first tears everything down, and a tap that is not enabled is then
    // started. Without trust a running tap is stopped, whatever `restart` says.
    if (d_.state->isAccessibilityTrusted.peek()) {
        if (restart) stop();
        if (!tap_->isEnabled()) tap_->start();
    } else if (tap_->isRunning()) {
        stop();
    }
    // Published from the tap itself after the attempt, so a start that failed shows as not
    // running, and the false that stop sets during a restart is replaced.
    d_.state->isEventTapRunning.set(tap_->isEnabled());
}

void SelectionCoordinator::stop() {
    tap_->stop();
    stopDeletionWatch();
    d_.popup->hide();
    d_.state->isEventTapRunning.set(false);
}

// MARK: Mouse events

void SelectionCoordinator::advanceGeneration() {
    // The reader gets a copy of the number through an atomic store because it works on another
    // queue. Relaxed order is enough, as no other data is handed over with the number; the
    // decisive check is the one in deliver, on the main thread.
    generation_ += 1;
    d_.reader->latestGeneration.store(generation_, std::memory_order_relaxed);
}

void SelectionCoordinator::handle(const MouseEventInfo& event) {
    switch (event.kind) {
        case MouseEventInfo::Kind::leftDown:
            advanceGeneration();
            stopDeletionWatch();
            mouseDownLocation_ = event.location;
            // Only the gesture's first press: by a later press of a multi-click the application may
            // already have claimed the primary selection for it.
            if (event.clickCount <= 1) primaryChangeCountAtPress_ = d_.reader->primaryChangeCount();
            // Kept until the release, which is ignored when either end of the gesture lies in an
            // own window. It must be set before prepareAccessibilityForGesture, which tests it
            // too.
            mouseDownInsideOwnWindow_ = ownWindowContains(event.location);
            hidePopupUnlessHit(event.location);
            prepareAccessibilityForGesture();
            break;
        case MouseEventInfo::Kind::leftUp:
            handleMouseUp(event);
            break;
        case MouseEventInfo::Kind::otherDown:
            d_.popup->hide();
            break;
        case MouseEventInfo::Kind::scroll:
            hidePopupUnlessHit(event.location);
            break;
    }
}

void SelectionCoordinator::hidePopupUnlessHit(Point location) {
    if (!d_.popup->isHit(location)) d_.popup->hide();
}

bool SelectionCoordinator::ownWindowContains(Point location) const {
    return d_.ownWindowContains && d_.ownWindowContains(location);
}

// Runs at the press so that the preparation gets a head start on the read, which is scheduled only
// at the release. The work goes to its own queue and does not hold up the mouse event.
void SelectionCoordinator::prepareAccessibilityForGesture() {
    if (!d_.settings->isEnabled.peek() || mouseDownInsideOwnWindow_) return;
    auto front = d_.workspace->frontmostApplication();
    if (!front || d_.workspace->isOwnProcess(front->processIdentifier)) return;
    std::weak_ptr<SelectionReader> reader = d_.reader;
    d_.accessibilityQueue->post([reader, pid = front->processIdentifier, folder = nonEmpty(front->executableFolder)] {
        if (auto strong = reader.lock()) strong->prepareAccessibility(pid, folder);
    });
}

void SelectionCoordinator::handleMouseUp(const MouseEventInfo& event) {
    // Takes the press out, so it serves one release only. A release with no press before it is
    // classified without a start point, and the request then uses the release point for both ends.
    const std::optional<Point> down = std::exchange(mouseDownLocation_, std::nullopt);
    const AppSettings& settings = *d_.settings;

    if (mouseDownInsideOwnWindow_ || ownWindowContains(event.location)) return;
    if (!settings.isEnabled.peek()) return;

    auto trigger = classifySelectionGesture(event.location, down, event.clickCount, event.flags);
    if (!trigger) {
        // A release that selects nothing ends the memory of the last selection. Otherwise dragging
        // over the same text after a plain click would look like a repeated read in deliver and be
        // dropped.
        lastSelectionSignature_.reset();
        return;
    }

    auto front = d_.workspace->frontmostApplication();
    if (!front || d_.workspace->isOwnProcess(front->processIdentifier)) return;
    const std::optional<std::string> bundleID = nonEmpty(front->bundleIdentifier);
    if (bundleID && contains(settings.excludedBundleIDs.peek(), *bundleID)) return;

    const bool popupAllowed =
        settings.showPopup.peek() && !(bundleID && contains(settings.popupExcludedBundleIDs.peek(), *bundleID));
    // With both kinds of copy off and no popup allowed, a result would have no use, so the other
    // application is not asked for its selection.
    if (!settings.copyOnDragSelection.peek() && !settings.copyOnDoubleClick.peek() && !popupAllowed) return;

    SelectionRequest request;
    request.generation = generation_;
    request.pid = front->processIdentifier;
    request.bundleID = bundleID;
    request.isTerminal = front->isTerminal || (bundleID && SelectionReader::isTerminal(*bundleID));
    request.executableFolder = nonEmpty(front->executableFolder);
    request.trigger = *trigger;
    request.mouseDown = down.value_or(event.location);
    request.mouseUp = event.location;
    request.cursorWasIBeam = d_.cursor && CursorInspector::isIBeam(*d_.cursor);
    request.primaryChangeCountAtPress = primaryChangeCountAtPress_;
    // A copy of the codes travels with the request, so a layout change while the read is on its
    // way does not alter it on the reader queue.
    request.options.keyCodes = keyCodes_;

    const double interval = d_.doubleClickInterval ? d_.doubleClickInterval() : 0.5;
    std::weak_ptr<SelectionCoordinator> weak = weak_from_this();
    // The read may be put off, so it is given the request's number and a way to ask for the
    // current one. Once the coordinator is gone the answer is 0, which no request made after a
    // press carries, and the read callback does nothing either.
    scheduleSelectionRead(
        *d_.mainQueue, *trigger, event.clickCount, interval, request.generation,
        [weak] {
            auto self = weak.lock();
            return self ? self->generation_ : 0;
        },
        [weak, request] {
            if (auto self = weak.lock()) self->read(request);
        });
}

// MARK: Reading and delivery

void SelectionCoordinator::read(const SelectionRequest& request) {
    std::weak_ptr<SelectionCoordinator> weak = weak_from_this();
    std::weak_ptr<SelectionReader> reader = d_.reader;
    std::weak_ptr<TaskQueue> main = d_.mainQueue;
    // What the clipboard holds is another application's to give, in its own time: never asked for on
    // the main queue.
    const AppSettings& settings = *d_.settings;
    // Settings are looked at here, on the main thread, and only the outcome goes to the reader
    // queue. A snapshot is of use only if the automatic copy will overwrite the clipboard and a
    // deletion may bring it back.
    const bool keepsClipboard = settings.autoCopyToSystemClipboard.peek() && settings.forgetDeletedSelection.peek();
    // Goes from the main queue to the reader queue and back. Coordinator, reader and main queue
    // are held weakly, so a job still waiting at shutdown ends quietly. The snapshot is taken
    // before deliver is posted, and so before the automatic copy replaces what it records.
    d_.readerQueue->post([weak, reader, main, request, keepsClipboard, pasteboard = d_.pasteboard] {
        auto strongReader = reader.lock();
        if (!strongReader) return;
        auto result = strongReader->read(request);
        std::optional<PasteboardSnapshot> before;
        // Only for taking the copy back later: an owner too slow to give it leaves nothing to take back.
        if (result && keepsClipboard) before = pasteboard->snapshot(PasteboardService::snapshotSeconds);
        if (auto queue = main.lock()) {
            queue->post([weak, result = std::move(result), request, before = std::move(before)]() mutable {
                if (auto self = weak.lock()) self->deliver(result, request, std::move(before));
            });
        }
    });
}

// Used for the automatic copy alone; copies the user asks for are written without a marker.
std::optional<PasteboardService::Marker> SelectionCoordinator::automaticMarker() const {
    if (d_.settings->markAsTransient.peek()) return PasteboardService::Marker::autoGenerated;
    return std::nullopt;
}

void SelectionCoordinator::deliver(const std::optional<SelectionResult>& result, const SelectionRequest& request,
                                   std::optional<PasteboardSnapshot> before) {
    // A press, an invalidation or recognised screen text may have come since the request: if it
    // carries 4 and generation_ is now 5, the result is dropped.
    if (request.generation != generation_) return;
    if (!result) return;

    SelectionSignature signature{request.pid, result->text, result->rangeLocation, result->rangeLength};
    // A drag that finds the same text at the same range in the same process has not made a new
    // selection, so it is neither copied nor offered again. Results of other gestures, or read in
    // another way than through accessibility, go through even when equal.
    const bool readAgain = lastSelectionSignature_ == signature &&
                           result->source == SelectionResult::Source::accessibility &&
                           request.trigger.kind == SelectionTrigger::Kind::drag;
    if (readAgain) return;

    lastSelectionSignature_ = signature;
    lastDelivered_ = Delivered{request.generation, LiveSelection{request.pid, result->text}};

    const AppSettings& settings = *d_.settings;
    const bool copies =
        request.trigger.isDragFamily() ? settings.copyOnDragSelection.peek() : settings.copyOnDoubleClick.peek();
    bool marksCopy = false;
    if (copies && !d_.clipboard->isIgnoredContent(result->text)) {
        std::optional<RunningApplication> application;
        // Looked up by the request's process, not by what is frontmost now, since the user may
        // have switched applications during the read. If the process has quit, the source is built
        // from none.
        for (const auto& running : d_.workspace->runningApplications()) {
            if (running.processIdentifier == request.pid) application = running;
        }
        auto recorded = d_.clipboard->history().recordCopy(result->text, ClipboardItem::Origin::selection,
                                                           ClipboardSource::from(application));
        // Kept only for a copy the deletion watch may take back.
        if (!recorded || !settings.forgetDeletedSelection.peek()) before.reset();
        // Must come before watchForDeletion, which recognises the automatic copy by comparing the
        // clipboard's change count with lastWrite_. Without an automatic copy the clipboard is
        // untouched and the snapshot has no purpose.
        if (settings.autoCopyToSystemClipboard.peek())
            writeToPasteboard(result->text, automaticMarker());
        else
            before.reset();
        if (recorded) watchForDeletion(*result, request, *recorded, std::move(before));
        // Set even when the history returned no record; only a filtered text or a switched-off
        // copy leaves the mark out.
        marksCopy = true;
    }

    const bool popupExcluded = request.bundleID && contains(settings.popupExcludedBundleIDs.peek(), *request.bundleID);
    if (settings.showPopup.peek() && !popupExcluded) {
        const bool shown = d_.popup->show(PopupContext{result->text, result->isEditable, request.pid, keyCodes_,
                                                       request.bundleID, request.isTerminal},
                                          result->bounds, request.mouseUp, marksCopy, PopupPresentation::regular,
                                          [tap = std::weak_ptr(popupKeyTap_)] {
                                              if (auto strong = tap.lock()) strong->stop();
                                          });
        // Listens only while a panel is up: started after show reports success, and stopped by the
        // callback handed to show. That callback holds the tap, not the coordinator.
        if (shown) popupKeyTap_->start();
    }
}

void SelectionCoordinator::writeToPasteboard(const std::u16string& text,
                                             std::optional<PasteboardService::Marker> marker) {
    // Skips a write when the clipboard still holds this very text. If "abc" was written at count
    // 12, a second "abc" at 12 does nothing, but once another copy has moved the count to 13 it is
    // written again.
    if (lastWrite_ && lastWrite_->text == text && d_.pasteboard->changeCount() == lastWrite_->changeCount) return;
    const std::int64_t count = d_.pasteboard->write(PasteboardPayload{PasteboardPayload::Text{text}}, marker);
    lastWrite_ = LastWrite{text, count};
    Log::pasteboard.debug("Copied {} characters", text.size());
}

// MARK: Deletion

void SelectionCoordinator::watchForDeletion(const SelectionResult& result, const SelectionRequest& request,
                                            const RecordedCopy& copy, std::optional<PasteboardSnapshot> before) {
    const AppSettings& settings = *d_.settings;
    if (!settings.forgetDeletedSelection.peek()) return;
    const std::int64_t changeCount = d_.pasteboard->changeCount();
    // Equal counts mean that nothing has been written since our own last write, so the clipboard
    // holds the copy just made. Only then is the snapshot kept for restoring.
    const bool inSystemPasteboard =
        settings.autoCopyToSystemClipboard.peek() && lastWrite_ && lastWrite_->changeCount == changeCount;
    PendingDeletion pending{request.generation, copy, changeCount, inSystemPasteboard,
                            inSystemPasteboard ? std::move(before) : std::nullopt};

    std::weak_ptr<SelectionCoordinator> weak = weak_from_this();
    auto onDeletion = [weak](std::uint64_t generation) {
        if (auto self = weak.lock()) self->handleDeletion(generation);
    };

    // A selection read by copying goes to a watch that first waits for its field to appear, and
    // the key tap runs alongside it to tell Delete from other keys. It is tried only for processes
    // whose web contents the reader wakes.
    if (result.source == SelectionResult::Source::copyFallback) {
        if (!d_.reader->wakesWebContents(request.pid)) return;
        pendingDeletion_ = std::move(pending);
        d_.deletionWatcher->startWhenFieldAppears(PendingFieldWatch{request.generation, request.pid, result.text},
                                                  onDeletion);
        keyTap_->start();
        return;
    }
    // The direct watch needs an editable field, a non-empty range and the field's character count.
    // If one is missing, the copy simply stays in the history.
    if (!result.isEditable || !result.rangeLocation || !result.rangeLength || *result.rangeLength <= 0 ||
        !result.characterCount) {
        return;
    }
    // Set before the watcher starts: handleDeletion and stopDeletionWatch both return at once
    // while nothing is pending, so a deletion reported early would be lost.
    pendingDeletion_ = std::move(pending);
    d_.deletionWatcher->start(DeletionWatch{request.generation, request.pid, *result.rangeLocation, *result.rangeLength,
                                            *result.characterCount},
                              onDeletion);
}

void SelectionCoordinator::handleKeyDown(std::uint16_t keyCode) {
    if (!pendingDeletion_) return;
    if (keyCode == deleteKeyCode || keyCode == forwardDeleteKeyCode) {
        // The key alone does not take the copy back. The watch stays armed, and the copy is undone
        // only when the watcher calls handleDeletion.
        d_.deletionWatcher->deleteKeyPressed();
    } else {
        stopDeletionWatch();
    }
}

void SelectionCoordinator::stopDeletionWatch() {
    // The pending deletion doubles as the flag that a watch is running, which makes repeated calls
    // harmless and lets every new gesture call this without checking.
    if (!pendingDeletion_) return;
    pendingDeletion_.reset();
    d_.deletionWatcher->stop();
    keyTap_->stop();
}

void SelectionCoordinator::handleDeletion(std::uint64_t generation) {
    if (!pendingDeletion_) return;
    // The first test turns away a late report from an earlier watch, the second one for a gesture
    // that a newer press or an invalidation has replaced.
    if (generation != pendingDeletion_->generation || generation != generation_) return;
    // Moved out first, because stopDeletionWatch clears the member and the copy and snapshot are
    // still needed below.
    PendingDeletion pending = std::move(*pendingDeletion_);
    stopDeletionWatch();

    const AppSettings& settings = *d_.settings;
    if (!settings.isEnabled.peek() || !settings.forgetDeletedSelection.peek()) return;
    const std::int64_t now = d_.pasteboard->changeCount();
    // A change since the copy that was not one of our own borrowings means the user copied something else.
    if (now != pending.changeCount && d_.pasteboard->watermark() < now) return;
    // If the history has nothing to undo, the popup and the clipboard are left as they are.
    if (!d_.clipboard->undoSelectionCopy(pending.copy)) return;

    // Both memories go with the copy: liveSelection must not report deleted text, and selecting
    // the same words again must count as new.
    lastDelivered_.reset();
    lastSelectionSignature_.reset();
    d_.popup->hide();
    if (pending.isInSystemPasteboard && pending.before) restoreSystemClipboard(*pending.before);
}

void SelectionCoordinator::restoreSystemClipboard(const PasteboardSnapshot& before) {
    // The clipboard is about to hold something else, so the remembered text must not let
    // writeToPasteboard skip a later write.
    lastWrite_.reset();
    // Not the history's newest item: system copies may go unrecorded or be filtered, so the history
    // need not know what the clipboard held. Put back exactly that, as a borrowing of our own that the
    // clipboard monitor leaves alone.
    d_.pasteboard->beginSuppression();
    d_.pasteboard->restore(before);
    // The count is read after the restore, so that the suppression covers the changes the restore
    // itself made.
    d_.pasteboard->endSuppression(d_.pasteboard->changeCount());
}

// MARK: Copies

void SelectionCoordinator::writeOtherPayload(const ClipboardPayload& payload) {
    if (d_.copyPayload) {
        d_.copyPayload(payload);
    } else {
        d_.pasteboard->write(pasteboardPayload(payload), std::nullopt);
    }
}

void SelectionCoordinator::copy(const ClipboardPayload& payload) {
    if (auto* text = std::get_if<ClipboardPayload::Text>(&payload.value)) {
        writeToPasteboard(text->text, std::nullopt);
        return;
    }
    // The other payload may be written later, off the main thread, while the change count still
    // matches the old text. Without this reset, copying that text again in the meantime would be
    // skipped.
    lastWrite_.reset();
    writeOtherPayload(payload);
}

// Formatted text enters the history as its plain form but reaches the clipboard whole. Images and
// files are copied without being recorded here.
void SelectionCoordinator::copyFromPopup(const ClipboardPayload& payload) {
    if (auto* text = std::get_if<ClipboardPayload::Text>(&payload.value)) {
        d_.clipboard->recordExplicitCopy(text->text, std::nullopt);
    } else if (auto* formatted = std::get_if<FormattedText>(&payload.value)) {
        d_.clipboard->recordExplicitCopy(formatted->plain, std::nullopt);
    }
    copy(payload);
}

// MARK: Selection context

std::optional<LiveSelection> SelectionCoordinator::liveSelection() const {
    // A delivered selection counts as live only within its own generation: the next press makes
    // this none until a new result is delivered.
    if (lastDelivered_ && lastDelivered_->generation == generation_) return lastDelivered_->selection;
    return std::nullopt;
}

// Raising the generation is what cancels a read already under way, since deliver will find its
// number out of date. The mouse tap keeps running.
void SelectionCoordinator::invalidateSelection() {
    advanceGeneration();
    stopDeletionWatch();
    d_.popup->hide();
}

// MARK: Explicit requests

void SelectionCoordinator::copyRecognizedText(const RecognizedScreenText& recognized,
                                              std::function<void()> onPanelHidden) {
    const auto& text = recognized.text;
    const auto& region = recognized.region;
    d_.clipboard->recordExplicitCopy(text, recognized.source);
    writeToPasteboard(text, std::nullopt);
    if (!d_.settings->showPopup.peek()) {
        if (onPanelHidden) onPanelHidden();
        return;
    }
    // Retires any mouse selection still being read, so that its result cannot come in over this
    // panel, and makes liveSelection report none.
    advanceGeneration();
    stopDeletionWatch();
    lastDelivered_.reset();
    // The middle of the region's top edge: x 100 and width 40 give 120.
    const Point top{region.x + region.width / 2, region.minY()};
    // The context names this program's own process and is not editable, as there is no selection
    // in another application to replace. The popup key tap is not started, so typing does not
    // close this panel.
    d_.popup->show(PopupContext{text, false, d_.workspace->ownProcessIdentifier(), keyCodes_}, region, top, false,
                   PopupPresentation::staysOpen, std::move(onPanelHidden));
}

void SelectionCoordinator::previewPopup() {
    Point pointer;
    if (d_.screens) {
        // The pointer comes in panel space; the popup takes the top-left one.
        const Point location = d_.screens->pointerLocation();
        const auto screens = d_.screens->screens();
        // The first screen's top edge is the origin of the flipped axis: with its maxY at 900, a
        // pointer at y 700 lands at 200. Without a screens service the pointer stays at Point's
        // default.
        const double primaryTop = screens.empty() ? 0 : screens.front().frame.maxY();
        pointer = {location.x, primaryTop - location.y};
    }
    const AppSettings& settings = *d_.settings;
    // The copy mark follows the settings to show how a real selection would look; nothing is
    // recorded or written to the clipboard here.
    d_.popup->show(PopupContext{u"Hello, world", false, d_.workspace->ownProcessIdentifier(), keyCodes_}, std::nullopt,
                   pointer, settings.copyOnDragSelection.peek() || settings.copyOnDoubleClick.peek(),
                   PopupPresentation::regular, {});
}

}  // namespace tekstush
