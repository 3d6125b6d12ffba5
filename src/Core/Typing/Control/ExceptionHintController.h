#pragma once
// The small hint that shows near the caret after the same fix of the same word was undone twice and
// offers to leave that word alone: one click adds it to the fix's exception list, the hint confirms in
// place and goes by itself. It never takes the keyboard focus. Main thread only.

#include "Core/App/Controls/TypingControl.h"
#include "Core/Autocorrect/WordExceptions.h"
#include "Core/Foundation/Geometry.h"
#include "Core/Foundation/Queue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tekstush {

class AppSettings;
class Screens;

struct ExceptionHint {
    std::u16string word;  // lower case, as the exception lists keep it
    WordException exception = WordException::layout;
    bool isAdded = false;

    std::u16string title() const;
    std::u16string subtitle() const;
    // The symbol before the texts.
    const char* systemImage() const;
    bool operator==(const ExceptionHint&) const = default;
};

// The hint's floating window as the controller needs it.
class ExceptionHintPanel {
public:
    struct Handlers {
        std::function<void()> add;    // "Не трогать"
        std::function<void()> close;  // the close button
        std::function<void(bool)> hoverChange;
    };
    virtual ~ExceptionHintPanel() = default;
    virtual void setHandlers(Handlers handlers) = 0;
    // Draws the hint and gives the size it takes, each side rounded up to a whole point.
    virtual Size render(const ExceptionHint& hint) = 0;
    // Panel space: origin at the bottom left of the primary screen, y up.
    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame) = 0;
    // Shows it above other windows, fully opaque, without taking the focus.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

class ExceptionHintController final : public ExceptionHintControl,
                                      public std::enable_shared_from_this<ExceptionHintController> {
public:
    struct Dependencies {
        std::shared_ptr<AppSettings> settings;
        std::shared_ptr<ExceptionHintPanel> panel;
        std::shared_ptr<Screens> screens;
        std::shared_ptr<TaskQueue> main;
    };

    static constexpr double visibleDuration = 8;
    static constexpr double afterHoverDuration = 3;
    static constexpr double confirmationDuration = 2.5;

    static std::shared_ptr<ExceptionHintController> create(Dependencies dependencies);
    ~ExceptionHintController() override;

    // `anchor`: the caret in accessibility space (top-left origin, y down); none places it by the pointer.
    void show(const std::u16string& word, WordException exception, std::optional<Rect> anchor) override;
    void hide();

    // What the view's buttons and hover call.
    void add();
    void setHovered(bool hovered);

    const std::optional<ExceptionHint>& hint() const { return hint_; }
    bool isHovered() const { return isHovered_; }
    bool isHidePending() const { return hideTask_.has_value(); }
    // Where a hint of `size` goes for the caret `anchor` (panel space).
    Rect frame(Size size, const std::optional<Rect>& anchor) const;

private:
    explicit ExceptionHintController(Dependencies dependencies) : d_(std::move(dependencies)) {}
    void scheduleHide(double after, bool evenIfHovered);

    Dependencies d_;
    std::optional<ExceptionHint> hint_;
    std::optional<TaskID> hideTask_;
    bool isHovered_ = false;
};

}  // namespace tekstush
