#pragma once
// The panel's flows with work of their own, in their plain form: translation in the web translator,
// the spelling service, the typography rules, the installed dictionaries and the user's commands.
// Every result comes back on the main queue and is applied only while its pane is still shown.

#include "Core/Panel/CustomActionRunner.h"
#include "Core/Popup/Control/PopupActions.h"

#include <memory>

namespace tekstush {

class HttpClient;
class WordDefinition;

class BasicPopupFlows final : public PopupFlows {
public:
    struct Services {
        std::shared_ptr<TaskQueue> mainQueue;
        std::shared_ptr<TaskQueue> workQueue;                // network, dictionaries and typography
        std::shared_ptr<HttpClient> http;                    // none: spelling fails with a message
        std::shared_ptr<const WordDefinition> dictionaries;  // none: nothing is found
        std::shared_ptr<const CustomActionRunner> commands;  // none: commands do nothing
        double commandTimeout = CustomActionRunner::timeout;
    };

    explicit BasicPopupFlows(Services services);

    void start(TextAction action, const PopupContext& context, PopupActions& actions) override;
    void run(const CustomAction& command, const PopupContext& context, PopupActions& actions) override;
    void openTranslationInBrowser(PopupActions& actions) override;
    void openDefinitionInDictionary(PopupActions& actions) override;
    void cycleCorrection(const UUID& id, int issue, PopupActions& actions) override;
    void applyCorrection(const UUID& id, PopupActions& actions) override;
    void useCommandOutput(const UUID& id, PanelCommand::Use use, PopupActions& actions) override;

private:
    // Runs `work` on the work queue and `apply` with its result on the main queue, unless the task was
    // cancelled or this object is gone.
    template <class Result>
    void dispatch(std::shared_ptr<PopupTask> task, std::function<Result()> work, std::function<void(Result)> apply);

    Services services_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~BasicPopupFlows() override { *alive_ = false; }
};

}  // namespace tekstush
