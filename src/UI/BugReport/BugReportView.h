#pragma once
// The views inside the bug-report window: the form (header, title and description, the attachment rows
// with their previews, the button row with a failure and the offer to save a file) and the confirmation
// after a delivery. They draw the model and change it only through its draft and operations.

#include "Core/BugReport/BugReportModel.h"
#include "Core/Foundation/Queue.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tekstush {

class FileOpener;
class SettingsRow;
class SettingsSwitch;

struct BugReportViewContext {
    std::shared_ptr<BugReportModel> model;
    std::shared_ptr<TaskQueue> mainQueue;
    // The host reports are sent to, for the thanks after a send.
    std::string host;
    std::shared_ptr<FileOpener> files;
    std::function<void()> cancel;
    std::function<void()> close;
};

// A multi-line plain-text editor on a rounded field, with its placeholder while it is empty.
class DetailsEditor final : public QFrame {
public:
    explicit DetailsEditor(QWidget* parent = nullptr);
    QPlainTextEdit* editor() const { return editor_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPlainTextEdit* editor_;
};

// An attachment: title and subtitle, a "Показать" button with the preview, and its switch.
class AttachmentRow final : public QWidget {
public:
    AttachmentRow(const QString& title, QWidget* parent = nullptr);
    void setContent(const QString& subtitle, const QString& preview);
    SettingsSwitch* toggle() const { return toggle_; }
    QPushButton* showButton() const { return show_; }
    QLabel* subtitle() const;
    // The open preview, none while closed.
    QWidget* preview() const { return preview_; }
    QString previewText() const { return previewText_; }

private:
    void togglePreview();
    SettingsRow* row_;
    SettingsSwitch* toggle_;
    QPushButton* show_;
    QString previewText_;
    QPointer<QWidget> preview_;
};

// The preview's content: the text monospaced and selectable, scrolling past 320 points.
QWidget* makeAttachmentPreview(const QString& text, QWidget* parent);

class BugReportForm final : public QWidget {
public:
    explicit BugReportForm(BugReportViewContext context, QWidget* parent = nullptr);
    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* detailsField() const { return details_->editor(); }
    AttachmentRow* systemRow() const { return system_; }
    AttachmentRow* sourceRow() const { return source_; }
    AttachmentRow* settingsRow() const { return settings_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }
    QWidget* notice() const { return notice_; }
    QLabel* noticeText() const { return noticeText_; }
    QPushButton* saveButton() const { return save_; }

protected:
    void showEvent(QShowEvent*) override;

private:
    void sync();
    BugReportViewContext context_;
    QLineEdit* title_;
    DetailsEditor* details_;
    AttachmentRow *system_, *source_, *settings_;
    QWidget* notice_;
    QLabel* noticeText_;
    QPushButton* save_;
    QPushButton* cancel_;
    QPushButton* send_;
};

class BugReportSentView final : public QWidget {
public:
    BugReportSentView(const BugReportDelivery& delivery, const BugReportViewContext& context,
                      QWidget* parent = nullptr);
};

// The form, or the confirmation while the model's phase is "sent", following the phase.
class BugReportView final : public QWidget {
public:
    explicit BugReportView(BugReportViewContext context, QWidget* parent = nullptr);
    // The one shown now.
    BugReportForm* form() const { return form_; }
    BugReportSentView* sentView() const { return sent_; }

private:
    void sync();
    BugReportViewContext context_;
    QPointer<BugReportForm> form_;
    QPointer<BugReportSentView> sent_;
};

}  // namespace tekstush
