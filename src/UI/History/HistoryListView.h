#pragma once
// The left pane of the history window: the model's sections under their date headers (none in a
// collection), one row per item, drawn only where visible. The pointer moves the selection, a click
// selects or pastes, a right click opens the item's menu; the cursor row is kept in view.

#include "Core/Foundation/Geometry.h"
#include "Core/History/HistoryPanelModel.h"
#include "UI/History/HistoryVisuals.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <unordered_map>

namespace tekstush {

class ClipImageCache;

// One entry of the list: a section's header or an item's row.
// What dragging an item out of the window carries: its image's file, else its first file that still
// exists, else its text.
class QMimeData* dragData(const ClipboardItem& item, const ClipImageStore* images);

struct HistoryListEntry {
    bool isHeader = false;
    std::u16string title;  // of a header
    UUID item;             // of a row

    // A header per section when `showsHeaders`, then the section's rows.
    static std::vector<HistoryListEntry> entries(const std::vector<HistorySection>& sections, bool showsHeaders);
};

class HistoryListModel final : public QAbstractListModel {
public:
    static constexpr int headerHeight = 31;
    static constexpr int rowHeight = 47;  // 46 and the point between two entries

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Resets the list when the entries differ; answers whether they did.
    bool setEntries(std::vector<HistoryListEntry> entries);
    // Whether the list holds the entries of these sections already.
    bool shows(const std::vector<HistorySection>& sections, bool showsHeaders) const;
    const HistoryListEntry& entry(int row) const { return entries_[static_cast<std::size_t>(row)]; }
    std::optional<int> row(const UUID& item) const;

private:
    std::vector<HistoryListEntry> entries_;
};

class HistoryListView final : public QListView {
public:
    HistoryListView(std::shared_ptr<HistoryPanelModel> model, ClipImageCache* images,
                    std::function<Point()> pointerLocation, QWidget* parent = nullptr);
    ~HistoryListView() override;

    // Reads what it shows from the model; inside the window's observation.
    void sync();
    HistoryListModel& listModel() { return *list_; }
    std::optional<UUID> hovered() const { return hovered_; }
    // The title field of the row being renamed; hidden while no row is.
    class QLineEdit* renameField() const {
        return rename_;
    }
    // Opens the item's menu; the window sets it.
    std::function<void(const ClipboardItem&, QPoint globalPosition)> onContextMenu;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void placeRenameField();

    std::optional<UUID> itemAt(QPoint point) const;

    std::shared_ptr<HistoryPanelModel> model_;
    HistoryListModel* list_;
    std::function<Point()> pointerLocation_;
    std::optional<UUID> hovered_;
    std::optional<UUID> lastCursor_;
    std::optional<std::pair<UUID, QPoint>> pressed_;  // a left press that is a click or the start of a drag
    class QLineEdit* rename_;
    friend class HistoryRowDelegate;
};

// Draws one entry from the model.
class HistoryRowDelegate final : public QStyledItemDelegate {
public:
    HistoryRowDelegate(HistoryListView& view, HistoryPanelModel& model, ClipImageCache* images);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Read once per evaluation of the list, not per row.
    void prepare();
    // Lets go of the rows' laid-out text; the next paint lays it out again.
    void forgetLaidOutText() { rowTexts_.clear(); }

private:
    // A row's text column as laid out for an item's version, its highlighted words and the column's width.
    struct RowText {
        std::uint64_t version = 0;
        bool renaming = false;
        double width = 0;
        std::vector<std::u16string> tokens;
        struct Line {
            HistoryLook::LaidOutText text;
            double top;  // from the row's top
            bool secondary;
        };
        std::vector<Line> lines;
        // The width of an untitled text's excerpt on one line, in its font: the excerpt often stays the same
        // from query to query while its marks move.
        std::u16string measured;
        QFont measuredFont;
        double advance = 0;
    };

    void paintRow(QPainter& painter, const QRectF& rect, const ClipboardItem& item) const;
    // `previous`: what the row showed before, whose measures still hold where the text is the same.
    RowText layOutText(const ClipboardItem& item, const std::vector<std::u16string>& tokens, bool renaming,
                       const QRectF& rect, const QRectF& column, const RowText* previous) const;

    HistoryListView& view_;
    HistoryPanelModel& model_;
    ClipImageCache* images_;
    std::vector<std::u16string> queryTokens_;
    std::unordered_map<UUID, int> quickIndexes_;
    std::vector<UUID> selection_;
    mutable std::unordered_map<UUID, RowText> rowTexts_;
};

}  // namespace tekstush
