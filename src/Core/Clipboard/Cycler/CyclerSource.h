#pragma once
// The paste cycler's tabs (the history and each collection with items), its position among them, and
// what started a cycle.

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/ClipboardItem.h"
#include "Core/HotKeys/Values/HotKey.h"

#include <optional>
#include <string>
#include <vector>

namespace tekstush {

struct CyclerSource {
    struct Kind {
        std::optional<std::u16string> collection;  // none: the history
        bool isHistory() const { return !collection; }
        bool operator==(const Kind&) const = default;
    };

    Kind kind;
    std::u16string title;     // on its tab
    std::string systemImage;  // its tab's symbol
    std::vector<ClipboardItem> items;

    // The history with the given candidates (already limited), then every collection in the history's
    // order with its items oldest first; sources without items stay in the list.
    static std::vector<CyclerSource> all(std::vector<ClipboardItem> historyCandidates, const ClipboardHistory& history);

    bool operator==(const CyclerSource&) const = default;
};

// The running cycle's sources and position. Once `sources` is present the list is not empty, every
// source in it has items, and both indices are in range.
struct CyclerSelection {
    struct Placement {
        int source = 0;
        int row = 0;
        bool operator==(const Placement&) const = default;
    };

    std::optional<std::vector<CyclerSource>> sources;
    int sourceIndex = 0;
    int index = 0;
    std::optional<Placement> placement;  // the trackpad's last position

    // Keeps the sources with items; false, and no sources, when none has any. Steps, switches and a
    // placement made before the sources came are folded into range.
    bool load(std::vector<CyclerSource> given);
    // Sources wrap around; rows stop at the first and the last item.
    void apply(Placement at, const std::vector<CyclerSource>& list);
    void advance(int step);
    void switchSource(int step);

    const CyclerSource* currentSource() const;
    const ClipboardItem* selectedItem() const;

    bool operator==(const CyclerSelection&) const = default;
};

// What started a cycle: the cycler hot key that was pressed, or the trackpad's cycler gesture.
struct CyclerTrigger {
    std::optional<HotKey> hotKey;  // none: the trackpad
    bool isTrackpad() const { return !hotKey; }
    bool operator==(const CyclerTrigger&) const = default;
};

// The remainder of v by n in 0 ..< n: wrap(-1, 4) = 3, wrap(5, 4) = 1.
int wrapIndex(int v, int n);

}  // namespace tekstush
