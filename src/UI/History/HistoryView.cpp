/*
 * Builds the parts of the history window around one shared model and keeps them in step with it.
 * The constructor creates the parts, wires their menu requests and starts an observation whose
 * callback is sync(). Each sync() first lets the parts read the model, then places them by hand
 * with layOut(), and last compares the focus request, focus target and item count with the values
 * remembered from the pass before. Only a difference there moves the focus or has the selection
 * checked.
 */
#include "UI/History/HistoryView.h"

#include "UI/History/HistoryBars.h"
#include "UI/History/HistoryEditors.h"
#include "UI/History/HistoryListView.h"
#include "UI/History/HistoryMenus.h"
#include "UI/History/HistoryPreview.h"
#include "UI/History/HistoryVisuals.h"
#include "UI/Kit/GlassStyle.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

namespace tekstush {

HistoryView::HistoryView(std::shared_ptr<HistoryPanelModel> model, std::shared_ptr<TaskQueue> main,
                         std::function<Point()> pointerLocation, std::function<Date()> now, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      images_(new ClipImageCache(model_->history().imageStore())),
      search_(new SearchBar(model_, this)),
      scope_(new ScopeBar(model_, this)),
      collectionBar_(new CollectionEditorBar(model_, this)),
      saveProblem_(new QLabel(this)),
      divider_(new GlassDivider(false, this)),
      list_(new HistoryListView(model_, images_, std::move(pointerLocation), this)),
      empty_(new EmptyHistoryView(model_, this)),
      split_(new GlassDivider(true, this)),
      preview_(new HistoryPreview(model_, images_, std::move(now), this)) {
    images_->setParent(this);
    // Images are loaded on worker threads and a first request returns an empty one, so a repaint
    // is needed once the picture is in the cache.
    images_->changed = [this] {
        list_->viewport()->update();
        preview_->update();
        for (auto* child : preview_->findChildren<QWidget*>()) child->update();
    };
    setFixedSize(840, 560);
    saveProblem_->setWordWrap(true);
    saveProblem_->setContentsMargins(12, 6, 12, 6);
    // Without this the label would not paint the palette's Window colour set below.
    saveProblem_->setAutoFillBackground(true);
    QPalette warning = saveProblem_->palette();
    warning.setColor(QPalette::Window, QColor(255, 149, 0, 56));
    saveProblem_->setPalette(warning);
    saveProblem_->hide();
    // Menus open where they were asked for and act on the items they were built for.
    const auto popUp = [this](auto fill, QPoint at) {
        auto* menu = new QMenu(this);
        // popup() returns at once, so the menu has to outlive this call and deletes itself when
        // closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fill(*menu);
        menu->popup(at);
    };
    list_->onContextMenu = [this, popUp](const ClipboardItem& item, QPoint at) {
        popUp([this, item](QMenu& menu) { fillItemMenu(menu, *model_, item); }, at);
    };
    const auto below = [](QWidget* widget) { return widget->mapToGlobal(QPoint(0, widget->height() + 4)); };
    preview_->onItemMenu = [this, popUp, below](const ClipboardItem& item, QWidget* button) {
        popUp([this, item](QMenu& menu) { fillItemMenu(menu, *model_, item); }, below(button));
    };
    preview_->onCollectionMenu = [this, popUp, below](const std::vector<ClipboardItem>& items, QWidget* button) {
        popUp([this, items](QMenu& menu) { fillCollectionMenu(menu, *model_, items); }, below(button));
    };
    preview_->onSeveralMenu = [this, popUp, below](const std::vector<ClipboardItem>& items, QWidget* button) {
        popUp([this, items](QMenu& menu) { fillSeveralMenu(menu, *model_, items); }, below(button));
    };
    // Starting values, so that only later changes count as a new request or a changed item count.
    focusRequest_ = model_->focusRequest.peek();
    itemCount_ = model_->history().items.peek().size();
    observeContinuously<int>(
        main, observation_, [this](int&) { sync(); }, [](int&) {});
}

HistoryView::~HistoryView() = default;

// When several entries are open the first match wins: rename, then prompt, then editor.
HistoryFocus HistoryView::focusTarget(const HistoryPanelModel& model) {
    if (model.renamingID.peek()) return HistoryFocus::rename;
    if (model.prompt.peek()) return HistoryFocus::prompt;
    if (model.editor.peek()) return HistoryFocus::editor;
    return HistoryFocus::search;
}

void HistoryView::sync() {
    search_->sync();
    scope_->sync();
    collectionBar_->sync();
    if (const auto& problem = model_->history().saveProblem.get()) {
        saveProblem_->setText(QString::fromUtf16(problem->data(), static_cast<qsizetype>(problem->size())));
        saveProblem_->show();
    } else {
        saveProblem_->hide();
    }
    list_->sync();
    const bool empty = model_->sections().empty();
    // The empty view shares the list's rectangle and is brought up to date only while shown.
    empty_->setVisible(empty);
    if (empty) empty_->sync();
    preview_->sync();
    const bool editing = model_->editor.get().has_value();
    // Dimmed only while it lasts: an effect on a scrolling view costs every frame.
    if (editing && !list_->graphicsEffect()) {
        auto* dim = new QGraphicsOpacityEffect(list_);
        dim->setOpacity(0.45);
        list_->setGraphicsEffect(dim);
    } else if (!editing && list_->graphicsEffect()) {
        // Setting null also deletes the old effect, which the list owned.
        list_->setGraphicsEffect(nullptr);
    }
    list_->setAttribute(Qt::WA_TransparentForMouseEvents, editing);
    (void)model_->renamingID.get();
    (void)model_->prompt.get();
    // Comes after the parts are synced, because the collection bar's height and the warning's
    // visibility decide where everything below them starts.
    layOut();

    const auto request = model_->focusRequest.get();
    const auto target = focusTarget(*model_);
    const auto count = model_->history().items.get().size();
    // Handled before the target: if a request arrives together with a newly opened prompt, search
    // gets the focus first and the prompt then keeps it.
    if (request != focusRequest_) {
        focusRequest_ = request;
        setFocus(HistoryFocus::search);
    }
    if (target != target_) {
        target_ = target;
        setFocus(target);
    }
    if (count != itemCount_) {
        // Stored before the call, so a sync that follows from a corrected selection doesn't repeat
        // it.
        itemCount_ = count;
        model_->ensureValidSelection();
    }
}

void HistoryView::setFocus(HistoryFocus focus) {
    focus_ = focus;
    switch (focus) {
        case HistoryFocus::search:
            search_->field()->setFocus(Qt::OtherFocusReason);
            break;
        case HistoryFocus::rename:
            list_->renameField()->setFocus(Qt::OtherFocusReason);
            break;
        case HistoryFocus::prompt:
            collectionBar_->nameField()->setFocus(Qt::OtherFocusReason);
            break;
        case HistoryFocus::editor:
            // Looked up at each use; with no editor found, focus_ still changes but the keyboard
            // focus stays put.
            if (auto* editor = preview_->findChild<QPlainTextEdit*>()) editor->setFocus(Qt::OtherFocusReason);
            break;
    }
}

// Stacks the bars from the top and gives the rest to the list and preview. With neither collection
// bar nor warning, the divider sits at 54 + 40 = 94 and the list starts at 95, 465 high. Across,
// 396 + 1 + 443 fills the 840.
void HistoryView::layOut() {
    int y = 0;
    search_->setGeometry(0, y, 840, 54);
    y += 54;
    scope_->setGeometry(0, y, 840, 40);
    y += 40;
    if (const int bar = collectionBar_->heightFor(840); bar > 0) {
        collectionBar_->setGeometry(0, y, 840, bar);
        y += bar;
    }
    // Asks relative to this view, so the warning gets its room even before the window itself is
    // shown.
    if (saveProblem_->isVisibleTo(this)) {
        const int height = saveProblem_->heightForWidth(840);
        saveProblem_->setGeometry(0, y, 840, height);
        y += height;
    }
    divider_->setGeometry(0, y, 840, 1);
    y += 1;
    list_->setGeometry(0, y, 396, 560 - y);
    empty_->setGeometry(0, y, 396, 560 - y);
    split_->setGeometry(396, y, 1, 560 - y);
    preview_->setGeometry(397, y, 443, 560 - y);
}

}  // namespace tekstush
