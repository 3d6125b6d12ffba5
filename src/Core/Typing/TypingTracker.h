#pragma once
// The word being typed and the last two finished words, as layout-independent keys.

#include "Core/Keyboard/KeyboardLayoutMap.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tekstush {

class TypingTracker {
public:
    using Keys = std::vector<TypedKey>;

    static constexpr std::size_t maximumWordKeys = 48;
    static constexpr std::size_t keptFinishedWords = 2;

    // What ending a word gives: nothing when there was no word, else the word with the finished
    // words before it.
    struct SpaceResult {
        Keys word;
        std::optional<Keys> previous;
        std::optional<Keys> earlier;
        bool operator==(const SpaceResult&) const = default;
    };

    Keys word;
    std::vector<Keys> finishedWords;  // oldest first
    bool isWordUntracked = false;

    void type(TypedKey key);
    std::optional<SpaceResult> space();
    // Ends the word and forgets the finished ones: a new line starts a new context.
    std::optional<SpaceResult> lineBreak();
    void backspace();
    void replaceLastFinishedWord(Keys keys);

    static bool isTextKey(std::uint16_t keyCode);

    bool operator==(const TypingTracker&) const = default;

private:
    void reset();
    SpaceResult ended() const;
};

}  // namespace tekstush
