#pragma once
// What the program's ordinary windows do as they close: while another titled window of ours is on
// screen the program keeps the keyboard; otherwise it goes back to where the user was. Main thread.

#include <QWidget>

#include <functional>

namespace tekstush {

// Whether a window other than `closing` keeps the program active: visible, not minimised, with a title
// bar and not a floating panel, tooltip or menu.
bool keepsActivation(const QWidget* closing);
// Calls `handBack` unless another window keeps the program active.
void yieldActivation(const QWidget* closing, const std::function<void()>& handBack);

// Ctrl+W closes `window` as its close button does, as in any window; where no window manager draws a
// title bar it is the only way to close it.
void closesWithCtrlW(QWidget* window);
// Esc closes `window` as its close button does.
void closesWithEscape(QWidget* window);

// A top-level window that is deleted once closed; `closing` hears of it first, while it is still listed
// among the program's windows.
class ClosingWindow final : public QWidget {
public:
    explicit ClosingWindow(std::function<void(QWidget*)> closing);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void(QWidget*)> closing_;
};

}  // namespace tekstush
