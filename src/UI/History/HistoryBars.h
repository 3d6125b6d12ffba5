#pragma once
// The two bars at the top of the history window: the search bar (search field, clear button, the kind
// menu and the "Ещё" menu) and the scope bar (a tab for the history and one per collection, then the
// new-collection button). They show the model and call it; keys are the window's.

#include "Core/History/HistoryPanelModel.h"

#include <QAbstractButton>
#include <QWidget>

#include <memory>
#include <string>

class QLineEdit;
class QHBoxLayout;
class QMenu;
class QScrollArea;

namespace tekstush {

// A small capsule button: an optional symbol, an optional title and an optional chevron.
class CapsuleButton final : public QAbstractButton {
public:
    explicit CapsuleButton(QWidget* parent = nullptr);
    void setLook(std::string symbol, QString title, bool chevron, bool isOn, bool round = false);
    QSize sizeHint() const override;
    bool isLit() const { return isOn_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    std::string symbol_;
    bool chevron_ = false;
    bool isOn_ = false;
    bool round_ = false;
    bool hovered_ = false;
};

class SearchBar final : public QWidget {
public:
    explicit SearchBar(std::shared_ptr<HistoryPanelModel> model, QWidget* parent = nullptr);
    void sync();
    QLineEdit* field() const { return field_; }
    CapsuleButton* kindButton() const { return kind_; }
    CapsuleButton* moreButton() const { return more_; }
    QAbstractButton* clearButton() const { return clear_; }
    // The menus as they open now; built at each opening.
    QMenu* kindMenu() const { return kindMenu_; }
    QMenu* moreMenu() const { return moreMenu_; }
    void buildKindMenu();
    void buildMoreMenu();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<HistoryPanelModel> model_;
    QLineEdit* field_;
    QAbstractButton* clear_;
    CapsuleButton* kind_;
    CapsuleButton* more_;
    QMenu* kindMenu_;
    QMenu* moreMenu_;
};

// Starts editing a collection's name and symbol in the collection bar.
void beginEditingCollection(HistoryPanelModel& model, const std::u16string& name);

class ScopeBar final : public QWidget {
public:
    explicit ScopeBar(std::shared_ptr<HistoryPanelModel> model, QWidget* parent = nullptr);
    void sync();
    // The tabs' titles in order, "|" for the separator and "+" for the new-collection button.
    QStringList shownEntries() const;
    QAbstractButton* tab(const HistoryFilter& filter) const;
    QAbstractButton* newCollectionButton() const { return plus_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();

    std::shared_ptr<HistoryPanelModel> model_;
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* layout_;
    CapsuleButton* plus_ = nullptr;
    std::vector<std::pair<HistoryFilter, CapsuleButton*>> tabs_;
    std::vector<HistoryFilter> shownFilters_;
    std::map<std::u16string, std::string> shownIcons_;
    std::optional<HistoryFilter> shownFilter_;
    QWidget* fade_;
};

}  // namespace tekstush
