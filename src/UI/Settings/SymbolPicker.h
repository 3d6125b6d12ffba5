#pragma once
// The icon choice of a user command: a button with the current symbol and a chevron; a click opens a
// searchable grid of the offered symbols under it, and a click on a symbol chooses it and closes the grid.

#include "Core/Panel/Values/CustomAction.h"

#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QScrollArea;

namespace tekstush {

class SymbolPicker final : public QToolButton {
public:
    struct Binding {
        std::function<std::string()> get;
        std::function<void(const std::string&)> set;
    };
    SymbolPicker(Binding selection, std::vector<CustomAction::SymbolGroup> groups, QWidget* parent = nullptr);
    ~SymbolPicker() override;

    bool isPresented() const;
    void present();
    void dismiss();
    // The open grid's parts, for tests.
    QWidget* popover() const { return popover_; }
    QLineEdit* search() const { return search_; }
    QScrollArea* scroller() const { return scroller_; }
    // The cell of a symbol in the open grid; none when not shown.
    QAbstractButton* cell(std::string_view symbol) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void fill();
    void choose(const std::string& symbol);
    Binding selection_;
    std::vector<CustomAction::SymbolGroup> groups_;
    QWidget* popover_ = nullptr;
    QLineEdit* search_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    double contentHeight_;
};

}  // namespace tekstush
