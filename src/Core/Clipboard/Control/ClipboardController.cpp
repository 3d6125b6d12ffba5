/*
 * Moves content between the system clipboard, the history and the application in front. Copies
 * reported by the monitor pass the exclusion and content checks in recordSystemCopy and end up in
 * the history. In the other direction the paste commands choose items from the history, often
 * after a probe of the focused place, and hand them to paste, which marks them as pasted once the
 * paste went out. The cycler and the history panel are made on first need and share the stage, so
 * one is put away before the other appears. Callbacks hold the controller weakly, so one that
 * arrives late does nothing.
 */
#include "Core/Clipboard/Control/ClipboardController.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Selection/SelectionReader.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Text/SnippetTemplate.h"
#include "Platform/ModifierKeys.h"

#include <algorithm>
#include <utility>

namespace tekstush {

// The callback is attached here and not in the constructor because a weak pointer to the
// controller exists only once a shared pointer owns it. A strong capture would form a cycle, as
// the controller owns the monitor.
std::shared_ptr<ClipboardController> ClipboardController::create(Dependencies dependencies) {
    auto controller = std::shared_ptr<ClipboardController>(new ClipboardController(std::move(dependencies)));
    controller->monitor_->onCopy = [weak = std::weak_ptr(controller)](
                                       HistoryCandidate candidate, std::int64_t,
                                       const std::optional<RunningApplication>& application) {
        if (auto self = weak.lock()) self->recordSystemCopy(std::move(candidate), application);
    };
    return controller;
}

ClipboardController::ClipboardController(Dependencies dependencies) : d_(std::move(dependencies)) {
    // Without an importer from outside, images go straight to the history's own import.
    if (!d_.importImage)
        d_.importImage = [](ClipboardHistory& history, ClipboardItem::Origin origin,
                            const std::optional<ClipboardSource>& source,
                            std::function<std::optional<std::string>()> readData) {
            history.importImage(origin, source, std::move(readData));
        };
    // The monitor gets the same size limits as the history and the image store, so reading and
    // storing agree on what is too large.
    monitor_ = ClipboardMonitor::create(
        d_.pasteboard, d_.workspace, d_.main, d_.readQueue, d_.clock,
        {.textBytes = ClipboardHistory::maximumTextBytes, .imageBytes = ClipImageStore::maximumDataBytes});
    std::weak_ptr<TaskQueue> main = d_.main;
    auto beep = d_.beep;
    // The service gets a beep that is posted to the main queue, whichever thread the service calls
    // it from. The queue is held weakly, so a beep after shutdown is dropped.
    paster_ = std::make_shared<PasteService>(
        PasteService::Dependencies{d_.pasteboard, d_.keys, d_.accessibility,
                                   d_.workspace ? d_.workspace->ownProcessIdentifier() : 0, d_.pasteQueue, d_.sleep,
                                   [main, beep] {
                                       if (auto queue = main.lock(); queue && beep) queue->post(beep);
                                   },
                                   d_.workspace, d_.primary});
    // The empty filter is a static object, so the shared pointer gets a deleter that does nothing;
    // the default one would delete memory it does not own. applySettings replaces it with a filter
    // built from the presets.
    contentFilter_ = std::shared_ptr<const ContentFilter>(&ContentFilter::empty(), [](const ContentFilter*) {});
}

ClipboardController::~ClipboardController() {
    if (pruneTimer_) d_.main->cancel(*pruneTimer_);
}

// MARK: - Start, stop, settings

void ClipboardController::start() {
    // The missing text is recognized only when the flag was off before, so a second start does not
    // ask for that work again.
    auto& history = *d_.history;
    const bool recognized = std::exchange(history.recognizesText, true);
    if (!recognized) history.recognizeMissingText();
    applySettings();
    observeContinuously<ClipboardController>(
        d_.main, shared_from_this(), [](ClipboardController& self) { self.trackSettings(); },
        [](ClipboardController& self) { self.applySettings(); });
    schedulePrune();
}

// The monitor takes its last look before it is stopped, and the save comes last, so that changes
// made to the history on the way are included in it.
void ClipboardController::stop() {
    monitor_->takeLastLook();
    monitor_->stop();
    endCycler();
    if (pruneTimer_) d_.main->cancel(*pruneTimer_);
    pruneTimer_.reset();
    d_.history->saveNow();
}

// The timer fires once, so the callback arms the next one itself before pruning. An empty
// pruneTimer_ means stop was called: a callback already on its way then returns without starting
// the chain again.
void ClipboardController::schedulePrune() {
    pruneTimer_ = d_.main->postAfter(pruneInterval, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || !self->pruneTimer_) return;
        self->schedulePrune();
        self->d_.history->pruneExpired();
    });
}

