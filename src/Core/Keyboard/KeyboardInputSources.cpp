/*
 * Keeps the key tables of the enabled layouts and picks among them by use. The tables are made on
 * first need or handed in through useLayouts, and stay until forgetLayouts drops them. Separately,
 * a short list of source ids, latest first, steers bestLayout, which preferredPair uses to find a
 * partner for the current layout. A successful select updates that list.
 */
#include "Core/Keyboard/KeyboardInputSources.h"

#include "Core/Foundation/Log.h"
#include "Platform/KeyboardLayout.h"

#include <algorithm>

namespace tekstush {
namespace {

constexpr std::size_t recentLimit = 8;

}  // namespace

KeyboardInputSources::KeyboardInputSources(std::shared_ptr<KeyboardLayout> keyboard) : keyboard_(std::move(keyboard)) {}

const std::vector<std::string>& KeyboardInputSources::standardSourceIDs() {
    // XKB's own names: its plain "ru" is the layout of Windows keyboards.
    static const std::vector<std::string> ids = {"us", "ru(winkeys)", "ru"};
    return ids;
}

// A source for which makeLayout gives no map is skipped, so the result can be shorter than the
// source list, or empty.
std::vector<KeyboardLayoutMap> KeyboardInputSources::makeLayouts(KeyboardLayout& keyboard) {
    std::vector<KeyboardLayoutMap> entries;
    for (const KeyboardSource& source : keyboard.sources()) {
        if (source.kind != KeyboardSource::Kind::keyboardLayout) continue;
        if (auto layout = makeLayout(keyboard, source)) entries.push_back(std::move(*layout));
    }
    return entries;
}

const std::vector<KeyboardLayoutMap>& KeyboardInputSources::layouts() {
    if (!entries_) entries_ = makeLayouts(*keyboard_);
    return *entries_;
}

void KeyboardInputSources::useLayouts(std::vector<KeyboardLayoutMap> layouts, std::uint64_t generation) {
    // Tables begun at generation 3 are dropped if forgetLayouts has since raised it to 4. Tables
    // already present win as well, so references handed out by layouts() are not invalidated here.
    if (entries_ || generation != generation_) return;
    entries_ = std::move(layouts);
}

std::optional<KeyboardLayoutMap> KeyboardInputSources::layout(const std::string& sourceID) {
    for (const auto& layout : layouts())
        if (layout.sourceID() == sourceID) return layout;
    return std::nullopt;
}

// Tries the recently used ids, then the standard ones, then the first candidate in the system's
// order. The pointers refer into entries_, which stays put during the call; the result is a copy.
std::optional<KeyboardLayoutMap> KeyboardInputSources::bestLayout(LayoutLanguage language) {
    std::vector<const KeyboardLayoutMap*> candidates;
    for (const auto& layout : layouts())
        if (layout.language() == language) candidates.push_back(&layout);
    const auto withID = [&](const std::string& id) -> const KeyboardLayoutMap* {
        for (const auto* candidate : candidates)
            if (candidate->sourceID() == id) return candidate;
        return nullptr;
    };
    // Recent ids may belong to the other language or to a source no longer enabled; withID looks
    // among the candidates alone, so such ids are passed over.
    for (const auto& id : recentSourceIDs_)
        if (const auto* found = withID(id)) return *found;
    for (const auto& id : standardSourceIDs())
        if (const auto* found = withID(id)) return *found;
    if (candidates.empty()) return std::nullopt;
    return *candidates.front();
}

std::vector<KeyboardLayoutMap> KeyboardInputSources::preferredPair() {
    std::vector<KeyboardLayoutMap> pair;
    const auto current = keyboard_->currentSourceID();
    // A current source without a table here, such as one in a third language, takes the path
    // below. On either path the result has fewer than two layouts when a language has none.
    if (const auto layout = current ? this->layout(*current) : std::nullopt) {
        pair.push_back(*layout);
        if (auto other = bestLayout(otherLanguage(layout->language()))) pair.push_back(std::move(*other));
        return pair;
    }
    for (LayoutLanguage language : allLayoutLanguages)
        if (auto best = bestLayout(language)) pair.push_back(std::move(*best));
    return pair;
}

void KeyboardInputSources::noteCurrentSource() {
    const auto current = keyboard_->currentSourceID();
    if (!current) return;
    // Removing the id first keeps the list free of duplicates, so it grows by at most one and a
    // single pop_back restores the limit.
    std::erase(recentSourceIDs_, *current);
    recentSourceIDs_.insert(recentSourceIDs_.begin(), *current);
    if (recentSourceIDs_.size() > recentLimit) recentSourceIDs_.pop_back();
}

bool KeyboardInputSources::select(const KeyboardLayoutMap& layout) {
    // Refuses a layout whose source is no longer listed, before the platform is asked to switch.
    if (!this->layout(layout.sourceID())) return false;
    if (!keyboard_->select(layout.sourceID())) {
        Log::layout.error("Selecting a keyboard layout failed");
        return false;
    }
    noteCurrentSource();
    return true;
}

}  // namespace tekstush
