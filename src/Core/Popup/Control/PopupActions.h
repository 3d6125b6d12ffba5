#pragma once
// What a click in the selection panel does: runs or toggles a button's action, fills the detail pane
// and hands results to the clipboard or the selection through four callbacks. Main thread only.

#include "Core/Popup/PopupState.h"
#include "Core/Popup/SelectionPopup.h"
#include "Core/RichText/SelectionFormatting.h"

#include <functional>
#include <memory>
#include <optional>

namespace tekstush {

class AppSettings;
class KeyPoster;
class TaskQueue;
class Notifier;
class UrlOpener;
class Workspace;
struct CustomAction;

// The panel as the actions see it; the popup controller.
class PopupActionsHost {
public:
    virtual ~PopupActionsHost() = default;
    // None while the panel is hidden.
    virtual const std::optional<PopupContext>& context() const = 0;
    virtual const std::optional<PopupDetail>& currentDetail() const = 0;
    virtual void hide() = 0;
    // None closes the pane.
    virtual void showDetail(std::optional<PopupDetail> detail) = 0;
};

// Work a pane waits for; cancelling only marks it, the work checks before it applies a result.
struct PopupTask {
    bool isCancelled = false;
};

class PopupActions;

// The flows of the actions with work of their own. Every pane record they show goes through
// `PopupActions::setDetail` and carries the id that their later steps name.
class PopupFlows {
public:
    virtual ~PopupFlows() = default;
    // translate, spellcheck, typography or define on the context's text.
    virtual void start(TextAction action, const PopupContext& context, PopupActions& actions) = 0;
    virtual void run(const CustomAction& command, const PopupContext& context, PopupActions& actions) = 0;
    virtual void applyTranslation(const UUID&, PopupActions&) {}
    virtual void openTranslationInBrowser(PopupActions&) {}
    virtual void openDefinitionInDictionary(PopupActions&) {}
    virtual void cycleCorrection(const UUID&, int, PopupActions&) {}
    virtual void applyCorrection(const UUID&, PopupActions&) {}
    virtual void useCommandOutput(const UUID&, PanelCommand::Use, PopupActions&) {}
};

// The callbacks (onCopy, onPaste, onReplace, onDownloadTranslation) are wired by whoever shows the
// panel; a missing callback makes its step do nothing.
class PopupActions : public PopupCallbacks {
public:
    struct Services {
        KeyPoster* keys = nullptr;       // the cut keystroke
        UrlOpener* opener = nullptr;     // search and command addresses
        Notifier* notifier = nullptr;    // says that no application took an address
        Workspace* workspace = nullptr;  // this program's own process
        std::shared_ptr<TaskQueue> mainQueue;
        // Reads the selection's formatted copy; blocks, so it runs on `captureQueue`. A terminal gets no
        // copy keystroke. None: no capture.
        std::function<std::optional<RichClipboard>(std::uint16_t copyKeyCode, bool isTerminal)> captureSelection;
        std::shared_ptr<TaskQueue> captureQueue;
        std::shared_ptr<PopupFlows> flows;  // none: those buttons do nothing
        // An address could not be made from the text, or the desktop took none (no browser): the user is
        // told rather than left waiting.
        std::function<void()> openFailed;
    };

    PopupActions(AppSettings& settings, Services services);
    ~PopupActions();
    PopupActions(const PopupActions&) = delete;
    PopupActions& operator=(const PopupActions&) = delete;

    PopupActionsHost* host = nullptr;  // the controller, which outlives this object

    // On every show and hide: work in flight is cancelled, the captured formatting forgotten.
    void reset();
    // A button: a second click on the button of the open pane closes the pane.
    void perform(const PopupActionID& id);
    // The result replaces an editable selection, else it is copied; the panel hides first.
    void useResult(const ClipboardPayload& payload);
    // Formatted when the text shares the captured selection's style table, else plain.
    void useResult(const RichText& text);
    // The selection's formatting, captured at most once per showing; `completion` runs on the main queue
    // (at once when it is known or cannot be had).
    void selectionFormatting(std::function<void(const std::optional<SelectionFormatting>&)> completion);
    // Shows a pane (or none) and cancels the work of panes that are gone.
    void setDetail(std::optional<PopupDetail> detail);
    // Registers the work of the pane of `action` so that closing that pane cancels it.
    void setTask(TextAction action, std::shared_ptr<PopupTask> task);
    PanelMenu menu(const PopupContext& context) const;
    void toggle(const PanelMenu::Item& item);
    void downloadTranslation(const TranslationPair& pair);
    // No URL opens nothing.
    void open(const std::optional<std::string>& url);
    // A link from the selection's text or an article: only web and mail addresses are handed to the
    // desktop; the panel hides first.
    void openLink(const std::string& url);

    // The pane callbacks, handed to the flows.
    void applyTranslation(const UUID& id);
    void openTranslationInBrowser();
    void openDefinitionInDictionary();
    void cycleCorrection(const UUID& id, int issue);
    void applyCorrection(const UUID& id);
    void useCommandOutput(const UUID& id, PanelCommand::Use use);

    AppSettings& settings() const { return settings_; }
    const Services& services() const { return services_; }

    // Whether `detail` is the pane shown now: same kind, same id.
    bool isShown(const PopupDetail& detail) const;

private:
    void perform(TextAction action, const PopupContext& context);
    void cut(const PopupContext& context);

    AppSettings& settings_;
    Services services_;
    std::shared_ptr<PopupTask> translationTask_, spellCheckTask_, typographyTask_, definitionTask_;
    struct Capture;
    std::shared_ptr<Capture> capture_;
    std::optional<SelectionFormatting> formatting_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tekstush
