/*
 * Fills the detail pane for the text actions and runs the user's own commands. An action that
 * works in the background first shows a pane in a pending phase, does the slow part on the work
 * queue, and returns to the main queue to swap in a finished or failed phase. A result is dropped
 * when its task was cancelled, its pane is no longer shown or this object is gone. Translation,
 * spelling and typography first fetch the selection's formatting, while definitions and commands
 * work on the plain text. The remaining entry points act on a finished pane, found by its id, so
 * that a click meant for a replaced pane does nothing.
 */
#include "Core/Popup/Control/PopupPaneFlows.h"

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/Foundation/Time.h"
#include "Core/Panel/Translation.h"
#include "Core/Panel/Values/CustomAction.h"
#include "Core/Panel/WordDefinition.h"
#include "Core/Panel/YandexSpeller.h"
#include "Core/Popup/PopupItem.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Text/TextActionURLBuilder.h"
#include "Core/Typography/TypographyCorrection.h"

#include <set>

namespace tekstush {

PopupPaneFlows::PopupPaneFlows(Services services) : services_(std::move(services)) {}

PopupPaneFlows::~PopupPaneFlows() {
    *alive_ = false;
    // A zero id means that no watchdog was ever armed or that an answer has already cleared it.
    if (translationWatchdog_ && services_.mainQueue) services_.mainQueue->cancel(translationWatchdog_);
}

void PopupPaneFlows::beep() const {
    if (services_.beep) services_.beep();
}

// Runs `work` on the work queue and hands its result to `apply` on the main queue. `work` must own
// what it uses, because this object may be destroyed while it runs; only `apply` may touch `this`
// or the actions. A null `task` means the work can't be cancelled.
template <class Result>
void PopupPaneFlows::dispatch(std::shared_ptr<PopupTask> task, std::function<Result()> work,
                              std::function<void(Result)> apply) {
    services_.workQueue->post([work = std::move(work), apply = std::move(apply), task, main = services_.mainQueue,
                               alive = std::weak_ptr<bool>(alive_)]() mutable {
        // Cancelled while still waiting in the queue: the work is never started.
        if (task && task->isCancelled) return;
        auto result = work();
        main->post([result = std::move(result), apply = std::move(apply), task, alive]() mutable {
            // Checked again because the pane may have been closed while the work ran. Cancelling
            // does not interrupt `work`, it only discards the result.
            if (!alive.lock() || (task && task->isCancelled)) return;
            apply(std::move(result));
        });
    });
}

// Gets the selection with its formatting and passes it to `then`, falling back to the plain text
// of the context when there is none. The answer comes through a callback, so `then` runs only if
// the task, the pane and the context are all still there; otherwise the flow ends silently.
void PopupPaneFlows::withSource(const PopupDetail& pane, std::shared_ptr<PopupTask> task, PopupActions& actions,
                                std::function<void(RichText)> then) {
    PopupActions* a = &actions;
    actions.selectionFormatting([a, pane, task, then = std::move(then), alive = std::weak_ptr<bool>(alive_)](
                                    const std::optional<SelectionFormatting>& formatting) {
        // The order matters: `alive` is tested before `a` is used, and the host before its
        // context, which the fallback below dereferences.
        if (!alive.lock() || task->isCancelled || !a->isShown(pane) || !a->host || !a->host->context()) return;
        then(formatting ? formatting->text() : RichText::plainText(a->host->context()->text));
    });
}

// Entry point for the built-in text actions that have a pane; any other action is ignored.
void PopupPaneFlows::start(TextAction action, const PopupContext& context, PopupActions& actions) {
    switch (action) {
        case TextAction::translate:
            startTranslation(context, actions);
            break;
        case TextAction::spellcheck:
            startSpellCheck(context, actions);
            break;
        case TextAction::typography:
            startTypography(context, actions);
            break;
        case TextAction::define:
            startDefinition(context, actions);
            break;
        default:
            break;
    }
}

// MARK: translation

void PopupPaneFlows::startTranslation(const PopupContext& context, PopupActions& actions) {
    // The phase goes from Checking, while the formatting is fetched, to Translating, and then to
    // Done or Failed. The three refusals below go straight to Failed, without registering a task
    // or arming the watchdog.
    PanelTranslation pane{UUID::random(), RichText::plainText(context.text), std::nullopt,
                          PanelTranslation::Checking{}};
    auto task = std::make_shared<PopupTask>();
    // The limit counts graphemes, not UTF-16 units, so an emoji stored as two units counts once.
    if (graphemeCount(context.text) > longestTranslation) {
        pane.phase = PanelTranslation::Failed{u"Текст слишком длинный для панели — откройте перевод в браузере."};
        actions.setDetail(PopupDetail{std::move(pane)});
        return;
    }
    // The source language is detected from the text and the target comes from the settings. No
    // pair means the languages could not be settled, and the pane says so.
    pane.pair = TranslationPair::resolve(LanguageDetector::dominantLanguage(context.text),
                                         actions.settings().translateTargetLanguage.get());
    if (!pane.pair) {
        pane.phase = PanelTranslation::Failed{u"Не удалось определить язык текста."};
        actions.setDetail(PopupDetail{std::move(pane)});
        return;
    }
    const TranslationPair pair = *pane.pair;
    // This system has only two of the three answers: a pair is translated here, or not at all. A pair that
    // is not is said so at once, without copying the selection for its formatting first.
    if (!services_.translation || !services_.translation->isSupported(pair)) {
        pane.phase = PanelTranslation::Failed{u"Система не умеет переводить: " + TranslationPair::name(pair.source) +
                                              u" → " + TranslationPair::name(pair.target) + u"."};
        actions.setDetail(PopupDetail{std::move(pane)});
        return;
    }
    actions.setTask(TextAction::translate, task);
    actions.setDetail(PopupDetail{pane});
    PopupActions* a = &actions;
    // Runs once the source text is known. It is mutable because it updates its own copy of the
    // pane; the watchdog and the answer below then capture that copy already in its Translating
    // phase.
    auto translate = [this, a, pane, task, pair, alive = std::weak_ptr<bool>(alive_)](RichText source) mutable {
        if (!alive.lock()) return;
        pane.source = source;
        pane.phase = PanelTranslation::Translating{};
        a->setDetail(PopupDetail{pane});
        // There is one watchdog for all translations, so a timer left by an earlier one is
        // cancelled before its id is overwritten.
        if (translationWatchdog_) services_.mainQueue->cancel(translationWatchdog_);
        // The watchdog does not stop the translation, it only stops the pane from waiting. Once it
        // has set Failed, the phase check in the answer below rejects a result that comes later.
        translationWatchdog_ = services_.mainQueue->postAfter(services_.translationTimeout, [a, pane, alive] {
            if (!alive.lock() || !a->isShown(PopupDetail{pane})) return;
            // Dereferencing the detail and `shown` relies on isShown having confirmed that this
            // translation pane is the current one.
            const auto* shown = std::get_if<PanelTranslation>(&a->host->currentDetail()->pane);
            if (!std::holds_alternative<PanelTranslation::Translating>(shown->phase)) return;
            // A copy, because `shown` points into the host's own detail, which setDetail is about
            // to replace.
            PanelTranslation next = *shown;
            next.phase = PanelTranslation::Failed{u"Перевод не ответил — попробуйте открыть его в браузере."};
            a->setDetail(PopupDetail{std::move(next)});
        });
        dispatch<Result<RichText>>(
            task,
            [service = services_.translation, pair, source]() -> Result<RichText> {
                // The session is obtained on the work queue, inside the time the watchdog
                // measures. Without one, the failure text ends up in the pane after the general
                // "could not translate" prefix.
                auto session = service->session(pair);
                if (!session) return failure("Языки не загружены");
                return PanelTranslator::translate(source, *session);
            },
            [this, a, pane](Result<RichText> result) {
                if (!a->isShown(PopupDetail{pane})) return;
                const auto* shown = std::get_if<PanelTranslation>(&a->host->currentDetail()->pane);
                // A late answer after the watchdog's message changes nothing.
                if (!std::holds_alternative<PanelTranslation::Translating>(shown->phase)) return;
                // Only now, after both checks: an answer for a replaced pane must not cancel the
                // watchdog of a newer translation. The id is reset to zero so that the destructor
                // does not cancel it again.
                if (translationWatchdog_) services_.mainQueue->cancel(std::exchange(translationWatchdog_, 0));
                PanelTranslation next = *shown;
                if (result) {
                    next.phase = PanelTranslation::Done{std::move(*result)};
                } else {
                    Log::popup.error("Translation failed");
                    next.phase = PanelTranslation::Failed{u"Не удалось перевести: " + utf16(result.error().message)};
                }
                a->setDetail(PopupDetail{std::move(next)});
            });
    };
    withSource(PopupDetail{pane}, task, actions, std::move(translate));
}

// Uses the translation only when the pane with this id is still shown and Done; a click that
// arrives during another phase has no effect.
void PopupPaneFlows::applyTranslation(const UUID& id, PopupActions& actions) {
    if (!actions.host || !actions.host->currentDetail()) return;
    const auto* pane = std::get_if<PanelTranslation>(&actions.host->currentDetail()->pane);
    if (!pane || pane->id != id) return;
    const auto* done = std::get_if<PanelTranslation::Done>(&pane->phase);
    if (!done) return;
    const RichText text = done->text;  // hiding the panel drops the pane
    actions.useResult(text);
}

// Works from the context and the target language setting, not from the pane, so it also serves
// panes that failed because the text was too long or its language unknown.
void PopupPaneFlows::openTranslationInBrowser(PopupActions& actions) {
    if (!actions.host || !actions.host->context()) return;
    // Copied before hide(), which ends the showing that the context belongs to.
    const auto text = actions.host->context()->text;
    const auto url = TextActionURLBuilder::translateURL(text, utf16(actions.settings().translateTargetLanguage.get()));
    actions.host->hide();
    actions.open(url);
}

// MARK: spelling and typography

void PopupPaneFlows::startSpellCheck(const PopupContext&, PopupActions& actions) {
    // This pane is never modified. The finished one is a copy with the same id and a new phase,
    // which is how later clicks on it are matched.
    const PanelSpelling pane{UUID::random(), PanelSpelling::Checking{}};
    auto task = std::make_shared<PopupTask>();
    actions.setTask(TextAction::spellcheck, task);
    actions.setDetail(PopupDetail{pane});
    PopupActions* a = &actions;
    // Nothing leaves the machine until the user's click has put the pane on screen, and not once it is gone.
    withSource(PopupDetail{pane}, task, actions, [this, a, pane, task](RichText source) {
        dispatch<YandexSpeller::Result>(
            task,
            [http = services_.http, source = std::move(source),
             stop = services_.workQueue->stopToken()]() -> YandexSpeller::Result {
                // A missing HTTP client is reported as an ordinary service failure, so the pane
                // still leaves its Checking phase.
                if (!http) return std::unexpected(YandexSpeller::Failure{u"сервис недоступен"});
                // At quit the queue asks its work to stop: a silent service must not hold the quit.
                return YandexSpeller::check(source, *http, [stop] { return stop.stop_requested(); });
            },
            [a, pane](YandexSpeller::Result result) {
                // Logged before the pane is checked, so a failure is recorded even if the user has
                // moved on to another pane, unless the task was cancelled.
                if (!result) Log::popup.error("Spell check failed");
                if (!a->isShown(PopupDetail{pane})) return;
                PanelSpelling next = pane;
                if (result)
                    next.phase = PanelSpelling::Done{std::move(*result)};
                else
                    next.phase = PanelSpelling::Failed{u"Не удалось проверить: " + result.error().message};
                a->setDetail(PopupDetail{std::move(next)});
            });
    });
}

// Corrects typography with the rule groups the user left enabled, optionally restoring the letter
// ё. The settings are read here, before the work is posted, so a change made meanwhile does not
// affect a running correction.
void PopupPaneFlows::startTypography(const PopupContext& context, PopupActions& actions) {
    // The button is not offered past the bound; a longer text reaching here is not worked on either.
    if (context.text.size() > PopupItem::maxTypographyLength) return;
    const PanelTypography pane{UUID::random(), PanelTypography::Working{}};
    const auto& groups = actions.settings().typographyDisabledGroups.get();
    std::set<TypographyGroup> disabled(groups.begin(), groups.end());
    const bool restoresYo = actions.settings().typographyRestoresYo.get();
    const bool usesModel = actions.settings().languageModelEnabled.get();
    auto task = std::make_shared<PopupTask>();
    actions.setTask(TextAction::typography, task);
    actions.setDetail(PopupDetail{pane});
    PopupActions* a = &actions;
    withSource(
        PopupDetail{pane}, task, actions,
        [this, a, pane, task, disabled = std::move(disabled), restoresYo, usesModel](RichText source) {
            // Stays empty when restoring is switched off, which is how the correction is told to
            // skip that step.
            TypographyCorrection::YoRestorer yo;
            if (restoresYo)
                yo = [usesModel, scorer = services_.yoScorer](const std::u16string& text) {
                    return restoreYo(text, usesModel, scorer);
                };
            dispatch<TextCorrection>(
                task,
                [source = std::move(source), disabled, yo] {
                    return TypographyCorrection::correction(source, disabled, yo);
                },
                [a, pane](TextCorrection correction) {
                    if (!a->isShown(PopupDetail{pane})) return;
                    // Keeps the id of the working pane, so cycleCorrection and applyCorrection can
                    // find the finished correction.
                    a->setDetail(PopupDetail{PanelTypography{pane.id, PanelTypography::Done{std::move(correction)}}});
                });
        });
}

// Restores ё in two steps: `prepare` does what it can by itself and lists the homographs it leaves
// open, then the scorer's results settle those. It runs on the work queue, and so does the scorer.
std::u16string PopupPaneFlows::restoreYo(const std::u16string& text, bool usesLanguageModel,
                                         const YoRestoration::Scorer& scorer) {
    auto prepared = YoRestoration::prepare(text);
    // With the model off, no scorer or nothing left open, the prepared text is already the answer
    // and the scorer is not called.
    if (!usesLanguageModel || !scorer || prepared.homographs.empty()) return prepared.text;
    const auto scores = scorer(prepared.homographs);
    // No scores means the scorer gave no verdict, so the homographs stay as `prepare` left them.
    if (scores.empty()) return prepared.text;
    return YoRestoration::apply(scores, std::move(prepared.text), prepared.homographs);
}

namespace {

// The correction of the typography or spelling pane with this id, when it is shown and done.
TextCorrection* shownCorrection(PopupDetail& detail, const UUID& id) {
    // The returned pointer leads into `detail`, so it is valid only as long as the caller's copy.
    if (auto* spelling = std::get_if<PanelSpelling>(&detail.pane); spelling && spelling->id == id) {
        if (auto* done = std::get_if<PanelSpelling::Done>(&spelling->phase)) return &done->correction;
    }
    if (auto* typography = std::get_if<PanelTypography>(&detail.pane); typography && typography->id == id) {
        if (auto* done = std::get_if<PanelTypography::Done>(&typography->phase)) return &done->correction;
    }
    // Reached for another kind of pane, another id, or a check that is still running or has
    // failed.
    return nullptr;
}

}  // namespace

void PopupPaneFlows::cycleCorrection(const UUID& id, int issue, PopupActions& actions) {
    if (!actions.host || !actions.host->currentDetail()) return;
    // The host gives read-only access, so the change is made on a copy and takes effect only when
    // setDetail hands it back.
    PopupDetail detail = *actions.host->currentDetail();
    auto* correction = shownCorrection(detail, id);
    if (!correction) return;
    correction->cycle(issue);
    actions.setDetail(std::move(detail));
}

void PopupPaneFlows::applyCorrection(const UUID& id, PopupActions& actions) {
    if (!actions.host || !actions.host->currentDetail()) return;
    // The correction is taken from a local copy, so it does not depend on the host's pane, which
    // goes away when the panel is hidden.
    PopupDetail detail = *actions.host->currentDetail();
    if (const auto* correction = shownCorrection(detail, id)) actions.useResult(correction->corrected());
}

// MARK: definitions

void PopupPaneFlows::startDefinition(const PopupContext& context, PopupActions& actions) {
    // The term is trimmed, so a selection that caught a space next to the word still finds it: "
    // word " is looked up as "word". Formatting plays no part in a lookup, so withSource is not
    // needed.
    const PanelDefinition pane{UUID::random(), std::u16string(trimmed(context.text)), PanelDefinition::LookingUp{}};
    auto task = std::make_shared<PopupTask>();
    actions.setTask(TextAction::define, task);
    actions.setDetail(PopupDetail{pane});
    PopupActions* a = &actions;
    dispatch<std::optional<DictionaryEntry>>(
        task,
        [dictionaries = services_.dictionaries, term = pane.term]() -> std::optional<DictionaryEntry> {
            // A missing dictionary service and a term that can't be looked up both give an empty
            // result, which the pane shows as NotFound; this flow has no failed phase.
            if (!dictionaries || !WordDefinition::canLookUp(term)) return std::nullopt;
            return dictionaries->lookUp(term);
        },
        [a, pane](std::optional<DictionaryEntry> entry) {
            if (!a->isShown(PopupDetail{pane})) return;
            PanelDefinition next = pane;
            if (entry)
                next.phase = PanelDefinition::Found{std::move(*entry)};
            else
                next.phase = PanelDefinition::NotFound{};
            a->setDetail(PopupDetail{std::move(next)});
        });
}

// MARK: user commands

void PopupPaneFlows::run(const CustomAction& command, const PopupContext& context, PopupActions& actions) {
    // A command takes one of three ways: open a URL, run with the panel hidden and only copy or
    // discard the output, or run with its output shown in a pane.
    Log::popup.debug("Custom action: {}", customActionKindNames.name(command.kind));
    if (command.kind == CustomAction::Kind::openURL) {
        if (actions.host) actions.host->hide();
        const auto url = TextActionURLBuilder::customURL(command.templateText, context.text);
        // The panel has already been hidden, so the beep is the only sign that the template gave
        // no usable URL.
        if (!url) {
            beep();
            return;
        }
        actions.open(url);
        return;
    }
    PopupActions* a = &actions;
    auto runCommand = [this](const std::u16string& line, const std::u16string& input,
                             std::function<void(CustomActionRunner::Result)> done) {
        if (!services_.commands) {
            // Posted rather than called in place, so that `done` arrives only after runCommand has
            // returned.
            services_.mainQueue->post([done = std::move(done)] {
                done(std::unexpected(CustomActionRunner::Failure{u"Команды недоступны"}));
            });
            return;
        }
        services_.commands->run(line, input, services_.commandTimeout, services_.mainQueue, std::move(done));
    };
    // Without a pane there is nowhere to show a result, so the panel goes at once and
    // finishCommand reports the end. For an output other than copy, a successful result is
    // discarded.
    if (command.output != CustomAction::Output::panel) {
        if (actions.host) actions.host->hide();
        runCommand(command.templateText, context.text,
                   [this, a, copies = command.output == CustomAction::Output::copy,
                    alive = std::weak_ptr<bool>(alive_)](CustomActionRunner::Result result) {
                       if (alive.lock()) finishCommand(result, copies, *a);
                   });
        return;
    }
    // Shown before the command starts, with the start time stored in it. The system clock stands
    // in when no clock was supplied.
    const PanelCommand pane{UUID::random(), command.id, command.displayTitle(),
                            services_.clock ? services_.clock->now() : SystemClock().now(), PanelCommand::Running{}};
    actions.setDetail(PopupDetail{pane});
    // The panel never stops a command: it ends by itself or at its time-out, and its output is dropped
    // when its pane is gone.
    runCommand(command.templateText, context.text,
               [a, pane, alive = std::weak_ptr<bool>(alive_)](CustomActionRunner::Result result) {
                   if (!alive.lock()) return;
                   if (!result) Log::popup.error("Custom command failed");
                   if (!a->isShown(PopupDetail{pane})) return;
                   PanelCommand next = pane;
                   // Empty output still counts as Done; useCommandOutput is what refuses to copy
                   // or insert it.
                   if (result)
                       next.phase = PanelCommand::Done{CommandOutput(std::move(*result))};
                   else
                       next.phase = PanelCommand::Failed{result.error().message};
                   a->setDetail(PopupDetail{std::move(next)});
               });
}

// Ends a command that ran without a pane. Failure beeps, and so does empty output that was meant
// to be copied; a command whose output is not copied succeeds silently.
void PopupPaneFlows::finishCommand(const CustomActionRunner::Result& result, bool copiesOutput, PopupActions& actions) {
    if (!result) {
        Log::popup.error("Custom command failed");
        beep();
        return;
    }
    if (!copiesOutput) return;
    // Copying nothing would overwrite the clipboard with an empty text, so it is treated as a
    // failure the user can hear.
    if (result->empty()) {
        beep();
        return;
    }
    if (actions.onCopy) actions.onCopy(ClipboardPayload{ClipboardPayload::Text{*result}});
}

// Copies a finished command's output or puts it in place of the selection. Nothing happens, and
// the panel stays open, when the pane has changed, is not done or has no output.
void PopupPaneFlows::useCommandOutput(const UUID& id, PanelCommand::Use use, PopupActions& actions) {
    if (!actions.host || !actions.host->context() || !actions.host->currentDetail()) return;
    const auto* pane = std::get_if<PanelCommand>(&actions.host->currentDetail()->pane);
    if (!pane || pane->id != id) return;
    const auto* done = std::get_if<PanelCommand::Done>(&pane->phase);
    if (!done || done->output.text.empty()) return;
    // This flag and the payload are taken before hide(), because the context, `pane` and `done`
    // all belong to the showing that it ends.
    const bool editable = actions.host->context()->isEditable;
    const ClipboardPayload payload{ClipboardPayload::Text{done->output.text}};
    actions.host->hide();
    // Replacing needs an editable selection; for one that is not, the request falls back to
    // copying, so the output is not lost.
    if (use == PanelCommand::Use::replace && editable) {
        if (actions.onReplace) actions.onReplace(payload);
    } else if (actions.onCopy) {
        actions.onCopy(payload);
    }
}

}  // namespace tekstush
