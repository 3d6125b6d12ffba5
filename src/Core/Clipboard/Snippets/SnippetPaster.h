#pragma once
// Pastes text made from a snippet template: a hand-made history item whose text holds tokens, or the
// snippet the typing pipeline found for a typed abbreviation. Asks for the template's input fields
// first, then reads the clipboard and the selection the template uses, renders it at that moment and
// pastes it with the caret put back on the cursor token.

#include "Core/Autocorrect/TextReplacements.h"
#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/Selection/SelectionGesture.h"
#include "Core/System/KeyboardSimulator.h"
#include "Core/Text/SnippetTemplate.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class Accessibility;
class Workspace;

// The snippet input panel, as far as pasting needs it.
class SnippetInputAsking {
public:
    using Values = std::map<std::u16string, std::u16string>;
    virtual ~SnippetInputAsking() = default;
    // Asks for a value of each name; completes with none on Esc, when the panel loses the focus, or
    // when a newer request replaces this one. Main queue.
    virtual void ask(const std::vector<std::u16string>& names, const std::optional<std::u16string>& title,
                     std::function<void(std::optional<Values>)> completion) = 0;
};

class SnippetPaster : public std::enable_shared_from_this<SnippetPaster> {
public:
    using Paste = std::function<void(const std::u16string& text, ShortcutKeyCodes keyCodes, double delay,
                                     bool fromHotKey, int caretOffsetFromEnd)>;
    struct Dependencies {
        Paste paste;  // through the paste service
        std::function<void(const UUID& item)> markPasted;
        std::function<ShortcutKeyCodes()> keyCodes;                    // of the current layout
        std::function<std::optional<LiveSelection>()> liveSelection;   // the selection last delivered
        std::function<std::optional<std::u16string>()> clipboardText;  // plain text only, none for files
        std::function<bool()> accessibilityTrusted;
        std::function<bool()> secureInput;
        std::function<void()> beep;
        std::function<std::shared_ptr<SnippetInputAsking>()> makeInput;  // made on first use
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<Accessibility> accessibility;
        std::shared_ptr<TaskQueue> main;
        std::shared_ptr<TaskQueue> probeQueue;  // "ru.tekstush.selection-probe"
        std::shared_ptr<Clock> clock;
        std::u16string timeZone;  // an ICU zone id; empty for the system's
    };

    // After the input panel the paste waits for the focus to return to the application.
    static constexpr double afterInputDelay = 0.15;

    static std::shared_ptr<SnippetPaster> make(Dependencies dependencies);

    // A hand-made history item whose text is a template; true when it was taken over (the paste
    // happens later, or not at all when the panel is cancelled).
    bool pasteTemplate(const ClipboardItem& item, double delay, bool fromHotKey);
    // The snippet of an abbreviation the typing pipeline has already erased.
    void pasteSnippet(const SnippetExpansion& expansion, double delay);

private:
    using RenderedPaste = std::function<void(const SnippetTemplate::Rendered&, double delay, bool fromHotKey)>;
    explicit SnippetPaster(Dependencies dependencies) : d_(std::move(dependencies)) {}
    void expand(const SnippetTemplate& snippet, const std::optional<std::u16string>& title, double delay,
                bool fromHotKey, RenderedPaste paste, std::function<void()> onCancel);
    void render(const SnippetTemplate& snippet, SnippetInputAsking::Values inputs, double delay, bool fromHotKey,
                RenderedPaste paste);
    ShortcutKeyCodes keyCodes() const { return d_.keyCodes ? d_.keyCodes() : ShortcutKeyCodes{}; }

    Dependencies d_;
    std::shared_ptr<SnippetInputAsking> input_;
};

}  // namespace tekstush
