#pragma once
// The main-queue owner of everything around the clipboard history that is not the store itself:
// applies and follows the history preferences, records what the clipboard monitor reports, keeps
// secrets out, records explicit copies, takes back deleted selections' copies, prunes expired items
// hourly, saves at quit, and runs the paste commands through the paste service. The paste cycler and
// the history window are its neighbours: the application's commands for them pass through here.

#include "Core/App/Controls/ClipboardControl.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/ContentFilter.h"
#include "Core/Clipboard/Control/ClipboardMonitor.h"
#include "Core/Clipboard/Control/PasteService.h"
#include "Core/Clipboard/Cycler/PasteCycling.h"
#include "Core/Foundation/Geometry.h"
#include "Core/History/HistoryPanelActions.h"
#include "Core/Selection/Control/SelectionClipboard.h"
#include "Core/Selection/SelectionGesture.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tekstush {

class Accessibility;
class AppSettings;
class AppState;
class KeyPoster;
class ModifierKeys;

// What the controller needs of the history window.
class HistoryWindowing {
public:
    virtual ~HistoryWindowing() = default;
    virtual bool isVisible() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // What the window's paste, copy, record, settings and close do; given once, right after it is made.
    virtual void setActions(HistoryPanelActions actions) = 0;
};

class ClipboardController final : public ClipboardControl,
                                  public SelectionClipboard,
                                  public std::enable_shared_from_this<ClipboardController> {
public:
    // Imports a copied image off the main queue: `readData` gives the bytes read with its change,
    // once (nothing after that).
    using ImageImport =
        std::function<void(ClipboardHistory&, ClipboardItem::Origin, const std::optional<ClipboardSource>&,
                           std::function<std::optional<std::string>()> readData)>;

    struct Dependencies {
        std::shared_ptr<AppSettings> settings;
        std::shared_ptr<AppState> state;
        std::shared_ptr<ClipboardHistory> history;
        std::shared_ptr<PasteboardService> pasteboard;
        std::shared_ptr<KeyPoster> keys;
        std::shared_ptr<Accessibility> accessibility;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<TaskQueue> main;
        std::shared_ptr<TaskQueue> pasteQueue;      // "ru.tekstush.paste"
        std::shared_ptr<TaskQueue> probeQueue;      // "ru.tekstush.selection-probe"
        std::function<void(double seconds)> sleep;  // the paste queue's waits; a real sleep by default
        std::function<bool()> secureInput;          // input goes to a password field
        std::function<void()> beep;
        // The neighbours, made on first use; without them there is no cycler and no panel to mind.
        std::function<std::shared_ptr<PasteCycling>()> makeCycler;
        std::function<std::shared_ptr<HistoryWindowing>()> makeHistoryPanel;
        ImageImport importImage;  // the history's own import by default
        // Where the clipboard monitor waits for other applications' data: a serial queue of its own
        // ("ru.tekstush.clipboard-read"); the main queue without one, where only fakes belong.
        std::shared_ptr<TaskQueue> readQueue;
        std::shared_ptr<Clock> clock;                // times the monitor's reads; the system's by default
        std::shared_ptr<PasteboardService> primary;  // the primary selection, which terminals paste; may be null
        // Tells whether the cycler hot key's modifiers are still held at its press.
        std::shared_ptr<ModifierKeys> modifierKeys;
    };

    static constexpr double pruneInterval = 3600;
    // A paste from the history window waits this long for the window to be gone.
    static constexpr double historyPasteDelay = 0.12;
    static constexpr double secondsPerDay = 86400;

    static std::shared_ptr<ClipboardController> create(Dependencies dependencies);
    ~ClipboardController() override;
    ClipboardController(const ClipboardController&) = delete;
    ClipboardController& operator=(const ClipboardController&) = delete;

    // Set by the selection coordinator when it is made.
    std::weak_ptr<SelectionContextProviding> selectionContext;
    std::function<void(const ClipboardPayload&)> writeToSystemClipboard;
    std::function<void()> openSettings;
    void setOpenSettings(std::function<void()> f) override { openSettings = std::move(f); }
    // Pastes a hand-made template item; answers whether it did. Without it templates paste literally.
    std::function<bool(const ClipboardItem& item, double delay, bool fromHotKey)> pasteTemplate;

    void start() override;
    void stop() override;
    void saveNow() override { d_.history->saveNow(); }

    void recordExplicitCopy(std::u16string_view text, const std::optional<ClipboardSource>& source) override;
    bool isIgnoredContent(std::u16string_view text) override;
    bool undoSelectionCopy(const RecordedCopy& copy) override;
    void setSelectionContext(std::weak_ptr<SelectionContextProviding> context) override {
        selectionContext = std::move(context);
    }
    void setWriteToSystemClipboard(std::function<void(const ClipboardPayload&)> write) override {
        writeToSystemClipboard = std::move(write);
    }

    // Paste commands; main queue. Each beeps when it cannot run and does nothing while the cycler runs.
    void pasteImmediately(bool fromHotKey) override;
    void pasteLatest(const std::u16string& currentSelection) override;
    void pasteNewest(double delay);
    // Puts the newest item on the primary selection for a terminal's own middle-click paste and counts it
    // pasted; false, and nothing counted, when there is no text to put there.
    bool offerNewestOnPrimary();
    void replaceSelection(const ClipboardPayload& payload, bool fromHotKey) override;
    // The common end of every history paste: queues the paste and marks the items pasted once it went out.
    void paste(const ClipboardPayload& payload, const std::vector<ClipboardItem>& items, double delay, bool fromHotKey);
    // The paste candidates after a look at the focused field, and its caret; for the paste cycler.
    void resolveCandidates(bool probingWhenEmpty,
                           std::function<void(std::vector<ClipboardItem>, std::optional<Rect>)> completion);

    ClipboardHistory& history() override { return *d_.history; }
    const std::shared_ptr<ClipboardMonitor>& monitor() const { return monitor_; }
    const std::shared_ptr<PasteService>& paster() const { return paster_; }
    const ContentFilter& contentFilter() const { return *contentFilter_; }
    ShortcutKeyCodes keyCodes() const;
    // The neighbours, made on first use; none without their maker.
    std::shared_ptr<PasteCycling> cycler();
    // The window gets its actions when it is made.
    std::shared_ptr<HistoryWindowing> historyPanel();

    // The neighbours' commands; the cycler and the window are made only to be shown.
    void cycle(const HotKey& hotKey) override;
    bool isCyclerActive() const override;
    void endCycler() override;
    void beginTrackpadCycler() override;
    void placeCycler(int source, int row) override;
    void commitCycler() override;
    bool isHistoryVisible() const override;
    void showHistory() override;
    void hideHistory() override;

private:
    explicit ClipboardController(Dependencies dependencies);
    void trackSettings();
    void applySettings();
    void schedulePrune();
    void recordSystemCopy(HistoryCandidate candidate, const std::optional<RunningApplication>& application);

    void clearStage();
    // Before a cycler starts: false, with a beep, when the history holds nothing at all (collections
    // included); else the selection read is dropped and the history window hidden.
    bool prepareCycler();
    void pasteFirstCandidate(bool fromHotKey);
    void startCycler(const CyclerTrigger& trigger);
    void pasteItems(const std::vector<ClipboardItem>& items, bool fromHotKey);
    HistoryPanelActions historyPanelActions();
    void hidePanel();
    void copyFromPanel(const ClipboardPayload& payload, const std::vector<ClipboardItem>& items);
    // Probes the frontmost application and hands over the candidates and the caret; false, and no
    // call, when there is none or it is us.
    bool probeCandidates(std::function<void(std::vector<ClipboardItem>, std::optional<Rect>)> completion);
    void beep();

    Dependencies d_;
    std::shared_ptr<ClipboardMonitor> monitor_;
    std::shared_ptr<PasteService> paster_;
    std::optional<TaskID> pruneTimer_;
    std::shared_ptr<const ContentFilter> contentFilter_;
    std::optional<std::vector<SensitiveContentPreset>> appliedContentPresets_;
    std::shared_ptr<PasteCycling> cycler_;
    std::shared_ptr<HistoryWindowing> historyPanel_;
};

}  // namespace tekstush
