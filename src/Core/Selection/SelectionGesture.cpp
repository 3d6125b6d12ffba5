/*
 * Names the gesture behind a left release and decides whether its text is read at once or after
 * the double-click interval.
 */
#include "Core/Selection/SelectionGesture.h"

#include "Platform/KeyPoster.h"

#include <cmath>

namespace tekstush {

std::optional<SelectionTrigger> classifySelectionGesture(Point up, std::optional<Point> down, std::int64_t clickCount,
                                                         std::uint64_t flags) {
    // A drag after a double click still extends by words: it stays a multi-click.
    if (clickCount >= 2) return SelectionTrigger::multiClick(clickCount);
    // Travel is measured in a straight line: 3 across and 4 down make exactly 5, a drag, while 3
    // and 3 make about 4.2 and go on to the Shift check.
    if (down && std::hypot(up.x - down->x, up.y - down->y) >= minimumDragDistance) return SelectionTrigger::drag();
    if (flags & KeyEventFlags::shift) return SelectionTrigger::shiftClick();
    return std::nullopt;
}

void scheduleSelectionRead(TaskQueue& main, const SelectionTrigger& trigger, std::int64_t clickCount,
                           double doubleClickInterval, std::uint64_t generationAtRelease,
                           std::function<std::uint64_t()> generation, std::function<void()> read) {
    // Three or more clicks carry a trigger count of 3, so they read at once.
    const bool waits = trigger.kind == SelectionTrigger::Kind::multiClick && trigger.clickCount == 2 && clickCount > 1;
    if (!waits) {
        read();
        return;
    }
    // A zero or negative interval still posts the read, so the generation check applies.
    const double wait = doubleClickInterval > 0 ? doubleClickInterval : 0;
    main.postAfter(wait, [generationAtRelease, generation = std::move(generation), read = std::move(read)] {
        if (generation() == generationAtRelease) read();
    });
}

}  // namespace tekstush
