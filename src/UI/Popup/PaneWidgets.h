#pragma once
// What the selection panel's detail panes are built from: their base, text in the panes' sizes and
// colours, the small spinner, the text and icon buttons of the panel's style, and a view that is as tall
// as its content up to a limit and scrolls beyond it.

#include "Core/Popup/PopupState.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <optional>
#include <string>

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace tekstush {

// One pane of the panel: draws a detail record at its natural height for the width it is offered.
class DetailPaneView : public QWidget {
public:
    explicit DetailPaneView(QWidget* parent = nullptr);
    // Rebuilt only when the record or `isEditable` changed. Without handlers (previews) the controls do
    // nothing.
    void setPane(const PopupDetail& detail, bool isEditable, const std::optional<PopupHandlers>& handlers);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    virtual void build(const PopupDetail& detail, bool isEditable) = 0;
    // Removes every row; rows may be rebuilt from inside their own clicks, so they go later.
    void clearRows();
    // Runs `call` with the handlers set now, after the click that asked for it has ended.
    void later(std::function<void(const PopupHandlers&)> call);

    QVBoxLayout* rows_;
    std::optional<PopupHandlers> handlers_;

private:
    std::optional<PopupDetail> shown_;
    bool isEditable_ = false;
};

namespace PaneStyle {
QFont font(const QWidget& widget, int pixels, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// The primary colour at 0.55 and at 0.3.
QColor secondary(const QWidget& widget);
QColor tertiary(const QWidget& widget);
// A label of the panes: `wraps` over as many lines as needed, else one line.
QLabel* label(const QString& text, int pixels, bool secondary, bool wraps, QWidget* parent,
              QFont::Weight weight = QFont::Normal);
// The header row: the title, a flexible space and, while `busy`, the spinner; at least 20 points tall.
QHBoxLayout* header(const QString& title, bool busy, QWidget* parent);
// A symbol before a wrapping text: the done and failed lines.
QWidget* symbolLabel(const std::string& symbol, const QString& text, int pixels, QWidget* parent);
}  // namespace PaneStyle

// The small spinning indicator of a pane at work.
class PaneSpinner : public QWidget {
public:
    explicit PaneSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer* timer_;
    int step_ = 0;
};

// A button of the panes that keeps track of the pointer over it, for its hover fill.
class HoverButton : public QAbstractButton {
public:
    explicit HoverButton(QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool hovered_ = false;
};

// A text button in the panel's style: a rounded fill while hovered or pressed, and always in its
// active (prominent) form.
class PaneTextButton : public HoverButton {
public:
    explicit PaneTextButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setActive(bool active);
    bool isActive() const { return active_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool active_ = false;
};

// A compact icon button in a pane's header, its title as tooltip.
class PaneIconButton : public HoverButton {
public:
    PaneIconButton(std::string systemImage, const QString& title, QWidget* parent = nullptr);
    // A word after the symbol, for a button whose symbol alone does not say where it leads.
    void setLabel(const QString& label);
    QSize sizeHint() const override;
    const std::string& systemImage() const { return systemImage_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string systemImage_;
};

// As tall as its content up to `maxHeight`, scrolling vertically beyond it.
class CappedScrollView : public QWidget {
public:
    CappedScrollView(QWidget* content, int maxHeight, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Whether the content is taller than the view shows.
    bool scrolls() const;
    QWidget* content() const { return content_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* content_;
    QScrollArea* area_;
    int maxHeight_;
};

}  // namespace tekstush
