/*
 * Follows typing key by key and, when a word ends, hands it out with up to two finished words
 * before it. Keys build up in the current word until a space moves it into the history, while a
 * line break clears both. Input that can't be followed drops all context through reset().
 */
#include "Core/Typing/TypingTracker.h"

namespace tekstush {

void TypingTracker::reset() {
    word.clear();
    finishedWords.clear();
    isWordUntracked = false;
}

TypingTracker::SpaceResult TypingTracker::ended() const {
    SpaceResult result{word, std::nullopt, std::nullopt};
    const std::size_t n = finishedWords.size();
    if (n >= 1) result.previous = finishedWords[n - 1];
    if (n >= 2) result.earlier = finishedWords[n - 2];
    return result;
}

void TypingTracker::type(TypedKey key) {
    // An overlong word stays ignored until a space, line break or backspace resets the state.
    if (isWordUntracked) return;
    if (word.size() >= maximumWordKeys) {
        // Longer than any word: probably a path, a key or a hash, which no correction should touch.
        reset();
        isWordUntracked = true;
        return;
    }
    word.push_back(key);
}

std::optional<TypingTracker::SpaceResult> TypingTracker::space() {
    // A second space in a row lands here too and forgets the finished words.
    if (word.empty() || isWordUntracked) {
        reset();
        return std::nullopt;
    }
    // Must come before the push, or the word would be its own previous one.
    SpaceResult result = ended();
    finishedWords.push_back(std::move(word));
    if (finishedWords.size() > keptFinishedWords)
        finishedWords.erase(finishedWords.begin(), finishedWords.end() - keptFinishedWords);
    word.clear();
    return result;
}

std::optional<TypingTracker::SpaceResult> TypingTracker::lineBreak() {
    std::optional<SpaceResult> result;
    if (!word.empty() && !isWordUntracked) result = ended();
    reset();
    return result;
}

void TypingTracker::backspace() {
    if (isWordUntracked) {
        reset();
    } else if (!word.empty()) {
        word.pop_back();
    } else if (!finishedWords.empty()) {
        // Deleting the space after a word reopens that word for editing.
        word = std::move(finishedWords.back());
        finishedWords.pop_back();
    }
}

void TypingTracker::replaceLastFinishedWord(Keys keys) {
    // Fits only straight after a space; once another key is typed, the history is dropped instead.
    if (word.empty() && !isWordUntracked && !finishedWords.empty() && !keys.empty())
        finishedWords.back() = std::move(keys);
    else
        reset();
}

bool TypingTracker::isTextKey(std::uint16_t keyCode) {
    switch (keyCode) {
        case 36:  // Return
        case 48:  // Tab
        case 49:  // Space
            return false;
        case 65:
        case 67:
        case 69:
        case 75:
        case 78:  // keypad . * + / -
        case 81:
        case 82:
        case 83:
        case 84:
        case 85:
        case 86:
        case 87:
        case 88:
        case 89:  // keypad = 0-7
        case 91:
        case 92:
        case 93:
        case 94:
        case 95:  // keypad 8 9, yen, underscore, keypad comma
            return true;
        default:
            return keyCode <= 50;
    }
}

}  // namespace tekstush
