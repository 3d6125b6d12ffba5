#pragma once
// The rows that edit what one trackpad gesture does: the row with its icon, title, explanation and
// picker, and under it the key recorder, the command with its test run, or the cycler's instructions.

#include "Core/Panel/CustomActionRunner.h"
#include "Core/SettingsUI/TrackpadPage.h"
#include "UI/Settings/SettingsPages.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tekstush {

class SettingsIcon;

// The command field with a test run; the result stays until the command is edited or run again.
class GestureCommandRow final : public QWidget {
public:
    GestureCommandRow(std::function<std::u16string()> get, std::function<void(const std::u16string&)> set,
                      std::shared_ptr<const CustomActionRunner> runner, std::shared_ptr<TaskQueue> mainQueue,
                      QWidget* parent = nullptr);
    void run();
    // The field shows the stored script again unless the user is typing in it.
    void refresh();
    bool isRunning() const { return isRunning_; }
    QPlainTextEdit* field() const { return field_; }
    QPushButton* runButton() const { return run_; }
    QLabel* status() const { return status_; }

private:
    void showStatus();
    std::function<std::u16string()> get_;
    std::function<void(const std::u16string&)> set_;
    std::shared_ptr<const CustomActionRunner> runner_;
    std::shared_ptr<TaskQueue> mainQueue_;
    QPlainTextEdit* field_;
    QWidget* spinner_;
    QPushButton* run_;
    QLabel* status_;
    bool isRunning_ = false;
    std::optional<CustomActionRunner::Result> result_;
};

class GestureActionRows final : public QWidget {
public:
    struct Binding {
        std::function<TrackpadAction()> get;
        std::function<void(const TrackpadAction&)> set;
        std::function<void()> track;  // reads what `get` depends on, observed
    };
    GestureActionRows(std::string_view symbol, const QString& title,
                      std::function<std::optional<std::u16string>()> note, bool allowsCycler, Binding action,
                      const SettingsPageContext& context, QWidget* parent = nullptr);

    QComboBox* picker() const { return picker_; }
    QLabel* subtitle() const { return subtitle_; }
    bool iconIsAssigned() const { return assignedLook_; }
    // What shows under the row: none, "shortcut", "shell" or "cycler".
    QWidget* detail() const { return detail_; }
    void refresh();

private:
    void fillPicker();
    void choose(int index);
    void showDetail(TrackpadAction::Kind kind);

    std::string symbol_;
    std::function<std::optional<std::u16string>()> note_;
    bool allowsCycler_;
    Binding action_;
    SettingsPageContext context_;
    QWidget* iconHolder_;
    SettingsIcon* icon_ = nullptr;
    bool assignedLook_ = false;
    QLabel* subtitle_;
    QComboBox* picker_;
    std::vector<GestureAction::MenuEntry> entries_;
    QVBoxLayout* detailBox_;
    QWidget* detail_ = nullptr;
    std::optional<TrackpadAction::Kind> detailKind_;
};

}  // namespace tekstush
