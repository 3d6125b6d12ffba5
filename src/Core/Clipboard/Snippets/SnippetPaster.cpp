/*
 * Turns a snippet template into pasted text in up to three stages: expand() collects the input
 * values, render() gathers the clipboard and the selection, and a callback from the entry point
 * pastes the result. The two public entry points share this chain and differ in that callback and
 * in what a cancelled form leads to. The form and the selection probe answer later, so the
 * callbacks hold the paster weakly, and one destroyed meanwhile pastes nothing. The form is
 * created on first need and kept in `input_`.
 */
#include "Core/Clipboard/Snippets/SnippetPaster.h"

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Text.h"
#include "Core/Selection/SelectionReader.h"
#include "Platform/Workspace.h"

#include <algorithm>

namespace tekstush {

namespace {

// render() asks this first, so the clipboard is read and the selection probed only for a template
// that uses them.
bool usesToken(const SnippetTemplate& snippet, SnippetTemplate::Token::Kind kind) {
    return std::ranges::any_of(snippet.segments(), [kind](const SnippetTemplate::Segment& segment) {
        const auto* token = std::get_if<SnippetTemplate::Token>(&segment);
        return token && token->kind == kind;
    });
}

// The space that ended the abbreviation comes back, unless the text already ends in white space.
std::u16string trailingSpace(const SnippetExpansion& expansion, std::u16string_view text) {
    if (!expansion.followedBySpace) return {};
    if (!text.empty()) {
        std::size_t last = text.size() - 1;
        // A low surrogate is the second half of a pair, so the index steps back to decode the
        // whole character.
        if (last > 0 && text[last] >= 0xDC00 && text[last] < 0xE000) --last;
        if (isWhitespace(codePointAt(text, last), WhitespaceSet::whitespacesAndNewlines)) return {};
    }
    return u" ";
}

}  // namespace

std::shared_ptr<SnippetPaster> SnippetPaster::make(Dependencies dependencies) {
    return std::shared_ptr<SnippetPaster>(new SnippetPaster(std::move(dependencies)));
}

bool SnippetPaster::pasteTemplate(const ClipboardItem& item, double delay, bool fromHotKey) {
    const auto snippet = SnippetTemplate::parse(item.text);
    if (!snippet) return false;
    std::weak_ptr<SnippetPaster> weak = weak_from_this();
    // Copied because the callback may run after this call has returned, when the `item` reference
    // may no longer be valid.
    const UUID id = item.id;
    // The empty last argument makes a cancelled form do nothing: unlike in pasteSnippet(), no
    // typed text has to be put back.
    expand(*snippet, item.title, delay, fromHotKey,
           [weak, id](const SnippetTemplate::Rendered& rendered, double pasteDelay, bool pasteFromHotKey) {
               auto self = weak.lock();
               if (!self) return;
               if (self->d_.markPasted) self->d_.markPasted(id);
               self->d_.paste(rendered.text, self->keyCodes(), pasteDelay, pasteFromHotKey,
                              static_cast<int>(rendered.caretOffsetFromEnd));
           },
           {});
    return true;
}

void SnippetPaster::pasteSnippet(const SnippetExpansion& expansion, double delay) {
    // A missing check counts as permission not given.
    if (!d_.accessibilityTrusted || !d_.accessibilityTrusted()) {
        if (d_.beep) d_.beep();
        return;
    }
    // Read once here, so the paste and the restore both use the codes from before any form
    // appeared.
    const ShortcutKeyCodes codes = keyCodes();
    const auto snippet = SnippetTemplate::parse(expansion.replacement);
    if (!snippet) {
        d_.paste(expansion.prefix + expansion.replacement + expansion.suffix +
                     trailingSpace(expansion, expansion.replacement),
                 codes, delay, false, 0);
        return;
    }
    std::weak_ptr<SnippetPaster> weak = weak_from_this();
    auto paste = [weak, codes, expansion](const SnippetTemplate::Rendered& rendered, double pasteDelay, bool) {
        auto self = weak.lock();
        if (!self) return;
        // Judged on the rendered text, since a token's value may itself end in white space. The
        // caret offset then grows by the tail: an offset of 3 with a suffix of one character and a
        // space becomes 5.
        const std::u16string tail = expansion.suffix + trailingSpace(expansion, rendered.text);
        // A cursor token at the very end leaves the caret after the suffix and the space.
        const int caret =
            rendered.caretOffsetFromEnd >= 1 ? static_cast<int>(rendered.caretOffsetFromEnd + tail.size()) : 0;
        self->d_.paste(expansion.prefix + rendered.text + tail, codes, pasteDelay, false, caret);
    };
    // The abbreviation is already erased when the form opens, so cancelling pastes it back as
    // typed, with its space.
    auto restore = [weak, codes, expansion] {
        auto self = weak.lock();
        if (!self) return;
        self->d_.paste(expansion.typed + (expansion.followedBySpace ? u" " : u""), codes, afterInputDelay, false, 0);
    };
    expand(*snippet, u"Заготовка «" + expansion.typed + u"»", delay, false, std::move(paste), std::move(restore));
}

void SnippetPaster::expand(const SnippetTemplate& snippet, const std::optional<std::u16string>& title, double delay,
                           bool fromHotKey, RenderedPaste paste, std::function<void()> onCancel) {
    const auto names = snippet.inputNames();
    if (names.empty()) {
        render(snippet, {}, delay, fromHotKey, std::move(paste));
        return;
    }
    if (!input_ && d_.makeInput) input_ = d_.makeInput();
    // Without a form the values cannot be asked for, so this is treated like a cancelled one.
    if (!input_) {
        if (onCancel) onCancel();
        return;
    }
    std::weak_ptr<SnippetPaster> weak = weak_from_this();
    // The snippet is captured by value because the answer can come after the caller's reference
    // has ended.
    input_->ask(names, title,
                [weak, snippet, paste = std::move(paste),
                 onCancel = std::move(onCancel)](std::optional<SnippetInputAsking::Values> values) {
                    auto self = weak.lock();
                    if (!self) return;
                    if (!values) {
                        if (onCancel) onCancel();
                        return;
                    }
                    // The form held the keyboard, so the caller's delay and hot key flag give way
                    // to the fixed wait for the focus to return.
                    self->render(snippet, std::move(*values), afterInputDelay, false, paste);
                });
}

void SnippetPaster::render(const SnippetTemplate& snippet, SnippetInputAsking::Values inputs, double delay,
                           bool fromHotKey, RenderedPaste paste) {
    std::optional<std::u16string> clipboard;
    // Taken before the selection probe starts, so a copy made during the probe does not change the
    // text.
    if (usesToken(snippet, SnippetTemplate::Token::Kind::clipboard) && d_.clipboardText) clipboard = d_.clipboardText();
    std::weak_ptr<SnippetPaster> weak = weak_from_this();
    auto finish = [weak, snippet, inputs = std::move(inputs), clipboard, delay, fromHotKey,
                   paste = std::move(paste)](std::optional<std::u16string> selection) {
        auto self = weak.lock();
        if (!self) return;
        SnippetTemplate::Context context;
        // The date is read last, after any form and probe, so it is close to the moment of
        // pasting.
        context.date = self->d_.clock->now();
        context.timeZone = self->d_.timeZone;
        context.clipboard = clipboard;
        context.selection = std::move(selection);
        context.inputs = inputs;
        paste(snippet.render(context), delay, fromHotKey);
    };
    if (!usesToken(snippet, SnippetTemplate::Token::Kind::selection) || !d_.workspace) {
        finish(std::nullopt);
        return;
    }
    const auto front = d_.workspace->frontmostApplication();
    // With no application in front, or this one, there is no foreign selection to read; the
    // template is still rendered, without one.
    if (!front || d_.workspace->isOwnProcess(front->processIdentifier)) {
        finish(std::nullopt);
        return;
    }
    std::optional<LiveSelection> live = d_.liveSelection ? d_.liveSelection() : std::nullopt;
    // A selection delivered by another application is stale here and must not end up in the text.
    if (live && live->pid != front->processIdentifier) live.reset();
    FocusProbe::run(*d_.workspace, d_.accessibility, d_.secureInput, live, d_.probeQueue, d_.main,
                    [finish = std::move(finish)](std::optional<FocusProbe> probe) {
                        std::optional<std::u16string> selection;
                        // A non-empty selection from the probe's snapshot wins, and the live text
                        // is the fallback. A failed probe still ends in finish(), so the paste
                        // goes ahead without a selection.
                        if (probe && probe->snapshot.selectedText && !probe->snapshot.selectedText->empty())
                            selection = probe->snapshot.selectedText;
                        else if (probe && probe->liveSelectionText)
                            selection = probe->liveSelectionText;
                        finish(std::move(selection));
                    });
}

}  // namespace tekstush
