#pragma once
// The English and Russian keyboard layouts the user enabled, with their key tables: which of them
// the user used last, the best layout of a language, and switching the current one. Main thread.

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class KeyboardLayout;

class KeyboardInputSources {
public:
    explicit KeyboardInputSources(std::shared_ptr<KeyboardLayout> keyboard);

    // The key tables of the usable sources, in the system's order (listed on first use).
    const std::vector<KeyboardLayoutMap>& layouts();
    // The same tables made from `keyboard` on any thread it may be asked on: listing them reads every key of
    // every source, too long for a decision to wait for.
    static std::vector<KeyboardLayoutMap> makeLayouts(KeyboardLayout& keyboard);
    // Takes tables made elsewhere from the sources as they were at `generation`, unless they were listed
    // since or have changed.
    void useLayouts(std::vector<KeyboardLayoutMap> layouts, std::uint64_t generation);
    bool hasLayouts() const { return entries_.has_value(); }
    // Counts the times the enabled sources changed.
    std::uint64_t generation() const { return generation_; }
    std::optional<KeyboardLayoutMap> layout(const std::string& sourceID);
    // The current source's layout, then the best layout of the other language; without a current
    // English or Russian source, the best English layout, then the best Russian one.
    std::vector<KeyboardLayoutMap> preferredPair();
    // Moves the current source to the front of the recently used ones.
    void noteCurrentSource();
    bool select(const KeyboardLayoutMap& layout);
    // The enabled sources changed: they are listed again on next use.
    void forgetLayouts() {
        entries_.reset();
        ++generation_;
    }

    const std::vector<std::string>& recentSourceIDs() const { return recentSourceIDs_; }
    std::optional<KeyboardLayoutMap> bestLayout(LayoutLanguage language);

    // Tried in this order when no source of a language was used yet.
    static const std::vector<std::string>& standardSourceIDs();

private:
    std::shared_ptr<KeyboardLayout> keyboard_;
    std::optional<std::vector<KeyboardLayoutMap>> entries_;
    std::vector<std::string> recentSourceIDs_;
    std::uint64_t generation_ = 0;
};

}  // namespace tekstush
