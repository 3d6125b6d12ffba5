#pragma once
// The bug-report window: 520 wide, only its height changes (420 and up). It sees every key press before
// the focused field, for Ctrl+Enter (send), Ctrl+W (close) and the editing keys in any layout, and leaves
// every key to an input method while one is composing. Made on a show after a close. Main thread.

#include "Core/BugReport/BugReportWindowController.h"
#include "UI/BugReport/BugReportView.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QKeyEvent;

namespace tekstush {

class KeyboardLayout;

class BugReportWindow final : public BugReportWindowView {
public:
    struct Context {
        std::weak_ptr<BugReportWindowController> controller;
        std::shared_ptr<TaskQueue> mainQueue;
        std::string host;
        std::shared_ptr<FileOpener> files;
        // The layout whose characters name the keys; none: the keys' own names.
        std::shared_ptr<KeyboardLayout> layout;
        // The program's key code of an X keycode; none: the keys' own names.
        std::function<std::optional<std::uint16_t>(quint32)> keyCode;
        // As the window closes, while it is still listed among the program's windows.
        std::function<void(QWidget*)> closed;
    };

    explicit BugReportWindow(Context context);
    ~BugReportWindow() override;

    void present() override;
    void close() override;

    // Null until shown and after it closes.
    QWidget* window() const { return window_; }
    BugReportView* view() const { return view_; }
    // A key press as the window receives it before the focused field; true when it was taken.
    bool handleKeyPress(const QKeyEvent& event);

private:
    class Filter;
    Context context_;
    QPointer<QWidget> window_;
    QPointer<BugReportView> view_;
    std::map<std::uint16_t, char16_t> characters_;
    bool composing_ = false;
};

}  // namespace tekstush
