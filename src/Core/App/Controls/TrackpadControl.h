#pragma once
// The trackpad gestures as the application delegate drives them. Main thread only.

#include "Core/App/AppCommand.h"

#include <functional>

namespace tekstush {

// What a trackpad gesture does to the paste cycler.
struct TrackpadCyclerActions {
    std::function<void()> begin;
    std::function<void(int source, int row)> place;
    std::function<void()> commit;
    std::function<void()> cancel;
};

class TrackpadControl {
public:
    virtual ~TrackpadControl() = default;
    virtual void setPerformCommand(std::function<void(AppCommand)> perform) = 0;
    virtual void setCycler(TrackpadCyclerActions cycler) = 0;
    virtual void start() = 0;
    virtual void refresh() = 0;
    virtual void stop() = 0;
    virtual bool isPreviewing() const = 0;
    virtual void setPreviewing(bool previewing) = 0;  // refreshes
};

}  // namespace tekstush
