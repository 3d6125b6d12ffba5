#pragma once
// Snippet expansion: a snippet's abbreviation at its word end is deleted and the snippet pasted in its
// place.

#include "Core/Foundation/Queue.h"
#include "Core/Typing/Control/TypingHandler.h"

#include <optional>

namespace tekstush {

class TypingSession;
struct SnippetExpansion;

class SnippetHandler final : public TypingHandler {
public:
    explicit SnippetHandler(TypingSession& session) : s_(session) {}

    bool decideWordEnd(WordEnd& end) override;
    void retyped(bool wentOut) override;

private:
    void expand(const SnippetExpansion& expansion);

    TypingSession& s_;
    std::optional<TaskID> heldPaste_;  // a snippet's paste after a held Space's retype
};

}  // namespace tekstush
