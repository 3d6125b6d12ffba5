#pragma once
// The content of the history window: the search bar, the scope bar, the collection bar while a collection
// is named, a warning while the history cannot be saved, then the list beside the preview, 840 × 560 points. It owns
// the window's one focus value and moves it when the model asks: to the search field at each showing, into a text entry
// while one is open.

#include "Core/History/HistoryPanelModel.h"

#include <QLabel>
#include <QWidget>

#include <memory>
#include <optional>

namespace tekstush {

class ClipImageCache;
class CollectionEditorBar;
class EmptyHistoryView;
class HistoryListView;
class HistoryPreview;
class ScopeBar;
class SearchBar;

class HistoryView final : public QWidget {
public:
    HistoryView(std::shared_ptr<HistoryPanelModel> model, std::shared_ptr<TaskQueue> main,
                std::function<Point()> pointerLocation, std::function<Date()> now, QWidget* parent = nullptr);
    ~HistoryView() override;

    // Which field holds the focus for the model's text entries.
    static HistoryFocus focusTarget(const HistoryPanelModel& model);

    std::optional<HistoryFocus> focus() const { return focus_; }
    SearchBar& searchBar() const { return *search_; }
    ScopeBar& scopeBar() const { return *scope_; }
    CollectionEditorBar& collectionBar() const { return *collectionBar_; }
    EmptyHistoryView& emptyView() const { return *empty_; }
    HistoryListView& list() const { return *list_; }
    HistoryPreview& preview() const { return *preview_; }
    // Says why the history is not being saved, below the bars, while it is not.
    QLabel& saveProblemLabel() const { return *saveProblem_; }
    ClipImageCache& images() const { return *images_; }

    // Reads the model and updates every part; runs by itself after each burst of model changes.
    void sync();

private:
    void setFocus(HistoryFocus focus);
    void layOut();

    std::shared_ptr<HistoryPanelModel> model_;
    ClipImageCache* images_;
    SearchBar* search_;
    ScopeBar* scope_;
    CollectionEditorBar* collectionBar_;
    QLabel* saveProblem_;
    QWidget* divider_;
    HistoryListView* list_;
    EmptyHistoryView* empty_;
    QWidget* split_;
    HistoryPreview* preview_;
    std::optional<HistoryFocus> focus_;
    std::int64_t focusRequest_ = 0;
    HistoryFocus target_ = HistoryFocus::search;
    std::size_t itemCount_ = 0;
    std::shared_ptr<int> observation_ = std::make_shared<int>(0);
};

}  // namespace tekstush