// Reads the settings whose change must run applySettings again. The two lists have to match: a
// setting used there but not read here would take effect only when another one changes. The
// excluded applications and the cycler limit are missing on purpose, as they are looked up at each
// use.
void ClipboardController::trackSettings() {
    const auto& settings = *d_.settings;
    settings.recordSystemClipboard.get();
    settings.isEnabled.get();
    settings.historyLimit.get();
    settings.historyRetentionDays.get();
    settings.ignoredContentPresets.get();
}

void ClipboardController::applySettings() {
    const auto& settings = *d_.settings;
    auto& history = *d_.history;
    // A limit of 0 or less becomes 1, so the history is never told to hold nothing.
    history.setLimit(std::max(1, settings.historyLimit.peek()));
    const int days = settings.historyRetentionDays.peek();
    // 30 days become 30 * secondsPerDay, while 0 or a negative number gives nullopt, which means
    // no retention period.
    history.setRetention(days >= 1 ? std::optional(days * secondsPerDay) : std::nullopt);
    const auto& presets = settings.ignoredContentPresets.peek();
    // This method runs for a change of any tracked setting, so the filter is rebuilt only when the
    // presets differ from those applied last. On the first run appliedContentPresets_ is empty and
    // the filter is built regardless.
    if (!appliedContentPresets_ || *appliedContentPresets_ != presets) {
        appliedContentPresets_ = presets;
        contentFilter_ = std::make_shared<const ContentFilter>(std::span<const SensitiveContentPreset>(presets));
    }
    // Both switches must be on for the monitor to run. The explicit copies and the paste commands
    // do not depend on this.
    if (settings.recordSystemClipboard.peek() && settings.isEnabled.peek())
        monitor_->start();
    else
        monitor_->stop();
}

// MARK: - Recording

void ClipboardController::recordSystemCopy(HistoryCandidate candidate,
                                           const std::optional<RunningApplication>& application) {
    // A copy whose application is unknown, or has no bundle identifier, cannot be matched against
    // the list and goes on to be recorded.
    if (application && !application->bundleIdentifier.empty()) {
        const auto& excluded = d_.settings->excludedBundleIDs.peek();
        if (std::find(excluded.begin(), excluded.end(), application->bundleIdentifier) != excluded.end()) {
            Log::clipboard.debug("Skipping a copy from an excluded application: {}", application->bundleIdentifier);
            return;
        }
    }
    const auto source = ClipboardSource::from(application);
    auto& history = *d_.history;
    if (const auto* text = std::get_if<HistoryCandidate::Text>(&candidate.value)) {
        // The content rules are applied to text alone; images and files skip them.
        if (isIgnoredContent(text->text)) return;
        if (history.recordCopy(text->text, ClipboardItem::Origin::systemCopy, source))
            Log::clipboard.debug("Recorded a copied text");
    } else if (auto* image = std::get_if<HistoryCandidate::Image>(&candidate.value)) {
        // The data was read with its change, so it is this copy's; handed over once, never copied.
        auto data = std::make_shared<std::optional<std::string>>(std::move(image->data));
        // A std::function must be copyable, so the bytes sit behind a shared pointer and copies of
        // the callable share them. The first call takes the data out and a later one gets nullopt.
        d_.importImage(history, ClipboardItem::Origin::systemCopy, source,
                       [data]() { return std::exchange(*data, std::nullopt); });
    } else if (const auto* files = std::get_if<HistoryCandidate::Files>(&candidate.value)) {
        history.recordFiles(files->urls, ClipboardItem::Origin::systemCopy, source);
    }
}

