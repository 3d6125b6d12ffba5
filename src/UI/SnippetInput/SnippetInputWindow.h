#pragma once
// The snippet input form: a heading, one labelled field per input name, and the Cancel and Paste
// buttons, on a panel that takes the keyboard while it shows. Keys go to the controller first; only
// those it leaves go on to the field.

#include "Core/Clipboard/Snippets/SnippetInputController.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tekstush {

class KeyPanel;
class WindowSystem;

class SnippetInputWindow final : public QObject, public SnippetInputPanel {
public:
    SnippetInputWindow(std::weak_ptr<SnippetInputController> controller, std::shared_ptr<WindowSystem> windows);
    ~SnippetInputWindow() override;

    double reload(const SnippetInputModel& model) override;
    void focusField(int index) override;
    void show(const Rect& frame, std::uint64_t request) override;
    void hide() override;

    KeyPanel& panel() { return *panel_; }
    const std::vector<QLineEdit*>& fields() const { return fields_; }
    QLabel& heading() { return *title_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<SnippetInputController> controller_;
    std::shared_ptr<WindowSystem> windows_;
    std::unique_ptr<KeyPanel> panel_;
    QWidget* form_ = nullptr;
    QLabel* title_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<QLineEdit*> fields_;
    std::vector<QWidget*> rowWidgets_;
    std::uint64_t shownFor_ = 0;
    std::optional<std::uint64_t> keyFor_;  // the request the panel had the keyboard for
    bool composing_ = false;
};

}  // namespace tekstush
