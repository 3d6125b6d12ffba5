#pragma once
// Event taps on X: the RECORD extension hears every key, button, scroll and motion as the server
// processes it, with its position, whoever receives it and whatever grabs are active. An active tap
// holds its keys and buttons with synchronous passive grabs and, once its callback decides, replays the
// event to its window or lets it go. Each tap reads on connections and a thread of its own, so a held
// event is always answered: after `holdTimeout` without a decision it is passed on and the tap reports
// itself disabled by time-out.

#include "Core/Foundation/Queue.h"
#include "Platform/EventTap.h"

#include <chrono>
#include <memory>

namespace tekstush {

class XRecordEventTaps final : public EventTaps {
public:
    struct Config {
        std::chrono::milliseconds holdTimeout{500};
        // The session's double-click interval and distance, for click counts.
        std::chrono::milliseconds doubleClickInterval{400};
        int doubleClickDistance = 5;
    };

    // Callbacks of taps without a thread name run on `mainQueue`.
    explicit XRecordEventTaps(std::shared_ptr<TaskQueue> mainQueue);
    XRecordEventTaps(std::shared_ptr<TaskQueue> mainQueue, Config config);

    std::unique_ptr<EventTap> create(const EventTapOptions& options, Callback callback) override;

private:
    std::shared_ptr<TaskQueue> mainQueue_;
    Config config_;
};

}  // namespace tekstush
