#pragma once
// The history window's menus and its empty list: the actions of one item, the collection entries of one
// item or several, and what the list pane shows while it lists nothing.

#include "Core/History/HistoryPanelModel.h"

#include <QWidget>

#include <string>

class QMenu;
class QPushButton;

namespace tekstush {

// The menu of one item: paste, paste as, copy, the recognised text, open, the collection entries, edit,
// rename, delete; entries that do not apply are left out.
void fillItemMenu(QMenu& menu, HistoryPanelModel& model, const ClipboardItem& item);
// The collection toggles, "Вернуть в историю" and "Новая коллекция…" for these items.
void fillCollectionMenu(QMenu& menu, HistoryPanelModel& model, const std::vector<ClipboardItem>& items);
// The actions menu of several selected items.
void fillSeveralMenu(QMenu& menu, HistoryPanelModel& model, const std::vector<ClipboardItem>& items);
// The titles of a menu's entries, "-" for a divider and "Title > entry" for a submenu's; for tests.
QStringList menuTitles(const QMenu& menu);

// What the list pane shows while the list is empty: nothing found, an empty collection, an empty
// history, or no items of the chosen kind.
class EmptyHistoryView final : public QWidget {
public:
    explicit EmptyHistoryView(std::shared_ptr<HistoryPanelModel> model, QWidget* parent = nullptr);
    void sync();
    const QString& title() const { return title_; }
    const QString& description() const { return description_; }
    QPushButton* resetButton() const { return reset_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<HistoryPanelModel> model_;
    QString title_, description_;
    std::string symbol_;
    QPushButton* reset_;
};

}  // namespace tekstush
