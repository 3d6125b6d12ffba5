/*
 * Carries out what a click in the panel asks for: it reads the selection from the host's context
 * and answers through the host, the flows or the wired callbacks. perform() closes an open pane of
 * the same action, acts at once, or hands the work to the flows. Pane changes made here pass
 * through setDetail(), which marks the unfinished work of other panes as cancelled, and results
 * leave through useResult(). selectionFormatting() reads the formatted selection on the capture
 * queue and brings the answer back to the main queue, where the rest of the state is used. reset()
 * separates one showing from the next.
 */
#include "Core/Popup/Control/PopupActions.h"

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Clipboard/PasteTransform.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/Panel/SelectionStats.h"
#include "Core/Panel/Values/CustomAction.h"
#include "Core/Panel/WordDefinition.h"
#include "Core/Selection/SelectionReader.h"
#include "Core/Settings/AppSettings.h"
#include "Core/System/KeyboardSimulator.h"
#include "Core/Text/TextActionURLBuilder.h"
#include "Platform/KeyPoster.h"
#include "Platform/Notifier.h"
#include "Platform/UrlOpener.h"
#include "Platform/Workspace.h"

#include <vector>

namespace tekstush {

static_assert(AppSettings::defaultSearchURLTemplate == TextActionURLBuilder::defaultSearchTemplate,
              "the search preference's default and the search action's fallback are one address");

// One capture per showing: every flow that asks meanwhile waits for the same answer.
struct PopupActions::Capture {
    // Kept apart from `value`, because a finished capture may have found no formatting: an empty
    // `value` alone cannot tell that from a capture still running.
    bool finished = false;
    std::optional<SelectionFormatting> value;
    std::vector<std::function<void(const std::optional<SelectionFormatting>&)>> waiting;
};

PopupActions::PopupActions(AppSettings& settings, Services services)
    : settings_(settings), services_(std::move(services)) {}

// A capture that is still queued holds only a weak_ptr to alive_. Once this object's members are
// gone its lock() fails, and the answer is dropped before `self` is touched.
PopupActions::~PopupActions() {
    *alive_ = false;
}

namespace {

// Only marks the record and keeps the pointer; the work shares the same record and sees the mark.
// An empty slot is fine.
void cancel(std::shared_ptr<PopupTask>& task) {
    if (task) task->isCancelled = true;
}

// Either sign is enough. A context with neither the flag nor a bundle ID counts as no terminal
// here, while selectionFormatting() treats an unnamed application as one.
bool isTerminal(const PopupContext& context) {
    return context.isTerminal || (context.bundleID && SelectionReader::isTerminal(*context.bundleID));
}

}  // namespace

// Marks each task before letting go of it: once the slot is empty, nothing here could reach the
// running work to cancel it.
void PopupActions::reset() {
    for (auto* task : {&translationTask_, &spellCheckTask_, &typographyTask_, &definitionTask_}) {
        cancel(*task);
        task->reset();
    }
    // A capture in flight still ends, but its answer belongs to a showing that is over.
    capture_.reset();
    // If it stayed, useResult() could compare a new text with the style table of the previous
    // selection.
    formatting_.reset();
}

void PopupActions::perform(const PopupActionID& id) {
    if (!host || !host->context()) return;
    const auto& detail = host->currentDetail();
    // A second click on the same button closes the pane. Going through setDetail() also cancels
    // the work that pane was waiting for.
    if (detail && detail->action() == id) {
        setDetail(std::nullopt);
        return;
    }
    // A copy, not a reference: hide() empties the host's context, and the actions below still read
    // the text, key codes and flags after hiding.
    const PopupContext context = *host->context();
    switch (id.kind) {
        case PopupActionID::Kind::builtIn:
            perform(id.action, context);
            break;
        case PopupActionID::Kind::custom:
            // The command is looked up at the click. If its id is no longer in the settings, the
            // panel just hides.
            if (const auto command = settings_.customAction(id.id)) {
                if (services_.flows) services_.flows->run(*command, context, *this);
            } else {
                host->hide();
            }
            break;
        case PopupActionID::Kind::separator:
            break;
    }
}

void PopupActions::perform(TextAction action, const PopupContext& context) {
    Log::popup.debug("Action: {}", rawValue(action));
    switch (action) {
        case TextAction::copy:
            host->hide();
            if (onCopy) onCopy(ClipboardPayload{ClipboardPayload::Text{context.text}});
            break;
        case TextAction::cut:
            host->hide();
            cut(context);
            break;
        case TextAction::paste:
            host->hide();
            if (onPaste) onPaste(context.text);
            break;
        case TextAction::search:
            host->hide();
            open(TextActionURLBuilder::searchURL(context.text, settings_.searchURLTemplate.get()));
            break;
        case TextAction::transform: {
            std::vector<TransformOption> options;
            for (auto& option : PasteTransforms::options(context.text))
                options.push_back({option.transform, std::move(option.result)});
            setDetail(PopupDetail{std::move(options)});
            break;
        }
        case TextAction::more:
            setDetail(PopupDetail{menu(context)});
            break;
        // These leave the panel open, since their results are shown in a pane. The flow gets this
        // object to register its task and show that pane.
        case TextAction::translate:
        case TextAction::spellcheck:
        case TextAction::typography:
        case TextAction::define:
            if (services_.flows) services_.flows->start(action, context, *this);
            break;
    }
}

void PopupActions::cut(const PopupContext& context) {
    // Ctrl+X reaches whatever has the focus: a read-only view ignores it at best, and a terminal
    // takes Ctrl+X as a command of its own.
    if (!services_.keys || !context.isEditable) return;
    if (isTerminal(context)) return;
    services_.keys->post(KeyboardSimulator::commandKeyPress(context.keyCodes.cut));
}

void PopupActions::useResult(const ClipboardPayload& payload) {
    if (!host || !host->context()) return;
    // Read before hide(), which clears the context this flag comes from.
    const bool editable = host->context()->isEditable;
    host->hide();
    if (editable) {
        // An editable selection without onReplace gets nothing; the result is not copied instead.
        if (onReplace) onReplace(payload);
    } else if (onCopy) {
        onCopy(payload);
    }
}

void PopupActions::useResult(const RichText& text) {
    // The text can take on the captured formatting only if both use the same style table.
    // formatting_ is filled when a capture ends, so a result used before that, or one with another
    // table, goes out as plain text.
    if (formatting_ && formatting_->text().styles == text.styles) {
        auto formatted = formatting_->formattedText(text);
        useResult(ClipboardPayload{
            FormattedText{std::move(formatted.plain), std::move(formatted.rtf), std::move(formatted.html)}});
        return;
    }
    useResult(ClipboardPayload{ClipboardPayload::Text{text.string}});
}

// A request meets one of three states: a finished capture answers at once, a running one queues
// the completion, and with none a new capture starts. A completion that is queued runs later, so
// callers must cope with both an immediate and a delayed call.
void PopupActions::selectionFormatting(std::function<void(const std::optional<SelectionFormatting>&)> completion) {
    const auto* context = host && host->context() ? &*host->context() : nullptr;
    // The program never sends itself a synthetic copy.
    if (!context || !services_.captureSelection || !services_.captureQueue || !services_.mainQueue ||
        (services_.workspace && services_.workspace->isOwnProcess(context->pid))) {
        completion(std::nullopt);
        return;
    }
    if (capture_ && capture_->finished) {
        completion(capture_->value);
        return;
    }
    if (capture_) {
        capture_->waiting.push_back(std::move(completion));
        return;
    }
    // The closures keep their own pointer to this record. After reset() empties capture_, the old
    // capture can still finish, and a new showing starts with a record of its own.
    auto capture = capture_ = std::make_shared<Capture>();
    capture->waiting.push_back(std::move(completion));
    // All that the read needs is copied out of the context here, on the main thread, as the host's
    // context may be gone by the time the queue gets to it. `self` is only passed along and is
    // used back on the main queue.
    services_.captureQueue->post([read = services_.captureSelection, main = services_.mainQueue,
                                  copyKey = context->keyCodes.copy, plain = context->text, capture,
                                  // An application we cannot name gets no copy keystroke either.
                                  terminal = !context->bundleID || isTerminal(*context),
                                  alive = std::weak_ptr<bool>(alive_), self = this] {
        auto clipboard = read(copyKey, terminal);
        main->post([clipboard = std::move(clipboard), plain, capture, alive, self] {
            // Set before the waiting completions run, so one of them that asks again is answered
            // at once instead of joining the list.
            capture->finished = true;
            if (clipboard) capture->value = SelectionFormatting::make(*clipboard, plain);
            if (!alive.lock()) return;
            // Only the current showing's capture may fill formatting_; an answer that comes after
            // reset() finds capture_ changed and leaves it alone.
            if (self->capture_ == capture) self->formatting_ = capture->value;
            // The list is emptied before the calls, so nothing can change it during the loop.
            // Completions also run when their showing is over, so they must check whether their
            // pane is still there.
            for (auto& waiting : std::exchange(capture->waiting, {})) waiting(capture->value);
        });
    });
}

// Work survives only if the new pane belongs to the same action, which lets a flow replace a
// waiting pane with its result. Showing a define pane, for example, cancels translation, spelling
// and typography; closing the pane cancels all four.
void PopupActions::setDetail(std::optional<PopupDetail> detail) {
    const auto action = detail ? std::optional(detail->action()) : std::nullopt;
    const auto keeps = [&](TextAction a) { return action == PopupActionID::builtIn(a); };
    if (!keeps(TextAction::translate)) cancel(translationTask_);
    if (!keeps(TextAction::spellcheck)) cancel(spellCheckTask_);
    if (!keeps(TextAction::typography)) cancel(typographyTask_);
    if (!keeps(TextAction::define)) cancel(definitionTask_);
    if (host) host->showDetail(std::move(detail));
}

// Only these four actions have a slot. A task given for another action is dropped, and no later
// pane change can cancel it.
void PopupActions::setTask(TextAction action, std::shared_ptr<PopupTask> task) {
    switch (action) {
        case TextAction::translate:
            translationTask_ = std::move(task);
            break;
        case TextAction::spellcheck:
            spellCheckTask_ = std::move(task);
            break;
        case TextAction::typography:
            typographyTask_ = std::move(task);
            break;
        case TextAction::define:
            definitionTask_ = std::move(task);
            break;
        default:
            break;
    }
}

PanelMenu PopupActions::menu(const PopupContext& context) const {
    PanelMenu menu;
    menu.stats = SelectionStats(context.text).summary();
    // The word items appear only when the text yields a single word to make exceptions for;
    // otherwise the menu holds just the statistics.
    if (const auto word = WordExceptions::word(context.text)) {
        menu.header = u"Для слова «" + *word + u"»:";
        for (const auto exception : {WordException::layout, WordException::autocorrect})
            menu.items.push_back({exception, *word, AppSettings::containsWord(settings_.wordList(exception), *word)});
    }
    return menu;
}

void PopupActions::toggle(const PanelMenu::Item& item) {
    if (!host || !host->context()) return;
    // Writes the opposite of the state the item was drawn with, then rebuilds the menu from the
    // settings, so the pane shows what is stored.
    settings_.setWord(item.word, !item.isIgnored, item.exception);
    setDetail(PopupDetail{menu(*host->context())});
}

void PopupActions::downloadTranslation(const TranslationPair& pair) {
    if (host) host->hide();
    if (onDownloadTranslation) onDownloadTranslation(pair);
}

// Without an opener nothing happens at all. Otherwise a missing address and a refused one both end
// in openFailed, but only a refused one also brings a notification.
void PopupActions::open(const std::optional<std::string>& url) {
    if (!services_.opener) return;
    if (url && services_.opener->open(*url)) return;
    // Logs the length rather than the address, since a search address carries the selected text.
    if (url)
        Log::popup.error("The desktop opened nothing for an address of {} bytes", url->size());
    else
        Log::popup.error("The text makes no address to open");
    if (services_.openFailed) services_.openFailed();
    // The panel is gone already: without a word the button would seem to do nothing.
    if (url && services_.notifier) services_.notifier->notify(u"Текстуш", u"Ссылку нечем открыть: не найден браузер");
}

void PopupActions::openLink(const std::string& url) {
    // Checked before hiding, so a link that is turned down leaves the panel as it was.
    if (!WordDefinition::isOpenableLink(url)) return;
    if (host) host->hide();
    open(url);
}

bool PopupActions::isShown(const PopupDetail& detail) const {
    if (!host || !host->currentDetail()) return false;
    const auto& current = *host->currentDetail();
    if (current.pane.index() != detail.pane.index()) return false;
    const auto id = [](const PopupDetail& d) -> std::optional<UUID> {
        return std::visit(
            [](const auto& pane) -> std::optional<UUID> {
                // A pane type without an `id` member yields none. Two such panes of the same kind
                // compare equal, so for them the kind alone decides.
                if constexpr (requires { pane.id; })
                    return pane.id;
                else
                    return std::nullopt;
            },
            d.pane);
    };
    return id(current) == id(detail);
}

void PopupActions::applyTranslation(const UUID& id) {
    if (services_.flows) services_.flows->applyTranslation(id, *this);
}
void PopupActions::openTranslationInBrowser() {
    if (services_.flows) services_.flows->openTranslationInBrowser(*this);
}
void PopupActions::openDefinitionInDictionary() {
    if (services_.flows) services_.flows->openDefinitionInDictionary(*this);
}
void PopupActions::cycleCorrection(const UUID& id, int issue) {
    if (services_.flows) services_.flows->cycleCorrection(id, issue, *this);
}
void PopupActions::applyCorrection(const UUID& id) {
    if (services_.flows) services_.flows->applyCorrection(id, *this);
}
void PopupActions::useCommandOutput(const UUID& id, PanelCommand::Use use) {
    if (services_.flows) services_.flows->useCommandOutput(id, use, *this);
}

}  // namespace tekstush
