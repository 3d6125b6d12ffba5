#pragma once
// Learning: the words typed by hand, each as it reads once its word end is done, go to the suggestions'
// vocabulary with whether they continue a run of words; a line break or a word lost ends the run.

#include "Core/Typing/Control/TypingHandler.h"

namespace tekstush {

class TypingSession;

class LearningHandler final : public TypingHandler {
public:
    explicit LearningHandler(TypingSession& session) : s_(session) {}

    void wordEnded(const WordEnd& end) override;
    void keyTracked(const TrackedKey& key) override;
    void reset() override { emptyRun(); }

private:
    // The last word of `text`.
    void learnWord(const std::u16string& text, bool continuesRun);
    // After a word end at a Space: the last finished word, as the tracked layout reads it.
    void learnFinishedWord();
    void noteTypedByHand();
    void emptyRun();

    TypingSession& s_;
};

}  // namespace tekstush
