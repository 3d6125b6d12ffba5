#pragma once
// The list of the selection panel's buttons, for the panel-buttons subpage: one 32-point row per entry with a
// drag handle, icon, title, the pencil or the separator's remove button and the switch. Rows are dragged by
// their handle. It keeps nothing of its own and redraws on every change of the layout, the commands or the
// entry being edited.

#include "Core/Foundation/Observation.h"
#include "Core/Foundation/Queue.h"
#include "Core/Panel/Values/TextAction.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace tekstush {

class AppSettings;

// The entry whose editor is open on the subpage that embeds the list, or none.
using EditingAction = Observed<std::optional<PopupActionID>>;

class ActionListView final : public QWidget {
public:
    static constexpr int rowHeight = 32;

    ActionListView(std::shared_ptr<AppSettings> settings, std::shared_ptr<EditingAction> editing,
                   const std::shared_ptr<TaskQueue>& mainQueue, QWidget* parent = nullptr);

    // The rows as shown, in order.
    const std::vector<PopupActionID>& entries() const { return entries_; }
    QWidget* row(std::size_t index) const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class ActionListHandle;
    void rebuild();
    void beginDrag(std::size_t row);
    // The destination offset of a drop at `y`: before the row whose middle lies below it.
    std::size_t dropOffset(int y) const;

    std::shared_ptr<AppSettings> settings_;
    std::shared_ptr<EditingAction> editing_;
    QVBoxLayout* rows_;
    std::vector<PopupActionID> entries_;
    std::optional<std::size_t> dragged_;
    std::optional<std::size_t> dropAt_;
};

}  // namespace tekstush
