#pragma once
// The road of one mouse selection through the real X session, as the program takes it but without
// the popup and the history: the listen-only mouse tap, the gesture, the reader on a queue of its
// own and the deletion watch. Shared by the end-to-end tests and the benchmark.

#include "Core/Selection/MouseEventTap.h"
#include "Core/Selection/SelectionDeletionWatcher.h"
#include "Core/Selection/SelectionReader.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tekstush {

class AtSpiAccessibility;
class EventTaps;
class XcbPasteboard;
class XSecureInput;
class XConnection;
class XTypingProtocol;
class CursorSource;
class Workspace;

class CaptureRig {
public:
    using Instant = std::chrono::steady_clock::time_point;
    struct Delivery {
        SelectionRequest request;
        std::optional<SelectionResult> result;
        Instant pressHeard, releaseHeard, delivered;
    };

    CaptureRig();
    ~CaptureRig();

    // Starts the mouse tap; false when the session refuses it.
    bool start();
    // The next read the rig delivered; none when nothing came within `timeout`.
    std::optional<Delivery> nextDelivery(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Watches the field of a delivered accessibility read the way the program does after a copy, and listens to
    // the field itself to know when the watch has had its say.
    bool watchDeletion(const Delivery& delivery);
    std::vector<std::uint64_t> deletions();
    // How many text changes the watched field has announced.
    int textChanges();
    // Returns once the watched field has announced more than `seen` text changes and the deletion watch has
    // judged them, a deletion it found being in deletions() by then; false when none came within `timeout`.
    bool watchJudged(int seen, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Runs on the main queue and waits for it.
    void onMain(const std::function<void()>& task);

    std::shared_ptr<AtSpiAccessibility> accessibility;
    std::shared_ptr<XcbPasteboard> primary;
    std::shared_ptr<XSecureInput> secureInput;
    std::shared_ptr<SelectionReader> reader;

private:
    void handle(const MouseEventInfo& event);

    std::shared_ptr<SerialQueue> main_, readerQueue_, watchQueue_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<XConnection> x_;
    std::shared_ptr<XTypingProtocol> typing_;
    std::shared_ptr<Workspace> workspace_;
    std::shared_ptr<CursorSource> cursor_;
    std::unique_ptr<EventTaps> taps_;
    std::unique_ptr<MouseEventTap> mouse_;
    std::shared_ptr<SelectionDeletionWatcher> watcher_;

    // Main queue only.
    std::uint64_t generation_ = 0;
    std::optional<Point> pressAt_;
    std::optional<std::int64_t> primaryAtPress_;
    Instant pressHeard_{};

    std::mutex mutex_;
    std::condition_variable delivered_;
    std::vector<Delivery> deliveries_;
    std::size_t taken_ = 0;
    std::vector<std::uint64_t> deletions_;
    std::shared_ptr<void> fieldObservation_;  // main queue only
    int textChanges_ = 0;
};

}  // namespace tekstush
