/*
 * Replaces a snippet's abbreviation at its word end in two steps: a retype that only deletes the
 * typed characters, then a paste 0.05 later. At a line break the deletion goes back in the word
 * end; at a space it goes out through the session from here. While a held Space is being decided,
 * the paste stays a cancellable task until its outcome is known.
 */
#include "Core/Typing/Control/SnippetHandler.h"

#include "Core/Autocorrect/AutocorrectSettings.h"
#include "Core/Autocorrect/TextReplacements.h"
#include "Core/Autocorrect/WordCorrectorStages.h"
#include "Core/Clipboard/Snippets/SnippetPaster.h"
#include "Core/Foundation/Log.h"
#include "Core/Typing/Control/TypingSession.h"

namespace tekstush {

bool SnippetHandler::decideWordEnd(WordEnd& end) {
    if (!s_.passesGate(autocorrects)) return false;
    const auto layout = s_.trackedLayout();
    if (!layout) return false;
    const auto expansion =
        WordCorrector::snippet(end.ended.word, end.atSpace, *layout, autocorrectRules(s_.settings()));
    if (!expansion) return false;
    if (!end.atSpace) {
        if (const auto& snippets = s_.dependencies().snippets) snippets->pasteSnippet(*expansion, 0.05);
        s_.onceRetyped([] { Log::autocorrect.info("Expanded a snippet replacement before a line break"); });
        end.retype = Retype{int(expansion->deleteCount), {}, 0, 0, false};
        end.learned = true;
        return true;
    }
    // Only a space gets here. The result is true even when typing went on and nothing was
    // expanded.
    if (s_.stillCurrent())
        expand(*expansion);
    else
        Log::autocorrect.debug("Snippet skipped: typing continued");
    return true;
}

void SnippetHandler::expand(const SnippetExpansion& expansion) {
    // The abbreviation left in place: no paste beside it.
    const bool deleted = s_.retype(Retype{int(expansion.deleteCount), {}, 0, 0, false});
    // The tracked keys no longer match the text, so tracking restarts, even when the deletion
    // could not go out.
    s_.resetTyping();
    const auto& snippets = s_.dependencies().snippets;
    if (!deleted || !snippets) return;
    if (!s_.isDecidingHeldSpace()) {
        snippets->pasteSnippet(expansion, 0.05);
        return;
    }
    // The held Space may yet go on unchanged (a key came meanwhile): the paste waits to hear of that.
    const std::weak_ptr<TypingSession> weak = s_.weak_from_this();
    // The task does the waiting itself, hence the 0 passed to the paste.
    heldPaste_ = s_.dependencies().tap.mainQueue->postAfter(0.05, [weak, expansion] {
        auto self = weak.lock();
        auto* handler = self ? self->handler<SnippetHandler>() : nullptr;
        if (!handler) return;
        // Forgotten before pasting, so a later outcome cannot cancel a task that has already run.
        handler->heldPaste_.reset();
        self->dependencies().snippets->pasteSnippet(expansion, 0);
    });
    s_.onceRetyped([] { Log::autocorrect.info("Expanded a snippet replacement"); });
}

void SnippetHandler::retyped(bool wentOut) {
    if (!wentOut && heldPaste_) s_.dependencies().tap.mainQueue->cancel(*std::exchange(heldPaste_, std::nullopt));
}

}  // namespace tekstush