// Logs the name of the rule and not the text, which may be a secret.
bool ClipboardController::isIgnoredContent(std::u16string_view text) {
    const auto rule = contentFilter_->match(text);
    if (!rule) return false;
    Log::clipboard.info("Skipping copied text: matches rule {}", utf8(*rule));
    return true;
}

// Copies made through the program obey the same content rules as system copies, but not the list
// of excluded applications. When no source is given, the application in front is taken as the
// source.
void ClipboardController::recordExplicitCopy(std::u16string_view text, const std::optional<ClipboardSource>& source) {
    if (isIgnoredContent(text)) return;
    auto from = source;
    if (!from && d_.workspace) from = ClipboardSource::from(d_.workspace->frontmostApplication());
    d_.history->recordCopy(text, ClipboardItem::Origin::explicit_, from);
}

bool ClipboardController::undoSelectionCopy(const RecordedCopy& copy) {
    const bool changed = d_.history->undo(copy);
    if (changed) Log::clipboard.info("Selection was deleted, removed its copy from history");
    return changed;
}

// MARK: - Paste commands

ShortcutKeyCodes ClipboardController::keyCodes() const {
    // The selection context is not owned here; once it is gone, default key codes are used.
    if (auto context = selectionContext.lock()) return context->keyCodes();
    return {};
}

void ClipboardController::beep() {
    if (d_.beep) d_.beep();
}

// May return null, when there is no factory or the factory gave nothing, so callers must check. A
// failed attempt is not remembered: the next call tries again.
std::shared_ptr<PasteCycling> ClipboardController::cycler() {
    if (!cycler_ && d_.makeCycler) cycler_ = d_.makeCycler();
    return cycler_;
}

// The actions are set once, right after the panel is made, so a panel never becomes visible
// without them.
std::shared_ptr<HistoryWindowing> ClipboardController::historyPanel() {
    if (!historyPanel_ && d_.makeHistoryPanel) {
        historyPanel_ = d_.makeHistoryPanel();
        if (historyPanel_) historyPanel_->setActions(historyPanelActions());
    }
    return historyPanel_;
}

HistoryPanelActions ClipboardController::historyPanelActions() {
    // Wraps an action so that it runs only while the controller lives. The panel belongs to the
    // controller, so strong captures in its actions would keep both alive forever.
    const auto weakly = [weak = weak_from_this()](auto action) {
        return [weak, action](auto&&... arguments) {
            if (auto self = weak.lock()) action(*self, arguments...);
        };
    };
    return {
        .paste = weakly(
            [](ClipboardController& self, const ClipboardPayload& payload, const std::vector<ClipboardItem>& items) {
                // The panel is hidden before the paste is requested, and historyPasteDelay goes
                // with the request, since the keystroke is meant for the application behind the
                // panel.
                self.hidePanel();
                self.paste(payload, items, historyPasteDelay, false);
            }),
        .copy = weakly([](ClipboardController& self, const ClipboardPayload& payload,
                          const std::vector<ClipboardItem>& items) { self.copyFromPanel(payload, items); }),
        // Exactly the given source: the application in front is this program's window.
        .record = weakly(
            [](ClipboardController& self, std::u16string_view text, const std::optional<ClipboardSource>& source) {
                if (!self.isIgnoredContent(text))
                    self.d_.history->recordCopy(text, ClipboardItem::Origin::explicit_, source);
            }),
        .openSettings = weakly([](ClipboardController& self) {
            self.hidePanel();
            if (self.openSettings) self.openSettings();
        }),
        .close = weakly([](ClipboardController& self) { self.hidePanel(); }),
    };
}

void ClipboardController::hidePanel() {
    if (historyPanel_) historyPanel_->hide();
}

