/*
 * Asks the user for the values of named snippet fields in a panel and hands them to a callback.
 * Each ask resets the model, loads and places the panel, and gives the request a number. Keys,
 * edits and focus changes update the model until submit, cancel or loss of the keyboard leads to
 * finish, which reports once and hides the panel. The panel is created on first use and kept for
 * later requests.
 */
#include "Core/Clipboard/Snippets/SnippetInputController.h"

#include "Core/Foundation/Log.h"
#include "Core/System/ScreenGeometry.h"
#include "Platform/Screens.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tekstush {

namespace {
constexpr std::uint32_t returnKeyCode = 36, enterKeyCode = 76, tabKeyCode = 48, escapeKeyCode = 53;
}  // namespace

// Names and values must have the same length, since they are matched by index.
void SnippetInputModel::reset(std::vector<std::u16string> newNames, std::optional<std::u16string> newTitle) {
    title = std::move(newTitle);
    names = std::move(newNames);
    values.assign(names.size(), std::u16string());
    focusedIndex = 0;
}

void SnippetInputModel::moveFocus(int step) {
    const int n = static_cast<int>(names.size());
    if (n == 0) return;
    // The second modulo handles negative steps, as C++ keeps the sign of the dividend. With three
    // fields, one step back from 0 gives (-1 + 3) % 3 = 2.
    focusedIndex = ((focusedIndex + step) % n + n) % n;
    ++focusRequest;
}

SnippetInputAsking::Values SnippetInputModel::answer() const {
    SnippetInputAsking::Values values;
    for (std::size_t i = 0; i < std::min(names.size(), this->values.size()); ++i)
        values.emplace(names[i], this->values[i]);  // the first occurrence wins
    return values;
}

std::shared_ptr<SnippetInputController> SnippetInputController::make(
    std::function<std::unique_ptr<SnippetInputPanel>()> makePanel, std::shared_ptr<Screens> screens) {
    return std::shared_ptr<SnippetInputController>(
        new SnippetInputController(std::move(makePanel), std::move(screens)));
}

// Centres the form across the area and puts its middle at 60% of the height. For an area from 0 to
// 1000 and a form 200 high, y is 600 - 100 = 500. An 8-unit margin is kept; if the form cannot
// fit, the maximum edge wins because min is applied last.
Rect SnippetInputController::placement(double height, const Rect& v) {
    const double x = std::min(v.maxX() - width - 8, std::max(v.minX() + 8, v.minX() + v.width / 2 - width / 2));
    const double y = std::min(v.maxY() - height - 8, std::max(v.minY() + 8, v.minY() + 0.6 * v.height - height / 2));
    return {std::round(x), std::round(y), width, height};
}

void SnippetInputController::ask(const std::vector<std::u16string>& names, const std::optional<std::u16string>& title,
                                 std::function<void(std::optional<Values>)> completion) {
    // The older request is cancelled, but hears so only as the form goes: what it does then (typing back the
    // abbreviation it took) must reach the application, not this form, which stays up with the keyboard.
    if (completion_) superseded_.push_back(std::exchange(completion_, nullptr));
    completion_ = std::move(completion);
    // The number lets resignedKey tell a late focus loss of an earlier request from one of this
    // request.
    ++request_;
    Log::clipboard.info("Snippet form asks for {} fields", names.size());
    model_.reset(names, title);
    if (!panel_ && makePanel_) panel_ = makePanel_();
    if (!panel_) {
        // With no panel to show, the callback hears of the cancellation before ask returns, as do
        // any superseded ones.
        finish(std::nullopt);
        return;
    }
    const double height = panel_->reload(model_);
    Rect visible;
    if (screens_)
        if (const auto screen = ScreenGeometry::screen(*screens_, screens_->pointerLocation()))
            visible = screen->visibleFrame;
    panel_->show(placement(height, visible), request_);
    ++model_.focusRequest;
    panel_->focusField(model_.focusedIndex);
}

// Does nothing when no request is pending, so a second call for the same request is harmless.
void SnippetInputController::finish(std::optional<Values> answer, bool hides) {
    if (!completion_) return;
    // Cleared first: the focus loss that ordering out causes finds nothing pending.
    auto completion = std::exchange(completion_, nullptr);
    auto superseded = std::exchange(superseded_, {});
    if (hides && panel_) panel_->hide();
    // Older requests are told first, oldest to newest, then the current one. The members are
    // already emptied, so a callback may start a new ask without disturbing this loop.
    for (auto& older : superseded) older(std::nullopt);
    completion(std::move(answer));
}

void SnippetInputController::submit() {
    finish(model_.answer());
}

void SnippetInputController::cancel() {
    finish(std::nullopt);
}

void SnippetInputController::setValue(int index, std::u16string value) {
    if (index >= 0 && index < static_cast<int>(model_.values.size())) model_.values[index] = std::move(value);
}

void SnippetInputController::fieldFocused(int index) {
    if (index >= 0 && index < static_cast<int>(model_.names.size())) model_.focusedIndex = index;
}

// Returns whether the key was used. While an input method is composing, keys are left to it, so
// Return can confirm a composition without submitting the form.
bool SnippetInputController::handleKey(std::uint32_t keyCode, HotKeyModifiers modifiers, bool composing) {
    if (!panel_ || composing) return false;
    switch (keyCode) {
        case returnKeyCode:
        case enterKeyCode:
            submit();
            return true;
        case tabKeyCode:
            model_.moveFocus(modifiers.contains(HotKeyModifiers::shift) ? -1 : 1);
            panel_->focusField(model_.focusedIndex);
            return true;
        case escapeKeyCode:
            cancel();
            return true;
        default:
            return false;
    }
}

void SnippetInputController::resignedKey(std::uint64_t request) {
    if (request == request_) finish(std::nullopt);
}

}  // namespace tekstush
