#pragma once
// The paste cycler as the clipboard controller drives it. Main thread only.

#include "Core/Clipboard/Cycler/CyclerSource.h"
#include "Core/Foundation/Geometry.h"

#include <functional>
#include <optional>
#include <vector>

namespace tekstush {

class PasteCycling {
public:
    virtual ~PasteCycling() = default;
    virtual bool isActive() const = 0;
    // The user let go before the sources came: the paste waits for them.
    virtual bool isCommitted() const = 0;
    // Starts a cycle, ending a running one without a paste; `onPaste` gets the chosen item.
    virtual void begin(const CyclerTrigger& trigger, std::function<void(const ClipboardItem&)> onPaste) = 0;
    // The cycle's sources and the caret (top-left origin), once; ignored when no cycle runs.
    virtual void setSources(std::vector<CyclerSource> sources, std::optional<Rect> caret) = 0;
    // The row `by` steps further (negative: back).
    virtual void step(int by) = 0;
    // The trackpad's position: a source counted from the history, wrapping, and a row in it.
    virtual void place(int source, int row) = 0;
    // The user let go: pastes the selected item now, or as soon as the sources come.
    virtual void commit() = 0;
    // Ends the cycle without a paste; safe at any time.
    virtual void end() = 0;
};

}  // namespace tekstush
