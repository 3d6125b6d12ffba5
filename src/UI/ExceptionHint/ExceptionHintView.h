#pragma once
// What the exception hint shows: the fix's symbol, the question or the confirmation with its second
// line, and while the word is not added yet the "Не трогать" and close buttons.

#include "Core/Typing/Control/ExceptionHintController.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tekstush {

class PaneIconButton;
class PaneTextButton;

class ExceptionHintView : public QWidget {
public:
    explicit ExceptionHintView(QWidget* parent = nullptr);

    void setHint(const std::optional<ExceptionHint>& hint);
    const std::optional<ExceptionHint>& hint() const { return hint_; }

    std::function<void()> onAdd;
    std::function<void()> onClose;

    PaneTextButton& addButton() const { return *add_; }
    PaneIconButton& closeButton() const { return *close_; }
    // The two lines as drawn.
    QString title() const;
    QString subtitle() const;

private:
    class Symbol;
    class Lines;

    std::optional<ExceptionHint> hint_;
    QHBoxLayout* row_;
    Symbol* symbol_;
    Lines* lines_;
    QWidget* buttons_;
    PaneTextButton* add_;
    PaneIconButton* close_;
};

}  // namespace tekstush
