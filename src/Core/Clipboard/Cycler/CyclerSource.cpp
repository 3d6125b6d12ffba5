/*
 * Builds the cycler's list of tabs and keeps a position in it. Until a list is loaded, steps and
 * switches simply add up as raw numbers. Loading drops the empty sources and folds those numbers
 * into range, and every later move works against the loaded list, so a lookup finds an item. A
 * lookup with nothing loaded gives null.
 */
#include "Core/Clipboard/Cycler/CyclerSource.h"

#include "Core/History/ItemVisuals.h"

#include <algorithm>

namespace tekstush {

int wrapIndex(int v, int n) {
    if (n <= 0) return 0;
    // In C++ the remainder takes the sign of `v`: -6 % 4 is -2, which the next line turns into 2.
    const int r = v % n;
    return r < 0 ? r + n : r;
}

std::vector<CyclerSource> CyclerSource::all(std::vector<ClipboardItem> historyCandidates,
                                            const ClipboardHistory& history) {
    std::vector<CyclerSource> sources;
    sources.push_back({{}, u"История", "clock", std::move(historyCandidates)});
    const auto& items = history.items.peek();
    const auto& icons = history.collectionIcons.peek();
    for (const auto& name : history.collections.peek()) {
        std::vector<ClipboardItem> members;
        for (const auto& item : items)
            if (item.collection == name) members.push_back(item);
        sources.push_back({{name},
                           name,
                           std::string(CollectionIcon::symbol(icons, name)),
                           ClipboardHistory::inCollectionOrder(std::move(members))});
    }
    return sources;
}

bool CyclerSelection::load(std::vector<CyclerSource> given) {
    // Comes before any index is used, so positions count only sources with items: with an empty
    // second source, source 1 means the third one given.
    std::erase_if(given, [](const CyclerSource& source) { return source.items.empty(); });
    if (given.empty()) {
        sources.reset();
        return false;
    }
    sources = std::move(given);
    // A placement wins over counted steps and stops at the end instead of wrapping: among 5 items
    // row 7 becomes 4, while 7 steps land on 2.
    if (placement) {
        apply(*placement, *sources);
    } else {
        // The source is folded first, because the row's range depends on which source it picks.
        sourceIndex = wrapIndex(sourceIndex, static_cast<int>(sources->size()));
        index = wrapIndex(index, static_cast<int>((*sources)[sourceIndex].items.size()));
    }
    return true;
}

void CyclerSelection::apply(Placement at, const std::vector<CyclerSource>& list) {
    if (list.empty()) return;
    sourceIndex = wrapIndex(at.source, static_cast<int>(list.size()));
    const int count = static_cast<int>(list[sourceIndex].items.size());
    // The inner max keeps the upper bound from falling below 0 for a source without items, which
    // std::clamp does not allow.
    index = std::clamp(at.row, 0, std::max(0, count - 1));
}

void CyclerSelection::advance(int step) {
    index += step;
    if (const auto* source = currentSource()) index = wrapIndex(index, static_cast<int>(source->items.size()));
}

void CyclerSelection::switchSource(int step) {
    if (!sources) {
        sourceIndex += step;
        index = 0;
        return;
    }
    // With a single source there is nowhere to go, and the row keeps its place.
    if (sources->size() < 2) return;
    sourceIndex = wrapIndex(sourceIndex + step, static_cast<int>(sources->size()));
    index = 0;
}

const CyclerSource* CyclerSelection::currentSource() const {
    if (!sources || sourceIndex < 0 || sourceIndex >= static_cast<int>(sources->size())) return nullptr;
    return &(*sources)[sourceIndex];
}

// The pointer leads into `sources`, so it holds only until the selection is loaded again or reset.
const ClipboardItem* CyclerSelection::selectedItem() const {
    const auto* source = currentSource();
    if (!source || index < 0 || index >= static_cast<int>(source->items.size())) return nullptr;
    return &source->items[index];
}

}  // namespace tekstush