// Only a single item is touched in the history; a payload made from several leaves their entries
// as they are.
void ClipboardController::copyFromPanel(const ClipboardPayload& payload, const std::vector<ClipboardItem>& items) {
    hidePanel();
    if (items.size() == 1) d_.history->touch(items.front().id);
    if (writeToSystemClipboard) writeToSystemClipboard(payload);
}

// Neither is made just to be asked, hidden or ended.
bool ClipboardController::isCyclerActive() const {
    return cycler_ && cycler_->isActive();
}

void ClipboardController::cycle(const HotKey& hotKey) {
    // A running cycler takes the press as a step; a new one needs something to show and a clear stage.
    if (isCyclerActive()) {
        cycler_->step(1);
        return;
    }
    if (!prepareCycler()) return;
    // Only a press whose modifiers are still down can be let go of; anything else pastes at once.
    const std::uint64_t required = hotKey.modifiers.rawValue & (HotKeyModifiers::super | HotKeyModifiers::alt |
                                                                HotKeyModifiers::shift | HotKeyModifiers::ctrl);
    const std::uint64_t held = d_.modifierKeys ? d_.modifierKeys->held() : 0;
    // True when no required modifier is missing. With super and shift required and only super
    // held, required & ~held leaves shift, so the item is pasted at once. Without a source of key
    // states held is 0, which gives the same result.
    if (required != 0 && (required & ~held) == 0 && cycler()) {
        startCycler(CyclerTrigger{hotKey});
        return;
    }
    pasteFirstCandidate(true);
}

// Begins the cycler first and fills it afterwards, because the candidates may come only after a
// probe. The trigger also decides whether the final paste counts as coming from a hot key.
void ClipboardController::startCycler(const CyclerTrigger& trigger) {
    auto made = cycler();
    if (!made) return;
    const bool fromHotKey = !trigger.isTrackpad();
    made->begin(trigger, [weak = weak_from_this(), fromHotKey](const ClipboardItem& item) {
        if (auto self = weak.lock()) self->pasteItems({item}, fromHotKey);
    });
    // A limit below 1 is raised to 1, so the cut below cannot empty a list that has candidates.
    const auto limit = static_cast<std::size_t>(std::max(1, d_.settings->cyclerLimit.peek()));
    // Passing true asks for a probe even when the paste stack is empty: the cycler also shows
    // other sources from the history and still needs the caret position.
    resolveCandidates(
        true, [weak = weak_from_this(), limit](std::vector<ClipboardItem> candidates, std::optional<Rect> caret) {
            auto self = weak.lock();
            if (!self || !self->cycler_) return;
            if (candidates.size() > limit) candidates.resize(limit);
            self->cycler_->setSources(CyclerSource::all(std::move(candidates), *self->d_.history), caret);
        });
}

// Looks at the whole history and not just the paste stack, unlike pasteFirstCandidate, so the
// cycler can open on items the stack leaves out. Nothing on screen is disturbed when there is
// nothing to show.
bool ClipboardController::prepareCycler() {
    if (d_.history->items.peek().empty()) {
        beep();
        return false;
    }
    clearStage();
    return true;
}

void ClipboardController::endCycler() {
    if (cycler_) cycler_->end();
}

// There is no key to hold, so the modifier check made in cycle does not apply and the cycler
// starts directly.
void ClipboardController::beginTrackpadCycler() {
    if (!prepareCycler()) return;
    startCycler(CyclerTrigger{});
}

void ClipboardController::placeCycler(int source, int row) {
    if (cycler_) cycler_->place(source, row);
}

void ClipboardController::commitCycler() {
    if (cycler_) cycler_->commit();
}

bool ClipboardController::isHistoryVisible() const {
    return historyPanel_ && historyPanel_->isVisible();
}

// Ends a running cycler first, so the two are not shown together. This call may make the panel,
// while hideHistory only hides one that exists.
void ClipboardController::showHistory() {
    endCycler();
    if (auto made = historyPanel()) made->show();
}

