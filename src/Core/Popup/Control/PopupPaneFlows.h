#pragma once
// The panel's flows with work of their own: translation, the spelling service, the typography rules, the
// installed dictionaries and the user's commands. Work runs on the work queue; every result comes back on
// the main queue and is applied only while its pane is still shown with the same id.

#include "Core/Autocorrect/YoRestoration.h"
#include "Core/Panel/CustomActionRunner.h"
#include "Core/Popup/Control/PopupActions.h"

#include <memory>

namespace tekstush {

class Clock;
class HttpClient;
class TranslationService;
class WordDefinition;

class PopupPaneFlows final : public PopupFlows {
public:
    struct Services {
        std::shared_ptr<TaskQueue> mainQueue;
        std::shared_ptr<TaskQueue> workQueue;                // network, dictionaries, typography, translation
        std::shared_ptr<HttpClient> http;                    // none: spelling fails with a message
        std::shared_ptr<const WordDefinition> dictionaries;  // none: nothing is found
        std::shared_ptr<const CustomActionRunner> commands;  // none: a command fails with a message
        std::shared_ptr<TranslationService> translation;     // none: no pair is translated here
        // The language model's scores for the ambiguous ё words; none: only the certain words get ё.
        YoRestoration::Scorer yoScorer;
        const Clock* clock = nullptr;  // the start of a command's run
        std::function<void()> beep;
        double commandTimeout = CustomActionRunner::timeout;
        double translationTimeout = 20;
    };

    // Text longer than this is not translated in the pane (user-perceived characters).
    static constexpr std::size_t longestTranslation = 5'000;

    explicit PopupPaneFlows(Services services);
    ~PopupPaneFlows() override;

    void start(TextAction action, const PopupContext& context, PopupActions& actions) override;
    void run(const CustomAction& command, const PopupContext& context, PopupActions& actions) override;
    void applyTranslation(const UUID& id, PopupActions& actions) override;
    void openTranslationInBrowser(PopupActions& actions) override;
    void cycleCorrection(const UUID& id, int issue, PopupActions& actions) override;
    void applyCorrection(const UUID& id, PopupActions& actions) override;
    void useCommandOutput(const UUID& id, PanelCommand::Use use, PopupActions& actions) override;

    // Certain ё words always; the ambiguous ones only with the model's scores.
    static std::u16string restoreYo(const std::u16string& text, bool usesLanguageModel,
                                    const YoRestoration::Scorer& scorer);

private:
    void startTranslation(const PopupContext& context, PopupActions& actions);
    void startSpellCheck(const PopupContext& context, PopupActions& actions);
    void startTypography(const PopupContext& context, PopupActions& actions);
    void startDefinition(const PopupContext& context, PopupActions& actions);
    void finishCommand(const CustomActionRunner::Result& result, bool copiesOutput, PopupActions& actions);
    // Runs `work` on the work queue and `apply` with its result on the main queue, unless the task was
    // cancelled meanwhile or this object is gone.
    template <class Result>
    void dispatch(std::shared_ptr<PopupTask> task, std::function<Result()> work, std::function<void(Result)> apply);
    // The selection's source for a correction: its formatted copy when one was captured, else its plain
    // text; `then` runs on the main queue only while the task is live and the pane shown.
    void withSource(const PopupDetail& pane, std::shared_ptr<PopupTask> task, PopupActions& actions,
                    std::function<void(RichText)> then);
    void beep() const;

    Services services_;
    TaskID translationWatchdog_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tekstush
