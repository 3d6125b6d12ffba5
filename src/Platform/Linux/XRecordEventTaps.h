#pragma once
// Event taps on X: the RECORD extension hears every key, button, scroll and motion as the server
// processes it, with its position, whoever receives it and whatever grabs are active. An active tap
// holds its keys and buttons with synchronous passive grabs on the shared connection and, once its
// callback decides, replays the event to its window or lets it go. Every tap hears one recording, and the
// shared connection's reader thread (never the main thread) takes the held presses, so a held event is
// always answered: after `holdTimeout` without a decision (a key, before half the session's key repeat
// delay) it is passed on and the tap reports itself disabled by time-out. A key the server repeated behind
// its own release while its press waited too long (the process stood still) is let go afterwards. The server
// hands a press it replays from a grab on in the first group: a key held for another group that types another
// character there than in the group of the moment is not held while that group is on; one held for it is told to
// the owner as passing on as another character (`InputEvent::passesAsAnother`). The taps take part in the typing
// protocol (`XTypingProtocol`): they tell our poster's keys from the user's.

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/ThreadSafety.h"
#include "Platform/EventTap.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace tekstush {

class XConnection;
class XTypingProtocol;

class XRecordEventTaps final : public EventTaps {
public:
    struct Config {
        std::chrono::milliseconds holdTimeout{500};
        // The session's double-click interval and distance, for click counts.
        std::chrono::milliseconds doubleClickInterval{400};
        int doubleClickDistance = 5;
    };

    // Callbacks of taps without a thread name run on `mainQueue`.
    XRecordEventTaps(std::shared_ptr<XTypingProtocol> typing, std::shared_ptr<TaskQueue> mainQueue);
    XRecordEventTaps(std::shared_ptr<XTypingProtocol> typing, std::shared_ptr<TaskQueue> mainQueue, Config config);
    ~XRecordEventTaps() override;

    std::unique_ptr<EventTap> create(const EventTapOptions& options, Callback callback) override;

    // The recording the live taps share; it ends with the last of them.
    class Recorder;

private:
    std::shared_ptr<XTypingProtocol> typing_;
    std::shared_ptr<XConnection> x_;
    std::shared_ptr<TaskQueue> mainQueue_;
    Config config_;
    Mutex mutex_;
    std::weak_ptr<Recorder> recorder_ GUARDED_BY(mutex_);
};

}  // namespace tekstush