void ClipboardController::hideHistory() {
    endCycler();
    if (historyPanel_) historyPanel_->hide();
}

void ClipboardController::clearStage() {
    if (auto context = selectionContext.lock()) context->invalidateSelection();
    if (historyPanel_) historyPanel_->hide();
}

// Does nothing while the cycler is active, since that session will make its own choice of what to
// paste.
void ClipboardController::pasteImmediately(bool fromHotKey) {
    if (isCyclerActive()) return;
    if (d_.history->historyCount() == 0) {
        beep();
        return;
    }
    clearStage();
    pasteFirstCandidate(fromHotKey);
}

// Returns whether a probe was started. On false the completion is never called and the caller must
// fall back by itself. On true it is called later, or not at all when the probe gives no result or
// the controller is gone.
bool ClipboardController::probeCandidates(
    std::function<void(std::vector<ClipboardItem>, std::optional<Rect>)> completion) {
    if (!d_.workspace || !d_.accessibility) return false;
    const auto front = d_.workspace->frontmostApplication();
    // A window of this program in front is no paste target, so there is nothing to probe.
    if (!front || d_.workspace->isOwnProcess(front->processIdentifier)) return false;
    std::optional<LiveSelection> live;
    if (auto context = selectionContext.lock()) live = context->liveSelection();
    FocusProbe::run(*d_.workspace, d_.accessibility, d_.secureInput, live, d_.probeQueue, d_.main,
                    [weak = weak_from_this(), completion = std::move(completion)](std::optional<FocusProbe> probe) {
                        auto self = weak.lock();
                        if (!self || !probe) return;
                        // Read again: an item recorded while the probe ran counts.
                        auto candidates =
                            PasteStack::candidates(PasteStack::items(self->d_.history->items.peek()),
                                                   probe->snapshot.selectedText, probe->liveSelectionText);
                        completion(std::move(candidates), probe->snapshot.caretBounds);
                    });
    return true;
}

// Pastes the best match for the focused place, or the newest item of the stack when no probe can
// run. An empty candidate list is still passed to pasteItems, which answers it with a beep.
void ClipboardController::pasteFirstCandidate(bool fromHotKey) {
    if (PasteStack::items(d_.history->items.peek()).empty()) {
        beep();
        return;
    }
    const bool probing = probeCandidates(
        [weak = weak_from_this(), fromHotKey](std::vector<ClipboardItem> candidates, std::optional<Rect>) {
            if (auto self = weak.lock())
                self->pasteItems(candidates.empty() ? candidates : std::vector{candidates.front()}, fromHotKey);
        });
    if (probing) return;
    const auto items = PasteStack::items(d_.history->items.peek());
    pasteItems(items.empty() ? items : std::vector{items.front()}, fromHotKey);
}

// The completion may run before this method returns, when there is no probe, or later from the
// probe. Callers must not rely on either order.
void ClipboardController::resolveCandidates(
    bool probingWhenEmpty, std::function<void(std::vector<ClipboardItem>, std::optional<Rect>)> completion) {
    if (PasteStack::items(d_.history->items.peek()).empty() && !probingWhenEmpty) {
        completion({}, std::nullopt);
        return;
    }
    // The completion is needed on both paths. Sharing it keeps it usable for the fallback after
    // the lambda given to probeCandidates has been thrown away.
    auto shared = std::make_shared<decltype(completion)>(std::move(completion));
    if (probeCandidates([shared](std::vector<ClipboardItem> candidates, std::optional<Rect> caret) {
            (*shared)(std::move(candidates), caret);
        }))
        return;
    (*shared)(PasteStack::items(d_.history->items.peek()), std::nullopt);
}

// The caller already knows the selection, so the candidates are worked out without a probe.
void ClipboardController::pasteLatest(const std::u16string& currentSelection) {
    auto candidates =
        PasteStack::candidates(PasteStack::items(d_.history->items.peek()), currentSelection, std::nullopt);
    pasteItems(candidates.empty() ? candidates : std::vector{candidates.front()}, false);
}

