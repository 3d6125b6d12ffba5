#pragma once
// The clipboard controller as the application delegate drives it, with the paste cycler and the history
// window it owns. Main thread only.

#include "Core/HotKeys/Values/HotKey.h"

#include <functional>

namespace tekstush {

class ClipboardControl {
public:
    virtual ~ClipboardControl() = default;
    virtual void setOpenSettings(std::function<void()> openSettings) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;     // ends the cycler, stops the timers, saves the history at once
    virtual void saveNow() = 0;  // saves the history at once and goes on
    virtual void pasteImmediately(bool fromHotKey) = 0;
    virtual void cycle(const HotKey& hotKey) = 0;
    virtual bool isCyclerActive() const = 0;
    virtual void endCycler() = 0;
    virtual void beginTrackpadCycler() = 0;
    virtual void placeCycler(int source, int row) = 0;
    virtual void commitCycler() = 0;
    virtual bool isHistoryVisible() const = 0;
    virtual void showHistory() = 0;
    virtual void hideHistory() = 0;
};

}  // namespace tekstush
