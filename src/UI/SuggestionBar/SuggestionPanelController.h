#pragma once
// The suggestion bar's window: the row of suggestions on a floating panel placed by the text caret,
// below it or, near the screen's bottom, above it. It never takes the focus nor activates the program,
// so typed keys keep going to the application typed in; it reacts to the mouse only. Main thread.

#include "Core/Foundation/Geometry.h"
#include "Core/Suggestions/SuggestionText.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tekstush {

class PopupContainerView;
class PopupPanel;
class Screens;
class SuggestionBarView;
class WindowSystem;

class SuggestionPanelController {
public:
    SuggestionPanelController(std::shared_ptr<Screens> screens, std::shared_ptr<WindowSystem> windows);
    ~SuggestionPanelController();
    SuggestionPanelController(const SuggestionPanelController&) = delete;
    SuggestionPanelController& operator=(const SuggestionPanelController&) = delete;

    // Indices are into the list last shown.
    std::function<void(std::size_t)> onAccept;
    std::function<void(std::size_t)> onBlock;
    std::function<void(std::size_t)> onForget;
    std::function<void()> onOpenSettings;
    // Whether an item's menu offers to forget it; none offers it for none.
    std::function<bool(const Suggestion&)> canForget;

    // `anchor`: the caret in accessibility space (top-left origin, y down). Hiding is the panel's
    // `orderOut`.
    void show(const std::vector<Suggestion>& suggestions, const Rect& anchor);
    // The panel is shown and the pointer is over it.
    bool isMouseOver() const;

    // The size the bar needs for the list, once it draws it.
    Size render(const std::vector<Suggestion>& suggestions);
    // The panel's frame (panel space) for a bar of that size by the caret; remembers which side it took.
    Rect place(Size size, const Rect& anchor);

    PopupPanel& panel() const { return *panel_; }
    PopupContainerView& container() const { return *container_; }
    SuggestionBarView& hostingView() const { return *hostingView_; }
    bool isAboveCaret() const { return isAboveCaret_; }
    const std::optional<Rect>& anchor() const { return anchor_; }

private:
    std::shared_ptr<Screens> screens_;
    SuggestionBarView* hostingView_;
    PopupContainerView* container_;
    std::unique_ptr<PopupPanel> panel_;
    bool isAboveCaret_ = false;
    std::optional<Rect> anchor_;
};

}  // namespace tekstush
