#pragma once
// Suggestions while typing: the bar follows every key, and Tab or Alt+1 to Alt+3 while it shows, or a
// click on it, types the rest of one; the word an accepted suggestion completed is only learned at its
// word end, never corrected.

#include "Core/Typing/Control/TypingHandler.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tekstush {

class TypingSession;
struct SuggestionContext;

class SuggestionHandler final : public TypingHandler {
public:
    explicit SuggestionHandler(TypingSession& session);

    std::optional<Retype> decideKey(const TypingEvent& event) override;
    bool decideWordEnd(WordEnd& end) override;
    void keyTracked(const TrackedKey& key) override;
    void reset() override;
    void afterKey(std::uint64_t sequence) override;

    const std::optional<std::vector<TypedKey>>& acceptedWord() const { return acceptedWord_; }

private:
    std::optional<std::vector<KeyStroke>> typeAccepted(std::size_t index);
    void acceptByClick(std::size_t index);
    std::optional<SuggestionContext> context();
    void update();

    TypingSession& s_;
    std::optional<std::vector<TypedKey>> acceptedWord_;  // completed by the last accepted suggestion
    std::uint64_t latestKey_ = 0;                        // the newest key the suggestions are to follow
    bool updateDue_ = false;                             // their update for it waits on the main queue
};

}  // namespace tekstush
