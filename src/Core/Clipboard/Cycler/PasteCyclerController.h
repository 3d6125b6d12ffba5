#pragma once
// One cycle of the paste cycler: while the cycler hot key's modifiers stay held (or a finger stays on
// the trackpad's cycler zone) a strip of recent items and collections shows beside the caret; further
// presses step through it, the hot key with Shift steps back, the arrows with the same modifiers switch
// sources, Escape cancels, and letting go pastes the selected item. The keys a cycle needs are global
// hot keys of its own, held only while the cycle can use them. Main thread only.

#include "Core/Clipboard/Cycler/PasteCycling.h"
#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/HotKeys/HotKeyCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tekstush {

class ModifierKeys;
class Screens;

// The strip's window as the cycler needs it.
class CyclerStrip {
public:
    virtual ~CyclerStrip() = default;
    // Rebuilds the strip for the selection and gives the size it takes.
    virtual Size render(const CyclerSelection& selection, const CyclerTrigger& trigger) = 0;
    virtual bool isVisible() const = 0;
    // Places it (panel space) and shows it without taking the focus or the mouse.
    virtual void show(const Rect& frame) = 0;
    virtual void hide() = 0;
};

class PasteCyclerController final : public PasteCycling, public std::enable_shared_from_this<PasteCyclerController> {
public:
    struct Dependencies {
        std::shared_ptr<HotKeyCenter> hotKeys;  // the one that holds the program's own hot keys
        std::shared_ptr<CyclerStrip> strip;
        std::shared_ptr<Screens> screens;
        std::shared_ptr<ModifierKeys> modifiers;
        std::shared_ptr<TaskQueue> main;
        std::shared_ptr<Clock> clock;  // its uptime times the cycle
        std::function<void()> beep;
    };

    static constexpr double pollInterval = 1.0 / 60;
    // A cycle never let go ends by itself.
    static constexpr double timeLimit = 60;
    // A cycle let go before its sources came pastes only this long afterwards: later the user has
    // moved on, and whatever has the focus then is not what they meant.
    static constexpr double committedWaitLimit = 3;
    static constexpr std::uint32_t escapeKeyCode = 53;
    static constexpr std::uint32_t rightArrowKeyCode = 124;
    static constexpr std::uint32_t leftArrowKeyCode = 123;

    static std::shared_ptr<PasteCyclerController> make(Dependencies dependencies);
    ~PasteCyclerController() override;
    PasteCyclerController(const PasteCyclerController&) = delete;
    PasteCyclerController& operator=(const PasteCyclerController&) = delete;

    bool isActive() const override { return active_; }
    bool isCommitted() const override { return committed_; }
    void begin(const CyclerTrigger& trigger, std::function<void(const ClipboardItem&)> onPaste) override;
    void setSources(std::vector<CyclerSource> sources, std::optional<Rect> caret) override;
    void step(int by) override;
    void place(int source, int row) override;
    void commit() override;
    void end() override;

    void switchSource(int by);
    const CyclerSelection& selection() const { return selection_; }
    const CyclerTrigger& trigger() const { return trigger_; }
    // The anchor of the strip in panel space; none until the sources came.
    const std::optional<Rect>& anchor() const { return anchor_; }

private:
    explicit PasteCyclerController(Dependencies dependencies) : d_(std::move(dependencies)) {}
    void registerKey(std::uint32_t keyCode, std::uint64_t modifiers, void (*action)(PasteCyclerController&));
    void releaseKeys();
    void schedulePoll();
    void poll();
    void finish();
    void render();
    void changed();

    Dependencies d_;
    bool active_ = false;
    bool committed_ = false;
    CyclerSelection selection_;
    CyclerTrigger trigger_;
    std::optional<std::uint64_t> requiredModifiers_;
    std::optional<Rect> anchor_;
    double startedAt_ = 0;
    std::function<void(const ClipboardItem&)> onPaste_;
    std::optional<TaskID> pollTimer_;
    std::optional<TaskID> commitDeadline_;
    std::vector<HotKeyCenter::Token> temporaryTokens_;
};

}  // namespace tekstush
