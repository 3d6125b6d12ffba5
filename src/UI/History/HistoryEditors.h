#pragma once
// The history window's text entries: the item editor in the preview pane (text, title, placeholders of
// templates) and the collection bar that names a collection and picks its symbol.

#include "Core/History/HistoryPanelModel.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace tekstush {

class ItemEditor final : public QWidget {
public:
    explicit ItemEditor(std::shared_ptr<HistoryPanelModel> model, QWidget* parent = nullptr);
    void sync();
    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* textArea() const { return text_; }
    QAbstractButton* saveButton() const { return save_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QToolButton* placeholderButton() const { return placeholders_; }
    QString heading() const;
    QString subtitle() const;
    QString statistics() const;
    // Puts a placeholder at the text area's selection when it has the focus, else at the end of the text.
    void insert(const QString& token);

private:
    std::shared_ptr<HistoryPanelModel> model_;
    QLabel* heading_;
    QLabel* subtitle_;
    QToolButton* placeholders_;
    QLineEdit* title_;
    QPlainTextEdit* text_;
    QLabel* stats_;
    QAbstractButton* cancel_;
    QAbstractButton* save_;
    bool syncing_ = false;
};

class CollectionEditorBar final : public QWidget {
public:
    static constexpr int cell = 28;
    static constexpr int gap = 4;

    explicit CollectionEditorBar(std::shared_ptr<HistoryPanelModel> model, QWidget* parent = nullptr);
    void sync();
    // The height it takes at its width; none while no prompt is open.
    int heightFor(int width) const;
    QLineEdit* nameField() const { return name_; }
    QAbstractButton* confirmButton() const { return confirm_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    // The symbol cell at a position of the grid.
    QRect cellRect(std::size_t index) const;
    int columns() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layOut();

    std::shared_ptr<HistoryPanelModel> model_;
    QLineEdit* name_;
    QAbstractButton* cancel_;
    QAbstractButton* confirm_;
    bool syncing_ = false;
};

}  // namespace tekstush
