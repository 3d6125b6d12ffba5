#pragma once
// The small form that asks for a snippet template's input fields before the snippet is pasted: one
// field per name, Return submits, Tab and Shift+Tab move between the fields, Escape, the Cancel button
// or the focus going elsewhere cancels. It takes the keyboard while it is up and gives it back to the
// application the user works in when it goes. Main thread only.

#include "Core/Clipboard/Snippets/SnippetPaster.h"
#include "Core/Foundation/Geometry.h"
#include "Core/HotKeys/Values/HotKey.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tekstush {

class Screens;

struct SnippetInputModel {
    std::optional<std::u16string> title;
    std::vector<std::u16string> names;
    std::vector<std::u16string> values;  // one per name
    int focusedIndex = 0;
    std::uint64_t focusRequest = 0;  // each increase moves the keyboard focus to `focusedIndex`

    void reset(std::vector<std::u16string> newNames, std::optional<std::u16string> newTitle);
    // +1 or -1, wrapping around.
    void moveFocus(int step);
    // Every name with the value typed for it, as typed; a name given twice keeps its first value.
    SnippetInputAsking::Values answer() const;

    bool operator==(const SnippetInputModel&) const = default;
};

// The form's window as the controller drives it.
class SnippetInputPanel {
public:
    virtual ~SnippetInputPanel() = default;
    // Refills the form from the model and gives its height at the form's width.
    virtual double reload(const SnippetInputModel& model) = 0;
    // Moves the keyboard focus to the model's focused field.
    virtual void focusField(int index) = 0;
    // Places the panel (panel space) and gives it the keyboard for the request.
    virtual void show(const Rect& frame, std::uint64_t request) = 0;
    // Orders it out; the keyboard goes back to where it was.
    virtual void hide() = 0;
};

class SnippetInputController final : public SnippetInputAsking,
                                     public std::enable_shared_from_this<SnippetInputController> {
public:
    static constexpr double width = 380;

    // `makePanel` is called on the first request; the panel lives as long as the controller.
    static std::shared_ptr<SnippetInputController> make(std::function<std::unique_ptr<SnippetInputPanel>()> makePanel,
                                                        std::shared_ptr<Screens> screens);

    void ask(const std::vector<std::u16string>& names, const std::optional<std::u16string>& title,
             std::function<void(std::optional<Values>)> completion) override;

    // From the form.
    void submit();
    void cancel();
    void setValue(int index, std::u16string value);
    // The user put the focus into a field.
    void fieldFocused(int index);
    // A key the form got before its field: true when it was taken. `composing`: an input method is
    // composing in the focused field, and the key is its own.
    bool handleKey(std::uint32_t keyCode, HotKeyModifiers modifiers, bool composing);
    // The panel lost the keyboard while it showed `request`: that request is cancelled, never a newer one.
    void resignedKey(std::uint64_t request);

    const SnippetInputModel& model() const { return model_; }
    bool isPending() const { return static_cast<bool>(completion_); }
    std::uint64_t request() const { return request_; }

    // The frame of a form `height` high on a screen whose visible frame is `visible`: centred across,
    // its centre at 60% of the height, 8 points from every edge.
    static Rect placement(double height, const Rect& visible);

private:
    SnippetInputController(std::function<std::unique_ptr<SnippetInputPanel>()> makePanel,
                           std::shared_ptr<Screens> screens)
        : makePanel_(std::move(makePanel)), screens_(std::move(screens)) {}
    void finish(std::optional<Values> answer, bool hides = true);

    std::function<std::unique_ptr<SnippetInputPanel>()> makePanel_;
    std::shared_ptr<Screens> screens_;
    std::unique_ptr<SnippetInputPanel> panel_;
    SnippetInputModel model_;
    std::function<void(std::optional<Values>)> completion_;
    // Requests a newer one replaced, answered nil when the form goes, before it.
    std::vector<std::function<void(std::optional<Values>)>> superseded_;
    std::uint64_t request_ = 0;
};

}  // namespace tekstush
