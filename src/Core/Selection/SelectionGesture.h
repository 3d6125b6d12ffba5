#pragma once
// What a finished left-button gesture selected, when to read it, and the selection the coordinator
// delivered last as the rest of the program sees it.

#include "Core/Foundation/Geometry.h"
#include "Core/Foundation/Queue.h"
#include "Core/System/KeyboardSimulator.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tekstush {

struct SelectionTrigger {
    enum class Kind { multiClick, drag, shiftClick };
    Kind kind = Kind::drag;
    int clickCount = 0;  // multiClick only: 2 or 3

    static SelectionTrigger multiClick(std::int64_t clicks) {
        return {Kind::multiClick, static_cast<int>(clicks >= 3 ? 3 : 2)};
    }
    static SelectionTrigger drag() { return {Kind::drag, 0}; }
    static SelectionTrigger shiftClick() { return {Kind::shiftClick, 0}; }

    // Drags and Shift-clicks share preferences and a read schedule; multi-clicks have their own.
    bool isDragFamily() const { return kind != Kind::multiClick; }

    bool operator==(const SelectionTrigger&) const = default;
};

// Travel from press to release at or beyond which a single click is a drag.
inline constexpr double minimumDragDistance = 5;

// The gesture a left release finishes; none for a plain click, which selects nothing. `down` is the
// remembered press, none when the press was not seen.
std::optional<SelectionTrigger> classifySelectionGesture(Point up, std::optional<Point> down, std::int64_t clickCount,
                                                         std::uint64_t flags);

// Runs `read` for a classified release: at once, except a double click, which waits the double-click
// interval and reads only when no press came meanwhile (`generation()` still answers
// `generationAtRelease`), so that a third click supersedes it.
void scheduleSelectionRead(TaskQueue& main, const SelectionTrigger& trigger, std::int64_t clickCount,
                           double doubleClickInterval, std::uint64_t generationAtRelease,
                           std::function<std::uint64_t()> generation, std::function<void()> read);

struct LiveSelection {
    std::int32_t pid = 0;
    std::u16string text;  // exactly as read
    bool operator==(const LiveSelection&) const = default;
};

// What the selection coordinator offers about its last delivered selection. Main thread.
class SelectionContextProviding {
public:
    virtual ~SelectionContextProviding() = default;
    // None after a left press, a cancellation, recognised screen text shown, or a handled deletion.
    virtual std::optional<LiveSelection> liveSelection() const = 0;
    // Copy, cut and paste in the current keyboard layout.
    virtual ShortcutKeyCodes keyCodes() const = 0;
    // Cancels the current selection: a read under way gives up, the deletion watch stops, the popup hides.
    virtual void invalidateSelection() = 0;
};

// The last delivered selection and whether it still stands; the coordinator's bookkeeping for
// `liveSelection`.
class LiveSelectionSlot {
public:
    void deliver(LiveSelection selection) {
        last_ = std::move(selection);
        withdrawn_ = false;
    }
    // A left press, a cancellation...: the text stays remembered but is no longer live.
    void withdraw() { withdrawn_ = true; }
    std::optional<LiveSelection> live() const { return withdrawn_ ? std::nullopt : last_; }
    const std::optional<LiveSelection>& remembered() const { return last_; }

private:
    std::optional<LiveSelection> last_;
    bool withdrawn_ = false;
};

}  // namespace tekstush
