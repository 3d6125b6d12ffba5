/*
 * Wires the selection reader, mouse tap and deletion watcher to a live X session and records what
 * they produce for tests to wait on. Mouse events go to a handler that turns a finished gesture
 * into a read request; the read runs on its own queue and its result is stored as a delivery. A
 * test calls start, takes deliveries one by one, and may then watch an editable selection for
 * deletion. The mutex guards the results shared between the queues and the test thread.
 */
#include "Platform/Capture/CaptureRig.h"

#include "Core/Selection/CursorInspector.h"
#include "Core/System/PasteboardService.h"
#include "Platform/Linux/AccessibilityBusFlags.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/EwmhWorkspace.h"
#include "Platform/Linux/XConnection.h"
#include "Platform/Linux/XFixesCursorSource.h"
#include "Platform/Linux/XRecordEventTaps.h"
#include "Platform/Linux/XSecureInput.h"
#include "Platform/Linux/XTestKeyPoster.h"
#include "Platform/Linux/XTypingProtocol.h"
#include "Platform/Linux/XcbPasteboard.h"
#include "Platform/X11/XSession.h"

#include <condition_variable>
#include <future>
#include <thread>

namespace tekstush {

namespace {

constexpr double doubleClickInterval = 0.4;

}  // namespace

CaptureRig::CaptureRig()
    : main_(std::make_shared<SerialQueue>("ru.tekstush.test-main")),
      readerQueue_(std::make_shared<SerialQueue>("ru.tekstush.selection-reader")),
      watchQueue_(std::make_shared<SerialQueue>("ru.tekstush.deletion-watch")),
      clock_(std::make_shared<SystemClock>()),
      x_(XConnection::open()),
      typing_(std::make_shared<XTypingProtocol>(x_)) {
    // Order matters here: the secure input check is built on accessibility, and the reader takes
    // the objects made before it.
    accessibility = std::make_shared<AtSpiAccessibility>(main_);
    primary = std::make_shared<XcbPasteboard>(x_, XcbPasteboard::Selection::primary);
    secureInput = std::make_shared<XSecureInput>(x_, accessibility);
    auto clipboard = std::make_shared<XcbPasteboard>(x_, XcbPasteboard::Selection::clipboard);
    // A local copy lets the lambda below share ownership of the object instead of reaching it
    // through the rig.
    auto secure = secureInput;
    reader = std::make_shared<SelectionReader>(SelectionReader::Dependencies{
        .accessibility = accessibility,
        .clipboard = clipboard,
        .pasteboardService = std::make_shared<PasteboardService>(clipboard),
        .primary = primary,
        .keys = std::make_shared<XTestKeyPoster>(typing_),
        .clock = clock_,
        .secureInputEnabled = [secure] { return secure->isEnabled(); },
        .sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
        .wakeWebContents = [] { AccessibilityBusFlags::switchOn(); },
    });
    workspace_ = std::make_shared<EwmhWorkspace>(x_, main_);
    cursor_ = std::make_shared<XFixesCursorSource>(x_);
    taps_ = std::make_unique<XRecordEventTaps>(typing_, main_);
    watcher_ = SelectionDeletionWatcher::make(accessibility, watchQueue_, main_, clock_);
}

// Taken down on the main queue, where the tap and the field observation were created. The tap goes
// first, so no new gesture is started while the rest is dismantled.
CaptureRig::~CaptureRig() {
    onMain([this] {
        mouse_.reset();
        watcher_->stop();
        fieldObservation_.reset();
    });
}

// Blocks until the task has run, which is why callers may capture locals by reference. Calling it
// from the main queue itself would wait forever, as the posted task could not begin before the
// current one ends.
void CaptureRig::onMain(const std::function<void()>& task) {
    std::promise<void> done;
    main_->post([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

bool CaptureRig::start() {
    bool started = false;
    onMain([&] {
        mouse_ = std::make_unique<MouseEventTap>(*taps_);
        // Set before start, so the first event already finds its handler.
        mouse_->onEvent = [this](const MouseEventInfo& event) { handle(event); };
        started = mouse_->start();
    });
    return started;
}

void CaptureRig::handle(const MouseEventInfo& event) {
    using Kind = MouseEventInfo::Kind;
    const auto now = std::chrono::steady_clock::now();
    if (event.kind == Kind::leftDown) {
        // A new gesture: a read under way gives up, the watch ends.
        reader->latestGeneration = ++generation_;
        pressAt_ = event.location;
        pressHeard_ = now;
        // The later presses of a multi-click may already have claimed the primary selection.
        if (event.clickCount <= 1) primaryAtPress_ = primary->changeCount();
        watcher_->stop();
        return;
    }
    if (event.kind != Kind::leftUp) return;
    const auto trigger = classifySelectionGesture(event.location, pressAt_, event.clickCount, event.flags);
    // Copied before the reset, since the request needs it below. The reset keeps a later release
    // without a press of its own from reusing this position.
    const auto down = pressAt_;
    pressAt_.reset();
    if (!trigger) return;
    const auto front = workspace_->frontmostApplication();
    if (!front) return;
    SelectionRequest request;
    request.generation = generation_;
    request.pid = front->processIdentifier;
    // An empty identifier leaves the field unset instead of storing an empty string.
    if (!front->bundleIdentifier.empty()) request.bundleID = front->bundleIdentifier;
    if (!front->executableFolder.empty()) request.executableFolder = front->executableFolder;
    request.trigger = *trigger;
    request.mouseDown = down.value_or(event.location);
    request.mouseUp = event.location;
    request.cursorWasIBeam = CursorInspector::isIBeam(*cursor_);
    request.primaryChangeCountAtPress = primaryAtPress_;
    // A local copy for the lambda. The member may already belong to a newer press by the time the
    // read finishes.
    const auto pressHeard = pressHeard_;
    scheduleSelectionRead(
        *main_, *trigger, event.clickCount, doubleClickInterval, generation_, [this] { return generation_; },
        [=, this] {
            // Reading on a separate queue keeps the main queue free to hear the next press, which
            // raises the generation and makes this read give up.
            readerQueue_->post([=, this] {
                auto result = reader->read(request);
                // Locked after the read, so a slow read does not hold up the threads asking for
                // results.
                std::lock_guard lock(mutex_);
                deliveries_.push_back({request, std::move(result), pressHeard, now, std::chrono::steady_clock::now()});
                delivered_.notify_all();
            });
        });
}

// Deliveries stay in the list and taken_ marks the next one: with two stored and taken_ at 1, this
// returns the second and moves on to 2. One that arrived before the call is returned at once; a
// timeout leaves the position unchanged.
std::optional<CaptureRig::Delivery> CaptureRig::nextDelivery(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!delivered_.wait_for(lock, timeout, [&] { return deliveries_.size() > taken_; })) return std::nullopt;
    return deliveries_[taken_++];
}

// Needs an editable result read through accessibility, with a known location, a length above zero
// and a character count; otherwise it returns false without starting anything. True means the
// rig's own observation of the focused field is in place as well.
bool CaptureRig::watchDeletion(const Delivery& delivery) {
    const auto& r = delivery.result;
    if (!r || r->source != SelectionResult::Source::accessibility || !r->isEditable || !r->rangeLocation ||
        !r->rangeLength || *r->rangeLength <= 0 || !r->characterCount)
        return false;
    DeletionWatch watch{delivery.request.generation, delivery.request.pid, *r->rangeLocation, *r->rangeLength,
                        *r->characterCount};
    bool listening = false;
    onMain([&] {
        watcher_->start(watch, [this](std::uint64_t generation) {
            std::lock_guard lock(mutex_);
            deletions_.push_back(generation);
        });
        // The rig's own reads may take as long as a loaded machine makes them: they are no part of what is tested.
        const auto app = accessibility->application(watch.pid, 5);
        const auto field = app ? accessibility->focusedElement(*app) : std::nullopt;
        fieldObservation_ = field ? accessibility->observe(*field,
                                                           [this](AXNotification notification) {
                                                               if (notification != AXNotification::valueChanged) return;
                                                               std::lock_guard lock(mutex_);
                                                               // Counts on across watches and is not reset, so
                                                               // callers compare it with an earlier value.
                                                               ++textChanges_;
                                                           })
                                  : nullptr;
        listening = fieldObservation_ != nullptr;
    });
    return listening;
}

int CaptureRig::textChanges() {
    std::lock_guard lock(mutex_);
    return textChanges_;
}

// Pass the textChanges value taken before the edit: with 2 seen, it goes on once the count reaches
// 3. False means no change came in time. True means the watch has had time to judge, not that it
// found a deletion; deletions tells that.
bool CaptureRig::watchJudged(int seen, std::chrono::milliseconds timeout) {
    if (!testing::eventually([&] { return textChanges() > seen; }, timeout)) return false;
    // The watch heard the same announcements on the main queue, each judged on its own queue a moment later; a
    // report goes back to the main queue.
    onMain([] {});
    std::promise<void> judged;
    // Posted with the same delay after the main queue has been drained, so it falls due after the
    // judgements already waiting there. The empty task that follows lets their reports arrive.
    watchQueue_->postAfter(SelectionDeletionWatcher::evaluationDelay, [&] { judged.set_value(); });
    judged.get_future().wait();
    onMain([] {});
    return true;
}

std::vector<std::uint64_t> CaptureRig::deletions() {
    std::lock_guard lock(mutex_);
    return deletions_;
}

}  // namespace tekstush
