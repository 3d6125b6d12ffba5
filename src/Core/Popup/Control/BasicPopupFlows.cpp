/*
 * Carries out the panel's actions and the buttons of their result panes. An action either hides
 * the popup and opens a URL, or shows a pane in its waiting state, does the work elsewhere and
 * replaces the pane with the outcome. A random pane id ties each result and each later click to
 * the pane it was meant for, so late ones change nothing. Background lambdas hold a weak reference
 * to alive_ and do nothing once it has expired.
 */
#include "Core/Popup/Control/BasicPopupFlows.h"

#include "Core/Clipboard/ClipboardItem.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Text.h"
#include "Core/Foundation/Time.h"
#include "Core/Panel/CustomActionRunner.h"
#include "Core/Panel/Values/CustomAction.h"
#include "Core/Panel/WordDefinition.h"
#include "Core/Panel/YandexSpeller.h"
#include "Core/Popup/PopupItem.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Text/TextActionURLBuilder.h"
#include "Core/Typography/TypographyCorrection.h"

#include <set>

namespace tekstush {

BasicPopupFlows::BasicPopupFlows(Services services) : services_(std::move(services)) {}

// Runs work on the work queue, then posts apply with the result to the main queue. Both checks
// happen there, right before apply, so a cancelled task or destroyed flows drop the result.
// Cancelling does not interrupt work that has begun. The queue is captured by value, because the
// job may outlive this object and must not reach through it.
template <class Result>
void BasicPopupFlows::dispatch(std::shared_ptr<PopupTask> task, std::function<Result()> work,
                               std::function<void(Result)> apply) {
    services_.workQueue->post([work = std::move(work), apply = std::move(apply), task, main = services_.mainQueue,
                               alive = std::weak_ptr<bool>(alive_)]() mutable {
        auto result = work();
        main->post([result = std::move(result), apply = std::move(apply), task, alive]() mutable {
            if (!alive.lock() || (task && task->isCancelled)) return;
            apply(std::move(result));
        });
    });
}

void BasicPopupFlows::start(TextAction action, const PopupContext& context, PopupActions& actions) {
    // The flows hold the actions by address: the popup controller owns both for the program's life.
    PopupActions* a = &actions;
    auto task = std::make_shared<PopupTask>();
    switch (action) {
        case TextAction::translate:
            // The popup is hidden before the URL is opened, as in the other flows that leave for
            // another program.
            if (actions.host) actions.host->hide();
            actions.open(TextActionURLBuilder::translateURL(context.text,
                                                            utf16(actions.settings().translateTargetLanguage.get())));
            break;
        case TextAction::spellcheck: {
            const PanelSpelling pane{UUID::random(), PanelSpelling::Checking{}};
            // The task is registered and the pane shown before the work is posted, so the result
            // finds both in place. The same order holds for typography and define.
            actions.setTask(action, task);
            actions.setDetail(PopupDetail{pane});
            // The worker gets its own copy of the text, since the context is only borrowed for
            // this call. A missing HTTP client is reported in the pane as a failure.
            dispatch<PanelSpelling::Phase>(
                task,
                [http = services_.http, text = context.text]() -> PanelSpelling::Phase {
                    if (!http) return PanelSpelling::Failed{u"Проверка правописания недоступна"};
                    auto result = YandexSpeller::check(RichText::plainText(text), *http);
                    if (!result) return PanelSpelling::Failed{result.error().message};
                    return PanelSpelling::Done{std::move(*result)};
                },
                [a, pane](PanelSpelling::Phase phase) {
                    if (!a->isShown(PopupDetail{pane})) return;
                    // The new pane keeps the id, so it takes the place of the waiting one and
                    // later clicks still find it.
                    a->setDetail(PopupDetail{PanelSpelling{pane.id, std::move(phase)}});
                });
            break;
        }
        case TextAction::typography: {
            // The button is not offered past the bound; a longer text reaching here is not worked on either.
            if (context.text.size() > PopupItem::maxTypographyLength) break;
            const PanelTypography pane{UUID::random(), PanelTypography::Working{}};
            const auto& disabled = actions.settings().typographyDisabledGroups.get();
            actions.setTask(action, task);
            actions.setDetail(PopupDetail{pane});
            // The disabled groups are copied into a set here, so the worker does not read the
            // settings while they may change.
            dispatch<TextCorrection>(
                task,
                [text = context.text, groups = std::set<TypographyGroup>(disabled.begin(), disabled.end())] {
                    return TypographyCorrection::correction(RichText::plainText(text), groups);
                },
                [a, pane](TextCorrection correction) {
                    if (!a->isShown(PopupDetail{pane})) return;
                    a->setDetail(PopupDetail{PanelTypography{pane.id, PanelTypography::Done{std::move(correction)}}});
                });
            break;
        }
        case TextAction::define: {
            // The trimmed term is stored in the pane, and openDefinitionInDictionary later builds
            // its link from it.
            const PanelDefinition pane{UUID::random(), std::u16string(trimmed(context.text)),
                                       PanelDefinition::LookingUp{}};
            actions.setTask(action, task);
            actions.setDetail(PopupDetail{pane});
            // Missing dictionaries, a term that cannot be looked up and a term without an article
            // all end as NotFound.
            dispatch<std::optional<DictionaryEntry>>(
                task,
                [dictionaries = services_.dictionaries, term = pane.term]() -> std::optional<DictionaryEntry> {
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
            break;
        }
        // Copy, cut, paste, search, transform and more start nothing here.
        default:
            break;
    }
}

// A URL command hides the popup and opens the filled template. Any other kind shows a running pane
// and goes to the runner; without a runner nothing is shown.
void BasicPopupFlows::run(const CustomAction& command, const PopupContext& context, PopupActions& actions) {
    if (command.kind == CustomAction::Kind::openURL) {
        if (actions.host) actions.host->hide();
        actions.open(TextActionURLBuilder::customURL(command.templateText, context.text));
        return;
    }
    if (!services_.commands) return;
    const PanelCommand pane{UUID::random(), command.id, command.displayTitle(), SystemClock().now(),
                            PanelCommand::Running{}};
    actions.setDetail(PopupDetail{pane});
    PopupActions* a = &actions;
    // This path does not go through dispatch, so the callback itself checks that the flows still
    // exist and that its pane is still shown.
    auto show = [a, pane, alive = std::weak_ptr<bool>(alive_)](CustomActionRunner::Result result) {
        if (!alive.lock() || !a->isShown(PopupDetail{pane})) return;
        PanelCommand next = pane;
        if (result)
            next.phase = PanelCommand::Done{CommandOutput(std::move(*result))};
        else
            next.phase = PanelCommand::Failed{result.error().message};
        a->setDetail(PopupDetail{std::move(next)});
    };
    services_.commands->run(command.templateText, context.text, services_.commandTimeout, services_.mainQueue,
                            std::move(show));
}

void BasicPopupFlows::openTranslationInBrowser(PopupActions& actions) {
    if (!actions.host || !actions.host->context()) return;
    // Copied before hiding, so the URL does not depend on what the host keeps of its context
    // afterwards.
    const auto text = actions.host->context()->text;
    actions.host->hide();
    actions.open(TextActionURLBuilder::translateURL(text, utf16(actions.settings().translateTargetLanguage.get())));
}

void BasicPopupFlows::openDefinitionInDictionary(PopupActions& actions) {
    if (!actions.host || !actions.host->currentDetail()) return;
    const auto* pane = std::get_if<PanelDefinition>(&actions.host->currentDetail()->pane);
    if (!pane) return;
    // The link is built before hide because pane points into the host's current detail.
    const auto url = WordDefinition::dictionaryURL(pane->term);
    actions.host->hide();
    actions.open(url);
}

namespace {

// The correction of the typography or spelling pane with this id, when it is shown and done.
TextCorrection* shownCorrection(PopupDetail& detail, const UUID& id) {
    // The result points into detail and is valid only as long as that object. A pane with another
    // id or one still waiting gives null, which callers treat as nothing to do.
    if (auto* spelling = std::get_if<PanelSpelling>(&detail.pane); spelling && spelling->id == id) {
        if (auto* done = std::get_if<PanelSpelling::Done>(&spelling->phase)) return &done->correction;
    }
    if (auto* typography = std::get_if<PanelTypography>(&detail.pane); typography && typography->id == id) {
        if (auto* done = std::get_if<PanelTypography::Done>(&typography->phase)) return &done->correction;
    }
    return nullptr;
}

}  // namespace

// Works on a copy of the shown detail and hands it back through setDetail, so the host's own
// detail is not edited in place.
void BasicPopupFlows::cycleCorrection(const UUID& id, int issue, PopupActions& actions) {
    if (!actions.host || !actions.host->currentDetail()) return;
    PopupDetail detail = *actions.host->currentDetail();
    auto* correction = shownCorrection(detail, id);
    if (!correction) return;
    correction->cycle(issue);
    actions.setDetail(std::move(detail));
}

void BasicPopupFlows::applyCorrection(const UUID& id, PopupActions& actions) {
    if (!actions.host || !actions.host->currentDetail()) return;
    PopupDetail detail = *actions.host->currentDetail();
    // Does nothing unless the pane with this id is still shown and finished.
    if (const auto* correction = shownCorrection(detail, id)) actions.useResult(correction->corrected());
}

// Acts only on a finished command in the pane with this id; a running or failed one has no output
// to use.
void BasicPopupFlows::useCommandOutput(const UUID& id, PanelCommand::Use use, PopupActions& actions) {
    if (!actions.host || !actions.host->currentDetail()) return;
    const auto* pane = std::get_if<PanelCommand>(&actions.host->currentDetail()->pane);
    if (!pane || pane->id != id) return;
    const auto* done = std::get_if<PanelCommand::Done>(&pane->phase);
    if (!done) return;
    // The output is copied before hide, since done points into the host's current detail.
    const ClipboardPayload payload{ClipboardPayload::Text{done->output.text}};
    actions.host->hide();
    // Replacing without a replace handler does nothing; it does not fall back to copying.
    if (use == PanelCommand::Use::replace) {
        if (actions.onReplace) actions.onReplace(payload);
    } else if (actions.onCopy) {
        actions.onCopy(payload);
    }
}

}  // namespace tekstush