// Takes the newest item without comparing it to the selection. The payload is loaded before the
// stage is cleared, so a failure beeps and leaves the panel and the selection alone.
void ClipboardController::pasteNewest(double delay) {
    if (isCyclerActive()) return;
    const auto items = PasteStack::items(d_.history->items.peek());
    const auto payload = items.empty() ? std::nullopt : d_.history->payload(items.front());
    if (!payload) {
        beep();
        return;
    }
    clearStage();
    paste(*payload, {items.front()}, delay, false);
}

// Puts the newest item on the primary selection without sending a keystroke. Returns false,
// without a beep, when the item is an image, cannot be written or the cycler is active.
bool ClipboardController::offerNewestOnPrimary() {
    if (!d_.primary || !d_.state->isAccessibilityTrusted.peek() || isCyclerActive()) return false;
    const auto items = PasteStack::items(d_.history->items.peek());
    const auto payload = items.empty() ? std::nullopt : d_.history->payload(items.front());
    if (!payload || std::holds_alternative<ClipboardPayload::Image>(payload->value) ||
        !PasteService::canWrite(*payload))
        return false;
    // An unchanged count means the write did not happen: with 7 before, a result of 7 returns
    // false and 8 goes on to mark the item as pasted.
    const auto before = d_.primary->changeCount();
    if (d_.primary->write(PasteService::pasteboardPayload(*payload), PasteboardService::Marker::transient) == before)
        return false;
    d_.history->markPasted({items.front().id});
    return true;
}

// The payload comes from the first item alone, while the whole list goes on to be marked as
// pasted.
void ClipboardController::pasteItems(const std::vector<ClipboardItem>& items, bool fromHotKey) {
    const auto payload = items.empty() ? std::nullopt : d_.history->payload(items.front());
    if (!payload) {
        beep();
        return;
    }
    paste(*payload, items, 0, fromHotKey);
}

void ClipboardController::paste(const ClipboardPayload& payload, const std::vector<ClipboardItem>& items, double delay,
                                bool fromHotKey) {
    if (!d_.state->isAccessibilityTrusted.peek()) {
        Log::clipboard.notice("Paste skipped: Accessibility permission is missing");
        beep();
        return;
    }
    // Only a single, manually made text item that parses as a template is offered to
    // pasteTemplate. When that returns false, the text is pasted below as it is.
    if (items.size() == 1 && pasteTemplate) {
        const auto& item = items.front();
        if (item.origin == ClipboardItem::Origin::manual && item.isText() &&
            std::holds_alternative<ClipboardPayload::Text>(payload.value) &&
            SnippetTemplate::parse(std::get<ClipboardPayload::Text>(payload.value).text) &&
            pasteTemplate(item, delay, fromHotKey))
            return;
    }
    // Nothing would reach the clipboard: Ctrl+V would paste whatever it held before.
    if (!PasteService::canWrite(payload)) {
        beep();
        return;
    }
    // The callback carries the identifiers, not the items, and posts the marking to the main queue
    // instead of touching the history from wherever it is called.
    std::vector<UUID> ids;
    ids.reserve(items.size());
    for (const auto& item : items) ids.push_back(item.id);
    // Counted once a paste the target understands went out, not when one was asked for.
    paster_->paste(payload, keyCodes(), delay, fromHotKey, 0,
                   [main = std::weak_ptr(d_.main), history = std::weak_ptr(d_.history), ids = std::move(ids)] {
                       if (auto queue = main.lock())
                           queue->post([history, ids] {
                               if (auto strong = history.lock()) strong->markPasted(ids);
                           });
                   });
}

// Pastes a payload that belongs to no history item, so nothing is marked afterwards.
void ClipboardController::replaceSelection(const ClipboardPayload& payload, bool fromHotKey) {
    if (!d_.state->isAccessibilityTrusted.peek()) {
        beep();
        return;
    }
    paster_->paste(payload, keyCodes(), 0, fromHotKey, 0);
}

}  // namespace tekstush
